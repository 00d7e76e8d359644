// Cold start of the desktop host: the time from starting the process to the first script of the
// page running, with an up-to-date cached build and a local data service; alternating with it, a
// bare GTK + WebKitGTK window (norvale-bare-webview) opening the same cached page over loopback
// HTTP in a window of the same size: the floor. Prints every run, both medians and the ratio.
// Usage (through ./cold-start): cold-start [RUNS]
// Environment: NORVALE_DASHBOARD_BIN, NORVALE_BARE_WEBVIEW_BIN, NORVALE_SERVICE_BIN, NORVALE_WEB_DIST.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const runs = Number(process.argv[2] || 7);
const host = process.env.NORVALE_DASHBOARD_BIN;
const bare = process.env.NORVALE_BARE_WEBVIEW_BIN;
const service = process.env.NORVALE_SERVICE_BIN;
const dist = process.env.NORVALE_WEB_DIST;
const PRODUCT = '诺维电竞仪表盘';

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-bench-'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const env = {
  PATH: process.env.PATH,
  HOME: root,
  DISPLAY: process.env.DISPLAY,
  DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
  XAUTHORITY: process.env.XAUTHORITY ?? '',
  APPDATA: path.join(root, 'roaming'),
  LOCALAPPDATA: path.join(root, 'local'),
  TMPDIR: path.join(root, 'tmp'),
  WEBKIT_DISABLE_COMPOSITING_MODE: process.env.WEBKIT_DISABLE_COMPOSITING_MODE ?? '1',
  NO_AT_BRIDGE: '1',
  LANG: 'C.UTF-8',
};
for (const dir of [env.APPDATA, env.LOCALAPPDATA, env.TMPDIR, path.join(root, 'cwd')]) {
  fs.mkdirSync(dir, { recursive: true });
}
const cache = path.join(env.LOCALAPPDATA, PRODUCT, 'client');
const diag = path.join(env.LOCALAPPDATA, PRODUCT, 'diag.json');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};

let dataService;
let pages;
try {
  // A data service with the web UI build published.
  const data = path.join(root, 'data');
  execFileSync(service, ['publish', dist, '--data', data], { stdio: 'ignore', env: { ...process.env, NORVALE_OWNER_PASSWORD: 'bench-only-password' } });
  dataService = spawn(service, ['--port', '0', '--data', data], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, NORVALE_OWNER_PASSWORD: 'bench-only-password' },
  });
  const base = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: dataService.stdout });
    lines.on('line', (line) => {
      const match = /^listening on (http:\/\/\S+)$/.exec(line);
      if (match) resolve(match[1]);
    });
    dataService.on('exit', () => reject(new Error('the data service did not start')));
  });
  fs.mkdirSync(path.join(env.APPDATA, 'com.norvale.esports.dashboard'), { recursive: true });
  fs.writeFileSync(
    path.join(env.APPDATA, 'com.norvale.esports.dashboard', 'norvale-server.json'),
    JSON.stringify({ base: `${base}/api` }),
  );

  // Bring the cache up to date once, then mark the moment the page's first script runs.
  const check = JSON.parse(
    execFileSync(host, ['--invoke', 'client_check_update'], { env, cwd: path.join(root, 'cwd'), encoding: 'utf8' })
      .trim()
      .split('\n')
      .at(-1),
  ).result;
  if (!check.updated) throw new Error(`the cache was not filled: ${JSON.stringify(check)}`);
  // The build the cache names (builds/<id>), as the window finds it.
  const build = path.join(cache, 'builds', fs.readFileSync(path.join(cache, 'current.txt'), 'utf8').trim());
  const page = fs.readFileSync(path.join(build, 'index.html'), 'utf8');
  // In the host the probe reports through the bridge; in the bare window through its handler.
  const probe =
    '<script>(function () { var at = Date.now(); var ipc = window.__NORVALE_IPC__;' +
    " if (!ipc) { window.webkit.messageHandlers.bench.postMessage(String(at)); return; }" +
    " ipc.invoke('diag_report', { info: JSON.stringify({ firstScriptAt: at }) })" +
    '.then(function () { return ipc.window.close(); }); })();</script>';
  fs.writeFileSync(path.join(build, 'index.html'), page.replace(/<head>/i, (head) => head + probe));

  // The same cached page over loopback HTTP for the bare window (the host shows it under its own
  // page scheme).
  pages = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(build, path.normalize(name));
    if (!file.startsWith(build) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(fs.readFileSync(file));
  });
  await new Promise((resolve) => pages.listen(0, '127.0.0.1', resolve));
  const pageUrl = `http://127.0.0.1:${pages.address().port}/`;

  async function bareRun() {
    const startedAt = Date.now();
    const child = spawn(bare, [pageUrl, '1440', '900'], { env, cwd: path.join(root, 'cwd'), stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    const code = await new Promise((resolve) => child.on('exit', resolve));
    const match = /first-script (\d+)/.exec(out);
    if (code !== 0 || !match) throw new Error(`the bare web view failed (${code}):\n${out}`);
    return Number(match[1]) - startedAt;
  }

  const times = [];
  const floors = [];
  for (let i = 0; i < runs; i++) {
    if (bare) {
      floors.push(await bareRun());
      await sleep(300);
    }
    fs.rmSync(diag, { force: true });
    const startedAt = Date.now();
    const child = spawn(host, [], { env, cwd: path.join(root, 'cwd'), stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    if (process.env.NORVALE_BENCH_TRACE) {
      child.stdout.on('data', (chunk) => process.stdout.write(`  +${Date.now() - startedAt} ms ${chunk}`));
    }
    const code = await new Promise((resolve) => child.on('exit', resolve));
    if (code !== 0 || !fs.existsSync(diag)) throw new Error(`run ${i + 1} failed (${code}):\n${out}`);
    if (!out.includes('[更新] 已是最新版本') || !out.includes('[更新] 前端来源: 本地服务')) {
      throw new Error(`run ${i + 1} did not start from an up-to-date cache:\n${out}`);
    }
    const ms = JSON.parse(fs.readFileSync(diag, 'utf8')).firstScriptAt - startedAt;
    times.push(ms);
    console.log(`run ${i + 1}: host ${ms} ms${bare ? `, bare web view ${floors.at(-1)} ms` : ''}`);
    await sleep(300);
  }
  const sorted = [...times].sort((a, b) => a - b);
  console.log(`cold start to first page script: median ${median(times)} ms over ${runs} runs (min ${sorted[0]}, max ${sorted.at(-1)})`);
  if (bare) {
    console.log(`bare GTK + WebKitGTK window, same page and size: median ${median(floors)} ms`);
    console.log(`ratio host / bare web view: ${(median(times) / median(floors)).toFixed(2)}×`);
  }
} finally {
  if (pages) pages.close();
  if (dataService) dataService.kill();
  fs.rmSync(root, { recursive: true, force: true });
}
