// The real desktop window under Xvfb: the host serves a test page from its cache folder, the page
// calls the bridge and reports through "diag_report"; the second-start hand-over; and a journey
// driven by WebKitWebDriver against the web UI carried in the executable.
// Run through ./run (Xvfb, a D-Bus session and a window manager); NORVALE_DASHBOARD_BIN names
// the host executable.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const BIN = process.env.NORVALE_DASHBOARD_BIN;
const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = '诺维电竞仪表盘';
const IDENTIFIER = 'com.norvale.esports.dashboard';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A fresh set of user folders; `address` is the exact text of norvale-server.json.
function makeHome(t, { address, page }) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-desktop-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const home = {
    root,
    roaming: path.join(root, 'roaming'),
    local: path.join(root, 'local'),
    tmp: path.join(root, 'tmp'),
    cwd: path.join(root, 'cwd'),
  };
  for (const dir of [home.roaming, home.local, home.tmp, home.cwd]) fs.mkdirSync(dir, { recursive: true });
  home.productFolder = path.join(home.local, PRODUCT);
  home.cache = path.join(home.productFolder, 'client');
  home.diag = path.join(home.productFolder, 'diag.json');
  if (address !== undefined) {
    fs.mkdirSync(path.join(home.roaming, IDENTIFIER), { recursive: true });
    fs.writeFileSync(path.join(home.roaming, IDENTIFIER, 'norvale-server.json'), address);
  }
  if (page) {
    fs.mkdirSync(home.cache, { recursive: true });
    for (const name of ['index.html', 'test.js']) {
      fs.copyFileSync(path.join(HERE, 'page', name), path.join(home.cache, name));
    }
    fs.writeFileSync(path.join(home.cache, 'mode.js'), `window.TEST_MODE = ${JSON.stringify(page)};\n`);
  }
  // The agent: prints blank and non-blank lines on both streams and exits 0.
  home.agent = path.join(root, 'dsh');
  fs.writeFileSync(
    home.agent,
    '#!/bin/sh\nprintf "第一行\\n\\n   \\n"\necho "warning" >&2\nprintf "task=%s\\r\\n" "$3"\nprintf "last"\n',
    { mode: 0o755 },
  );
  home.env = {
    PATH: process.env.PATH,
    HOME: root,
    DISPLAY: process.env.DISPLAY,
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
    XAUTHORITY: process.env.XAUTHORITY ?? '',
    APPDATA: home.roaming,
    LOCALAPPDATA: home.local,
    TMPDIR: home.tmp,
    DSH_BIN: home.agent,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
    LANG: 'C.UTF-8',
  };
  return home;
}

function startHost(t, home, args = []) {
  const child = spawn(BIN, args, { cwd: home.cwd, env: home.env, stdio: ['ignore', 'pipe', 'pipe'] });
  const host = { child, stdout: '', stderr: '' };
  child.stdout.on('data', (chunk) => (host.stdout += chunk));
  child.stderr.on('data', (chunk) => (host.stderr += chunk));
  host.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  host.lines = () => host.stdout.split('\n').filter(Boolean);
  t.after(() => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  });
  return host;
}

async function within(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

async function waitForDiag(home, phase, host, ms = 60000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      const report = JSON.parse(fs.readFileSync(home.diag, 'utf8'));
      if (report.phase === phase) return report;
    } catch {
      // not written yet
    }
    if (host && host.child.exitCode !== null) break;
    await sleep(100);
  }
  throw new Error(`no diag.json with phase ${phase}\nstdout:\n${host?.stdout}\nstderr:\n${host?.stderr}`);
}

function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

