// Runs in the real desktop window: calls the bridge the way the web UI does, writes what it saw
// to diag.json through "diag_report", and closes the window. mode.js (written by the test) sets
// window.TEST_MODE: "full", "quick", "second", "download" or "bench".
(async function () {
  'use strict';
  const ipc = window.__NORVALE_IPC__;
  const mode = window.TEST_MODE || 'full';
  const report = {
    mode,
    origin: location.origin,
    hasServer: Object.prototype.hasOwnProperty.call(window, '__NORVALE_SERVER__'),
    server: window.__NORVALE_SERVER__ === undefined ? null : window.__NORVALE_SERVER__,
    hasIpc: !!ipc,
    firstScriptAt: window.__firstScriptAt,
    steps: {},
  };
  const logElement = document.getElementById('log');
  function note(name, value) {
    report.steps[name] = value;
    logElement.textContent += name + ': ' + JSON.stringify(value) + '\n';
  }
  async function attempt(name, call) {
    try {
      note(name, { ok: true, value: await call() });
    } catch (e) {
      note(name, { ok: false, isError: e instanceof Error, message: e && e.message });
    }
  }
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  async function waitFor(test, ms) {
    const end = Date.now() + ms;
    while (!test()) {
      if (Date.now() > end) return false;
      await sleep(50);
    }
    return true;
  }
  // The test signals the page by putting a file next to it.
  async function waitForFile(name, ms) {
    const end = Date.now() + ms;
    while (Date.now() < end) {
      try {
        const response = await fetch(name + '?t=' + Date.now(), { cache: 'no-store' });
        if (response.ok && (await response.text()).includes('go')) return true;
      } catch (e) {
        // not there yet
      }
      await sleep(100);
    }
    return false;
  }
  async function save(phase) {
    report.phase = phase;
    return ipc.invoke('diag_report', { info: JSON.stringify(report) });
  }
  async function finish() {
    await save('done');
    await ipc.window.close();
  }

  if (!ipc) {
    document.title = 'no bridge';
    return;
  }

  if (mode === 'bench') {
    await save('done');
    await ipc.window.close();
    return;
  }

  if (mode === 'quick') {
    await attempt('read_server_config', () => ipc.invoke('read_server_config'));
    await attempt('win_is_maximized', () => ipc.invoke('win_is_maximized'));
    return finish();
  }

  if (mode === 'second') {
    const visibility = [document.visibilityState];
    document.addEventListener('visibilitychange', () => visibility.push(document.visibilityState));
    note('visibility', visibility);
    await attempt('minimize', () => ipc.window.minimize());
    await waitFor(() => document.visibilityState === 'hidden', 5000);
    await save('minimized');
    // The second start brings the window back.
    await new Promise((resolve) => {
      if (document.visibilityState === 'visible' && visibility.includes('hidden')) resolve();
      document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'visible') resolve();
      });
    });
    await save('restored');
    note('close_signal', await waitForFile('close.json', 30000));
    return finish();
  }

  if (mode === 'download') {
    // Saves made the way the web UI exports a spreadsheet: an <a download> on an object URL. The
    // test answers each save dialog; the host tells the page where the file went.
    const results = [];
    await ipc.listen('download://done', (payload) => results.push(payload));
    const click = (href, name) => {
      const link = document.createElement('a');
      link.href = href;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
    };
    const bytes = (seed) => Uint8Array.from({ length: 4096 }, (_, i) => (i * seed + (i >> 8)) & 255);
    async function download(name, seed) {
      const before = results.length;
      const url = URL.createObjectURL(new Blob([bytes(seed)], { type: 'application/octet-stream' }));
      click(url, name);
      await waitFor(() => results.length > before, 120000);
      URL.revokeObjectURL(url);
      return results.length > before ? results[before] : { timeout: true };
    }
    if (window.TEST_DOWNLOADS === 'one') {
      note('saved', await download('export-test.xlsx', 7));
      return finish();
    }
    // A download from an origin the window refuses to go to never reaches a dialog.
    click('http://example.invalid/refused.xlsx', 'refused.xlsx');
    await sleep(1000);
    note('saved', await download('export-test.xlsx', 7));
    note('cancelled', await download('cancel-test.xlsx', 11));
    note('default_folder', await download('export-test.xlsx', 13));
    note('replaced', await download('export-test.xlsx', 17));
    note('events', results.length);
    return finish();
  }

  // Full mode.
  await attempt('read_server_config', () => ipc.invoke('read_server_config'));
  await attempt('client_cache_info', () => ipc.invoke('client_cache_info'));
  await attempt('save_temp_image', () =>
    ipc.invoke('save_temp_image', {
      dataUrl:
        'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
    }),
  );
  await attempt('save_temp_image_bad', () => ipc.invoke('save_temp_image', { dataUrl: 'data:image/png;base64,@@@' }));
  await attempt('unknown_command', () => ipc.invoke('no_such_command', {}));
  await attempt('missing_argument', () => ipc.invoke('diag_report', {}));

  await attempt('win_is_maximized_before', () => ipc.invoke('win_is_maximized'));
  const widthBefore = window.innerWidth;
  await attempt('win_toggle_maximize', () => ipc.invoke('win_toggle_maximize'));
  await attempt('win_is_maximized_after', () => ipc.invoke('win_is_maximized'));
  await waitFor(() => window.innerWidth > widthBefore, 5000);
  const widthMaximized = window.innerWidth;
  await attempt('toggle_back', () => ipc.window.toggleMaximize());
  await waitFor(() => window.innerWidth === widthBefore, 5000);
  await attempt('is_maximized_restored', () => ipc.window.isMaximized());
  note('widths', { before: widthBefore, maximized: widthMaximized, restored: window.innerWidth });

  const chunks = [];
  const unlisten = await ipc.listen('agent://chunk', (payload) => chunks.push(payload));
  note('listen_answer', typeof unlisten);
  let chunksAtAnswer = -1;
  await attempt('run_agent', async () => {
    const output = await ipc.invoke('run_agent', { id: 'run-1', task: "问候 'world'", workdir: null });
    chunksAtAnswer = chunks.length;
    return output;
  });
  note('chunks', chunks.slice());
  note('chunks_at_answer', chunksAtAnswer);
  unlisten();
  const before = chunks.length;
  await attempt('run_agent_after_unlisten', () => ipc.invoke('run_agent', { id: 'run-2', task: 'again' }));
  note('chunks_after_unlisten', chunks.length - before);

  // A frame of another origin (a sandboxed frame is opaque) reaches the message channel but not
  // the bridge.
  note(
    'foreign_frame',
    await new Promise((resolve) => {
      const timer = setTimeout(() => resolve({ timeout: true }), 5000);
      window.addEventListener('message', (event) => {
        clearTimeout(timer);
        resolve(event.data);
      });
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-scripts';
      frame.srcdoc =
        '<script>' +
        'var r = { hasIpc: typeof window.__NORVALE_IPC__ !== "undefined", origin: String(location.origin) };' +
        'var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.norvale;' +
        'if (!h) { r.handler = false; parent.postMessage(r, "*"); } else {' +
        ' h.postMessage(JSON.stringify({ secret: "' + '0'.repeat(64) + '", kind: "invoke", command: "read_server_config", args: {} }))' +
        '  .then(function (reply) { r.reply = reply; parent.postMessage(r, "*"); },' +
        '        function (e) { r.rejected = String(e); parent.postMessage(r, "*"); }); }' +
        '<\/script>';
      document.body.appendChild(frame);
    }),
  );

  // Dragging: the test presses the mouse on the strip and moves it.
  const strip = document.getElementById('strip');
  const drags = [];
  strip.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    ipc.window.startDragging().then(
      (value) => drags.push({ ok: true, value }),
      (e) => drags.push({ ok: false, message: e.message }),
    );
  });
  await save('drag-ready');
  note('drag_signal', await waitForFile('drag-done.json', 30000));
  note('drags', drags);
  // With the button up there is nothing to drag with.
  await attempt('drag_without_button', () => ipc.window.startDragging());
  await finish();
})();
