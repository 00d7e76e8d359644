// Downloads in the real desktop window under Xvfb: the test page saves Blobs through
// <a download>, the test answers the save dialog "保存文件" with xdotool, and the page hears
// where each file went through the event "download://done".
// Run through ./run (Xvfb, a D-Bus session and a window manager); NORVALE_DASHBOARD_BIN names
// the host executable.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const BIN = process.env.NORVALE_DASHBOARD_BIN;
const HERE = path.dirname(fileURLToPath(import.meta.url));
const PRODUCT = '诺维电竞仪表盘';
const IDENTIFIER = 'com.norvale.esports.dashboard';
const DIALOG = '保存文件';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The bytes the test page puts into its Blob for `seed`.
const pageBytes = (seed) => Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * seed + (i >> 8)) & 255));

// Fresh user folders with the test page in the cache folder and, unless `downloadFolder` is
// false, a download folder named in ~/.config/user-dirs.dirs, as a desktop session has it. With
// `once` the page saves one file and closes the window.
function makeHome(t, { downloadFolder = true, once = false } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-downloads-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const home = {
    root,
    roaming: path.join(root, 'roaming'),
    local: path.join(root, 'local'),
    tmp: path.join(root, 'tmp'),
    cwd: path.join(root, 'cwd'),
    downloads: path.join(root, '下载'),
    chosen: path.join(root, 'chosen'),
  };
  for (const dir of [home.roaming, home.local, home.tmp, home.cwd, home.chosen]) {
    fs.mkdirSync(dir, { recursive: true });
  }
  if (downloadFolder) {
    fs.mkdirSync(home.downloads);
    fs.mkdirSync(path.join(root, '.config'));
    fs.writeFileSync(path.join(root, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/下载"\n');
  }
  const cache = path.join(home.local, PRODUCT, 'client');
  home.diag = path.join(home.local, PRODUCT, 'diag.json');
  fs.mkdirSync(path.join(home.roaming, IDENTIFIER), { recursive: true });
  fs.mkdirSync(cache, { recursive: true });
  for (const name of ['index.html', 'test.js']) {
    fs.copyFileSync(path.join(HERE, 'page', name), path.join(cache, name));
  }
  const mode = `window.TEST_MODE = "download";${once ? ' window.TEST_DOWNLOADS = "one";' : ''}\n`;
  fs.writeFileSync(path.join(cache, 'mode.js'), mode);
  fs.writeFileSync(path.join(home.roaming, IDENTIFIER, 'norvale-server.json'), '"http://127.0.0.1:9/api"');
  home.env = {
    PATH: process.env.PATH,
    HOME: root,
    DISPLAY: process.env.DISPLAY,
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
    XAUTHORITY: process.env.XAUTHORITY ?? '',
    APPDATA: home.roaming,
    LOCALAPPDATA: home.local,
    TMPDIR: home.tmp,
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
    LANG: 'C.UTF-8',
  };
  return home;
}

function startHost(t, home) {
  const child = spawn(BIN, [], { cwd: home.cwd, env: home.env, stdio: ['ignore', 'pipe', 'pipe'] });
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

async function until(what, probe, host, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const found = probe();
    if (found) return found;
    if (host.child.exitCode !== null) break;
    await sleep(100);
  }
  throw new Error(`timed out: ${what}\nstdout:\n${host.stdout}\nstderr:\n${host.stderr}`);
}

function activeWindow() {
  try {
    return xdotool('getactivewindow');
  } catch {
    return '';
  }
}

function transientFor(id) {
  const out = execFileSync('xprop', ['-id', id, 'WM_TRANSIENT_FOR'], { encoding: 'utf8' });
  return String(Number(out.match(/window id # (0x[0-9a-f]+)/)?.[1]));
}

// Waits for the next save dialog, gives it the keyboard and answers it; tries once more when the
// keys went astray (a dialog still settling in on a busy machine).
async function answerDialog(host, answer) {
  const [id] = await until('the save dialog opens', () => windowsNamed(DIALOG)[0] && windowsNamed(DIALOG), host);
  const open = () => windowsNamed(DIALOG).includes(id);
  for (let attempt = 1; open(); attempt++) {
    try {
      xdotool('windowactivate', '--sync', id);
    } catch (e) {
      if (!open()) break;
      throw e;
    }
    await until('the save dialog has the keyboard', () => activeWindow() === id, host, 10000);
    await sleep(500); // the name field takes the focus once the dialog is up
    await answer(id);
    try {
      await until('the save dialog closes', () => !open(), host, 20000);
    } catch (e) {
      if (attempt === 2) throw e;
    }
  }
  return id;
}

test('the page saves a Blob through the save dialog, hears where it went, and a cancelled save writes nothing', async (t) => {
  const home = makeHome(t);
  const host = startHost(t, home);
  const typed = path.join(home.chosen, 'export-test.xlsx');
  const inDownloads = path.join(home.downloads, 'export-test.xlsx');

  // 1. A full path typed into the name field.
  let owner = '';
  await answerDialog(host, async (dialog) => {
    owner = transientFor(dialog);
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', '20', typed);
    await sleep(300);
    xdotool('key', 'Return');
  });
  // The dialog belongs to the main window.
  assert.equal(owner, windowsNamed(PRODUCT)[0]);

  // 2. Escape: nothing is written.
  await answerDialog(host, async () => xdotool('key', 'Escape'));
  // 3. Return with what the dialog offers: the suggested name in the download folder.
  await answerDialog(host, async () => xdotool('key', 'Return'));
  // 4. The same name again: the dialog asks before replacing, and the file is replaced.
  let confirmed = false;
  await answerDialog(host, async (dialog) => {
    xdotool('key', 'Return');
    const question = await until('the dialog asks before replacing', () => {
      const active = activeWindow();
      return active !== dialog && active !== '' && transientFor(active) === dialog && active;
    }, host, 10000);
    await sleep(500);
    xdotool('key', 'Return'); // "Replace" is the question's default
    confirmed = question !== dialog;
  });
  assert.ok(confirmed);

  const exit = await Promise.race([host.exited, sleep(30000).then(() => 'timeout')]);
  assert.deepEqual(exit, { code: 0, signal: null }, host.stdout + host.stderr);
  const s = JSON.parse(fs.readFileSync(home.diag, 'utf8')).steps;

  assert.deepEqual(s.saved, { ok: true, path: typed, name: 'export-test.xlsx' });
  assert.deepEqual(s.cancelled, { ok: false, cancelled: true, error: '已取消保存' });
  assert.deepEqual(s.default_folder, { ok: true, path: inDownloads, name: 'export-test.xlsx' });
  assert.deepEqual(s.replaced, { ok: true, path: inDownloads, name: 'export-test.xlsx' });
  assert.equal(s.events, 4, 'the refused link never became a download');

  assert.deepEqual(fs.readFileSync(typed), pageBytes(7));
  assert.deepEqual(fs.readFileSync(inDownloads), pageBytes(17));
  assert.deepEqual(fs.readdirSync(home.chosen), ['export-test.xlsx']);
  assert.deepEqual(fs.readdirSync(home.downloads), ['export-test.xlsx']);
  assert.ok(!fs.existsSync(path.join(home.root, 'cancel-test.xlsx')));

  const lines = host.lines().filter((line) => line.startsWith('[窗口] 已保存到 ') || line.includes('refused.xlsx'));
  assert.deepEqual(lines, [
    '[窗口] 已阻止跳转到 http://example.invalid/refused.xlsx',
    `[窗口] 已保存到 ${typed}`,
    `[窗口] 已保存到 ${inDownloads}`,
    `[窗口] 已保存到 ${inDownloads}`,
  ]);
});

test('without a download folder the save dialog opens in the home folder', async (t) => {
  const home = makeHome(t, { downloadFolder: false, once: true });
  const host = startHost(t, home);
  await answerDialog(host, async () => xdotool('key', 'Return'));
  const exit = await Promise.race([host.exited, sleep(30000).then(() => 'timeout')]);
  assert.deepEqual(exit, { code: 0, signal: null }, host.stdout + host.stderr);
  const saved = path.join(home.root, 'export-test.xlsx');
  const s = JSON.parse(fs.readFileSync(home.diag, 'utf8')).steps;
  assert.deepEqual(s.saved, { ok: true, path: saved, name: 'export-test.xlsx' });
  assert.deepEqual(fs.readFileSync(saved), pageBytes(7));
  assert.ok(host.lines().includes(`[窗口] 已保存到 ${saved}`), host.stdout);
});