function windowsNamed(name) {
  try {
    return xdotool('search', '--onlyvisible', '--name', `^${name}$`).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

function geometry(id) {
  const out = xdotool('getwindowgeometry', '--shell', id);
  return Object.fromEntries(out.split('\n').map((line) => line.split('=')).map(([k, v]) => [k, Number(v)]));
}

const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

test('the page in the window, a cached build under the page scheme, reaches every kind of bridge command', async (t) => {
  const address = `{"base": "http://127.0.0.1:${await closedPort()}/api", "note": "it's C:\\\\norvale"}\r\n{}\r\n`;
  const home = makeHome(t, { address, page: 'full' });
  const host = startHost(t, home);

  await waitForDiag(home, 'drag-ready', host);
  const [id] = windowsNamed(PRODUCT);
  assert.ok(id, 'the window is on screen');
  const before = geometry(id);
  // Press on the page's drag strip, move, release: the window follows the mouse.
  xdotool('mousemove', String(before.X + 300), String(before.Y + 20));
  xdotool('mousedown', '1');
  await sleep(500);
  for (let step = 1; step <= 10; step++) {
    xdotool('mousemove', String(before.X + 300 + step * 15), String(before.Y + 20 + step * 8));
    await sleep(30);
  }
  await sleep(300);
  xdotool('mouseup', '1');
  await sleep(300);
  const after = geometry(id);
  fs.writeFileSync(path.join(home.cache, 'drag-done.json'), '"go"');

  const exit = await within(host.exited, 30000, 'the page closes the window');
  assert.deepEqual(exit, { code: 0, signal: null }, host.stderr);

  assert.ok(Math.abs(after.X - before.X - 150) <= 10, `moved right: ${JSON.stringify({ before, after })}`);
  assert.ok(Math.abs(after.Y - before.Y - 80) <= 10, `moved down: ${JSON.stringify({ before, after })}`);

  const report = JSON.parse(fs.readFileSync(home.diag, 'utf8'));
  const s = report.steps;
  assert.equal(report.origin, 'norvale://localhost');

  // The printed lines, in order. The loopback service still serves the build for browsers.
  const lines = host.lines().filter((line) => line.startsWith('[更新]') || line.startsWith('[窗口]'));
  assert.match(lines[0], /^\[更新\] \S/);
  const loopback = lines[1].match(/^\[更新\] 前端来源: 本地服务 (http:\/\/127\.0\.0\.1:\d+)$/)?.[1];
  assert.ok(loopback, lines[1]);
  assert.deepEqual(lines.slice(2, 6), [
    '[窗口] 加载: index.html（缓存版本）',
    `[窗口] 已为 ${loopback} 动态授权（ACL remote）`,
    '[窗口] 尺寸 1440×900',
    '[窗口] 已注入服务器配置（同步，页面加载前生效）',
  ]);
  // The frame of another origin was refused, and the refusal is on the record.
  assert.ok(lines.some((line) => line.startsWith('[窗口] 拒绝访问: 桥接凭据无效')), host.stdout);

  // The address file's whole text was in the page before its scripts ran, CRs dropped.
  assert.equal(report.hasServer, true);
  assert.equal(report.server, address.replaceAll('\r', ''));
  assert.equal(report.hasIpc, true);
  assert.deepEqual(s.read_server_config, { ok: true, value: address });

  assert.equal(s.client_cache_info.ok, true);
  assert.equal(s.client_cache_info.value.cacheDir, home.cache);
  assert.ok(s.client_cache_info.value.files.some((f) => f.name === 'index.html' && f.size > 0));

  assert.equal(s.save_temp_image.ok, true);
  const saved = s.save_temp_image.value;
  assert.match(saved, /shot-\d+\.png$/);
  assert.ok(saved.startsWith(path.join(home.tmp, 'norvale-dashboard-attachments')));
  assert.deepEqual(fs.readFileSync(saved), Buffer.from(PNG_BASE64, 'base64'));

  // Failures reject with an Error carrying the command's message.
  assert.equal(s.save_temp_image_bad.ok, false);
  assert.equal(s.save_temp_image_bad.isError, true);
  assert.match(s.save_temp_image_bad.message, /^图片解码失败: /);
  assert.deepEqual(s.unknown_command, { ok: false, isError: true, message: '未知命令: no_such_command' });
  assert.deepEqual(s.missing_argument, { ok: false, isError: true, message: '缺少参数: info' });

  // Maximize and restore, answered at once and seen by the page.
  assert.deepEqual(s.win_is_maximized_before, { ok: true, value: false });
  assert.deepEqual(s.win_toggle_maximize, { ok: true, value: true });
  assert.deepEqual(s.win_is_maximized_after, { ok: true, value: true });
  assert.deepEqual(s.toggle_back, { ok: true, value: false });
  assert.deepEqual(s.is_maximized_restored, { ok: true, value: false });
  assert.equal(s.widths.before, 1440);
  assert.equal(s.widths.maximized, 1920);
  assert.equal(s.widths.restored, 1440);

  // The agent's lines arrive as events, the last one before the answer.
  assert.equal(s.listen_answer, 'function');
  assert.deepEqual(s.run_agent, { ok: true, value: "第一行\ntask=问候 'world'\nlast\n" });
  const stdoutChunks = s.chunks.filter((c) => c.kind === 'stdout').map((c) => c.text);
  assert.deepEqual(stdoutChunks, ['第一行', "task=问候 'world'", 'last']);
  assert.deepEqual(s.chunks.filter((c) => c.kind === 'stderr').map((c) => c.text), ['warning']);
  assert.deepEqual(s.chunks.at(-1), { id: 'run-1', kind: 'done', text: '' });
  assert.ok(s.chunks.every((c) => c.id === 'run-1'));
  assert.equal(s.chunks_at_answer, s.chunks.length);
  assert.equal(s.run_agent_after_unlisten.ok, true);
  assert.equal(s.chunks_after_unlisten, 0);

  // A frame of another origin sees no bridge and its direct message is refused.
  assert.equal(s.foreign_frame.hasIpc, false);
  assert.equal(s.foreign_frame.origin, 'null');
  assert.deepEqual(JSON.parse(s.foreign_frame.reply), { ok: false, error: '拒绝访问: 桥接凭据无效' });

  assert.equal(s.drag_signal, true);
  assert.deepEqual(s.drags, [{ ok: true, value: null }]);
  assert.deepEqual(s.drag_without_button, { ok: false, isError: true, message: '没有按下的鼠标左键，无法拖动窗口' });
});

test('with port 17650 taken the loopback service takes another port and the page keeps its origin', async (t) => {
  const blocker = net.createServer((socket) => socket.destroy());
  await new Promise((resolve) => {
    blocker.once('error', resolve); // already taken by someone else: just as good
    blocker.listen(17650, '127.0.0.1', resolve);
  });
  t.after(() => blocker.close());

  const address = '"http://127.0.0.1:9/api"';
  const home = makeHome(t, { address, page: 'quick' });
  const host = startHost(t, home);
  const exit = await within(host.exited, 60000, 'the page closes the window');
  assert.deepEqual(exit, { code: 0, signal: null }, host.stdout + host.stderr);

  const report = JSON.parse(fs.readFileSync(home.diag, 'utf8'));
  assert.equal(report.origin, 'norvale://localhost');
  const loopback = host.lines().map((line) => line.match(/^\[更新\] 前端来源: 本地服务 (\S+)$/)?.[1]).find(Boolean);
  assert.match(loopback ?? '', /^http:\/\/127\.0\.0\.1:\d+$/, host.stdout);
  assert.notEqual(loopback, 'http://127.0.0.1:17650');
  assert.deepEqual(report.steps.read_server_config, { ok: true, value: address });
  assert.deepEqual(report.steps.win_is_maximized, { ok: true, value: false });
});

test('a second start hands over to the running window and opens no second one', async (t) => {
  const home = makeHome(t, { address: '"http://127.0.0.1:9/api"', page: 'second' });
  const first = startHost(t, home);
  await waitForDiag(home, 'minimized', first);
  const [id] = execFileSync('xdotool', ['search', '--name', `^${PRODUCT}$`], { encoding: 'utf8' })
    .trim()
    .split('\n');
  assert.match(execFileSync('xprop', ['-id', id, 'WM_STATE'], { encoding: 'utf8' }), /Iconic/);

  const second = startHost(t, home);
  const exit = await within(second.exited, 60000, 'the second start ends');
  assert.deepEqual(exit, { code: 0, signal: null }, second.stdout + second.stderr);
  // It ran its own update check, then handed over without a window of its own.
  assert.ok(second.lines().some((line) => line.startsWith('[更新] 前端来源: ')), second.stdout);
  assert.ok(!second.lines().some((line) => line.startsWith('[窗口]')), second.stdout);

  const report = await waitForDiag(home, 'restored', first, 30000);
  assert.deepEqual(report.steps.minimize, { ok: true, value: null });
  assert.deepEqual(report.steps.visibility, ['visible', 'hidden', 'visible']);
  const shown = windowsNamed(PRODUCT);
  assert.equal(shown.length, 1);
  assert.match(execFileSync('xprop', ['-id', shown[0], 'WM_STATE'], { encoding: 'utf8' }), /Normal/);
  assert.equal(xdotool('getactivewindow'), shown[0]);
  fs.writeFileSync(path.join(home.cache, 'close.json'), '"go"');
  const firstExit = await within(first.exited, 30000, 'the first window closes');
  assert.deepEqual(firstExit, { code: 0, signal: null });
});

// --- WebKitWebDriver against the real window ----------------------------------------------

async function webdriver(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(json)}`);
  return json.value;
}

test('WebKitWebDriver drives the real window: the boot screen gives way to the app and the bridge answers', async (t) => {
  const address = '{"base": "http://127.0.0.1:9/api"}\n';
  const home = makeHome(t, { address }); // no cached build: the web UI carried in the executable
  const port = await closedPort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    cwd: home.cwd,
    env: home.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let driverOutput = '';
  driver.stdout.on('data', (chunk) => (driverOutput += chunk));
  driver.stderr.on('data', (chunk) => (driverOutput += chunk));
  t.after(() => driver.kill('SIGKILL'));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      await webdriver(base, 'GET', '/status');
      break;
    } catch (e) {
      if (i > 100) throw new Error(`WebKitWebDriver did not start: ${driverOutput}`);
      await sleep(100);
    }
  }

  const session = await within(
    webdriver(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: BIN, args: ['--automation'] } },
      },
    }),
    60000,
    'the session starts',
  );
  const sessionPath = `/session/${session.sessionId}`;
  const execute = (script, args = []) => webdriver(base, 'POST', `${sessionPath}/execute/sync`, { script, args });

  // The boot screen goes and the app root mounts.
  let state;
  for (let i = 0; i < 100; i++) {
    state = await execute(
      'return { href: location.href, boot: !!document.getElementById("boot"), root: document.getElementById("root").childElementCount };',
    );
    if (!state.boot && state.root > 0) break;
    await sleep(100);
  }
  assert.equal(state.href, 'norvale://localhost/index.html');
  assert.equal(state.boot, false, JSON.stringify(state));
  assert.ok(state.root > 0, JSON.stringify(state));
  assert.equal(await webdriver(base, 'GET', `${sessionPath}/title`), PRODUCT);

  // A bridge call made by the page is answered.
  const answer = await webdriver(base, 'POST', `${sessionPath}/execute/async`, {
    script:
      'const done = arguments[arguments.length - 1];' +
      'window.__NORVALE_IPC__.invoke("read_server_config").then((v) => done({ ok: true, v }), (e) => done({ ok: false, m: e.message }));',
    args: [],
  });
  assert.deepEqual(answer, { ok: true, v: address });
  assert.equal(await execute('return window.__NORVALE_SERVER__;'), address.replaceAll('\r', ''));

  // Ending the session closes the window, which ends the host.
  await webdriver(base, 'DELETE', sessionPath);
  for (let i = 0; i < 100 && windowsNamed(PRODUCT).length > 0; i++) await sleep(100);
  assert.equal(windowsNamed(PRODUCT).length, 0);
});
