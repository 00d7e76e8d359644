// The page keeps its storage whichever build the window shows: an owner signed in on the build
// carried in the executable adds an account while the data service is down; a build is then
// published, and the next start shows the downloaded build — still signed in, the unsent account
// listed, then delivered. Once with the loopback service's usual port free, once with it held.
// Run through ./run; NORVALE_DASHBOARD_BIN names the host executable, NORVALE_SERVICE_BIN the
// data service (default: beside the host in the same build folder).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { freePort, openWindow, screenshot, serviceApi, signIn, spawnLogged, until, windowEnv, writeAddressFile } from './window-driver.mjs';

const BIN = process.env.NORVALE_DASHBOARD_BIN;
const SERVICE_BIN =
  process.env.NORVALE_SERVICE_BIN ?? path.resolve(path.dirname(BIN ?? '.'), '..', 'service', 'norvale-data-service');
const WEB_DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'web', 'dist');
const PASSWORD = `owner-${Math.random().toString(36).slice(2, 10)}`;

// The script the page runs, and whether the page is signed in.
const PAGE_STATE = `const s = document.querySelector('script[type="module"]');
return { origin: location.origin, script: s ? s.getAttribute('src') : null, shell: !!document.querySelector('[data-testid="main-shell"]') };`;

async function holdPort(t, port) {
  const blocker = net.createServer((socket) => socket.destroy());
  await new Promise((resolve) => {
    blocker.once('error', resolve); // already taken by someone else: just as good
    blocker.listen(port, '127.0.0.1', resolve);
  });
  t.after(() => blocker.close());
}

async function openUsersView(driver) {
  await driver.click('[data-testid="user-menu"]');
  const item = await driver.elementFrom(
    'return [...document.querySelectorAll("[role=menuitem]")].find((e) => e.textContent.trim() === "账户设置") ?? null;',
    [],
    'the menu item 账户设置',
  );
  await driver.call('POST', `/element/${item}/click`, {});
  await until('the users view', () => driver.execute('return !!document.querySelector(\'[data-testid="users-view"]\');'));
}

async function usernames(origin) {
  const { token } = await serviceApi(origin, 'POST', '/auth/login', undefined, { username: 'admin', password: PASSWORD });
  const users = await serviceApi(origin, 'GET', '/users', token);
  return users.map((u) => u.username).sort();
}

for (const held of [false, true]) {
  test(`an unsent change made on the embedded build is still there on the downloaded build${held ? ' (port 17650 held)' : ''}`, async (t) => {
    assert.ok(fs.existsSync(SERVICE_BIN), `the data service is built: ${SERVICE_BIN}`);
    assert.ok(fs.existsSync(path.join(WEB_DIST, 'assets', 'client-version.json')), `the web UI is built: ${WEB_DIST}`);
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-origin-'));
    t.after(() => fs.rmSync(root, { recursive: true, force: true }));
    const dirs = Object.fromEntries(['roaming', 'local', 'tmp', 'cwd', 'data'].map((n) => [n, path.join(root, n)]));
    Object.values(dirs).forEach((dir) => fs.mkdirSync(dir, { recursive: true }));

    // The data service on a fixed port, so that it comes back at the same address.
    const port = await freePort();
    const origin = `http://127.0.0.1:${port}`;
    const startService = async () => {
      const service = spawnLogged(t, SERVICE_BIN, ['--port', String(port), '--host', '127.0.0.1', '--data', dirs.data], {
        env: { ...process.env, NORVALE_OWNER_PASSWORD: PASSWORD },
      });
      await until('the data service listens', () => /listening on/.test(service.output)).catch((e) => {
        throw new Error(`${e.message}\n${service.output}`);
      });
      return service;
    };
    let service = await startService();
    writeAddressFile(dirs.roaming, `${origin}/api`);
    const env = windowEnv(dirs, root);

    // First start: nothing published, so the window shows the build carried in the executable.
    const first = await openWindow(t, BIN, { cwd: dirs.cwd, env });
    await signIn(first.driver, 'admin', PASSWORD);
    const before = await first.driver.execute(PAGE_STATE);
    assert.equal(before.origin, 'norvale://localhost');
    assert.match(before.script ?? '', /assets\/index-[\w-]+\.js$/);
    await openUsersView(first.driver);

    // The data service goes away; an account is added all the same.
    service.child.kill('SIGTERM');
    await new Promise((resolve) => service.child.once('exit', resolve));
    await until('the offline banner', () => first.driver.execute('return !!document.querySelector(\'[data-testid="service-offline-banner"]\');'));
    await first.driver.clickButton('新增用户', '[data-testid="users-view"]');
    await until('the user dialog', () => first.driver.execute('return !!document.querySelector(\'[data-testid="user-dialog"]\');'));
    await first.driver.type('[data-testid="user-dialog"] input[placeholder="3-20 位字母、数字或下划线"]', 'night1');
    await first.driver.type('[data-testid="user-dialog"] input[placeholder="真实姓名"]', '夜班');
    await first.driver.type('[data-testid="user-dialog"] input[placeholder="至少 6 位"]', 'secret1');
    await first.driver.clickButton('创建', '[data-testid="user-dialog"]');
    await until('one change waits', async () => (await first.driver.texts('[data-testid="pending-changes"]'))[0] === '1 项改动待同步');
    await first.driver.call('DELETE', '', undefined, 30000);
    first.webdriver.child.kill('SIGTERM');

    // A build is published; the service comes back.
    execFileSync(SERVICE_BIN, ['publish', WEB_DIST, '--data', dirs.data], { stdio: 'pipe' });
    service = await startService();
    if (held) await holdPort(t, 17650);

    // Next start: the update check downloads the build and the window shows it.
    const second = await openWindow(t, BIN, { cwd: dirs.cwd, env });
    const after = await until('the page is up', async () => {
      const state = await second.driver.execute(PAGE_STATE).catch(() => null);
      return state?.script ? state : null;
    }, 60000);
    assert.equal(after.origin, 'norvale://localhost');
    assert.match(after.script, /^\.\/index-[\w-]+\.js$/, 'the downloaded build is shown');
    const builds = fs.readdirSync(path.join(dirs.local, '诺维电竞仪表盘', 'client', 'builds'));
    assert.equal(builds.length, 1, builds.join(', '));
    await until('still signed in', () => second.driver.execute('return !!document.querySelector(\'[data-testid="main-shell"]\');'), 30000);
    await openUsersView(second.driver);
    await until('the account added offline is listed', async () =>
      (await second.driver.texts('[data-testid="user-table"]')).join('').includes('night1'),
    );
    await until('it reaches the data service', async () => (await usernames(origin)).includes('night1'), 15000);
    assert.deepEqual(await usernames(origin), ['admin', 'night1']);
    await until('nothing waits', async () => (await second.driver.texts('[data-testid="pending-changes"]')).length === 0, 15000);
    if (held) {
      const lines = second.webdriver.output.split('\n');
      const loopback = lines.map((line) => line.match(/^\[更新\] 前端来源: 本地服务 (\S+)$/)?.[1]).find(Boolean);
      if (loopback) assert.notEqual(loopback, 'http://127.0.0.1:17650');
    }
    console.log(`screenshot: ${screenshot(`origin-cached-build${held ? '-held' : ''}`)}`);
  });
}
