// Cold start of the desktop host: the time from starting the process to the first script of the
// page running, with an up-to-date cached build and a local data service. Prints every run and
// the median. Usage (through ./cold-start): cold-start [RUNS]
// Environment: NORVALE_DASHBOARD_BIN, NORVALE_SERVICE_BIN, NORVALE_WEB_DIST.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

const runs = Number(process.argv[2] || 7);
const host = process.env.NORVALE_DASHBOARD_BIN;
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

let dataService;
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
  const page = fs.readFileSync(path.join(cache, 'index.html'), 'utf8');
  const probe =
    '<script>(function () { var at = Date.now(); var ipc = window.__NORVALE_IPC__;' +
    " ipc.invoke('diag_report', { info: JSON.stringify({ firstScriptAt: at }) })" +
    '.then(function () { return ipc.window.close(); }); })();</script>';
  fs.writeFileSync(path.join(cache, 'index.html'), page.replace(/<head>/i, (head) => head + probe));

  const times = [];
  for (let i = 0; i < runs; i++) {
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
    console.log(`run ${i + 1}: ${ms} ms`);
    await sleep(300);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted.length % 2 ? sorted[(sorted.length - 1) / 2] : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
  console.log(`cold start to first page script: median ${median} ms over ${runs} runs (min ${sorted[0]}, max ${sorted.at(-1)})`);
} finally {
  if (dataService) dataService.kill();
  fs.rmSync(root, { recursive: true, force: true });
}
