// The dashboard on one PC of the venue and the data service on another: the data service listens
// on an address of the local network (not loopback), and the page reaches it, signs in, shows an
// employee another PC added, adds one of its own and the data service holds it afterwards. Three ways in: the desktop window showing
// the web UI carried in the executable, the window showing the build its update check downloaded
// from the data service, and a browser opened at the data service's own address.
// Run through ./run, which gives the test a network namespace of its own (only `lo`, carrying
// NORVALE_LAN_ADDRESS), a virtual display and a D-Bus session: nothing leaves the namespace.
// NORVALE_DASHBOARD_BIN and NORVALE_SERVICE_BIN name the programs, NORVALE_WEB_DIST the built
// web UI.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openWindow, serviceApi, signIn, startDataService, until, windowEnv, writeAddressFile } from '../desktop/window-driver.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, '..', '..', '..');
const BIN = process.env.NORVALE_DASHBOARD_BIN;
const SERVICE_BIN = process.env.NORVALE_SERVICE_BIN;
const ADDRESS = process.env.NORVALE_LAN_ADDRESS;
const WEB_DIST = process.env.NORVALE_WEB_DIST ?? path.join(ROOT, 'web', 'dist');
const CHROMIUM = process.env.NORVALE_CHROMIUM ?? '/usr/bin/chromium';
const PRODUCT = '诺维电竞仪表盘';
const PASSWORD = `owner-${Math.random().toString(36).slice(2, 10)}`;

before(() => {
  // Test traffic stays inside the namespace: the only network device is its loopback, which
  // carries the venue address.
  const devices = os.networkInterfaces();
  assert.deepEqual(Object.keys(devices), ['lo'], 'run through host/tests/lan/run (a network namespace of its own)');
  assert.ok(ADDRESS && devices.lo.some((a) => a.address === ADDRESS), `${ADDRESS} is on lo: ${JSON.stringify(devices.lo)}`);
  for (const [what, file] of [
    ['NORVALE_DASHBOARD_BIN', BIN],
    ['NORVALE_SERVICE_BIN', SERVICE_BIN],
    ['the built web UI', path.join(WEB_DIST, 'index.html')],
  ]) {
    assert.ok(file && fs.existsSync(file), `${what}: ${file}`);
  }
});

// Fresh folders for one journey: the host's user folders and the data service's data folder.
function makeFolders(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'norvale-lan-'));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  const dirs = Object.fromEntries(['roaming', 'local', 'tmp', 'cwd', 'data'].map((n) => [n, path.join(root, n)]));
  Object.values(dirs).forEach((dir) => fs.mkdirSync(dir, { recursive: true }));
  return { root, dirs };
}

// The data service on the venue address, the built web UI published to it when `publish`.
async function venueService(t, dirs, { publish }) {
  if (publish) execFileSync(SERVICE_BIN, ['publish', WEB_DIST, '--data', dirs.data], { stdio: 'pipe' });
  const service = await startDataService(t, SERVICE_BIN, { host: ADDRESS, dataDir: dirs.data, password: PASSWORD });
  assert.equal(new URL(service.origin).hostname, ADDRESS);
  return service.origin;
}

// An employee added from another PC, straight through the data service (as the owner).
async function employeeFromElsewhere(origin) {
  const login = await serviceApi(origin, 'POST', '/auth/login', undefined, { username: 'admin', password: PASSWORD });
  const employee = { id: 'e_elsewhere', code: 'A001', name: '前台小周', post: '网管', dept: '营运部', store: 's1' };
  const answer = await serviceApi(origin, 'POST', '/sync/employees', login.token, {
    employees: [{ ...employee, hireDate: '2025-03-01', baseSalary: 4000, phone: '', status: '在职', note: '' }],
    deleted: [],
  });
  assert.deepEqual([answer.ok, answer.refused ?? []], [true, []], JSON.stringify(answer));
}

// Waits until the data service holds the employee (the page sends its change in the background)
// and answers the stored record.
async function storedEmployee(origin, name) {
  const login = await serviceApi(origin, 'POST', '/auth/login', undefined, { username: 'admin', password: PASSWORD });
  assert.equal(login.ok, true, JSON.stringify(login));
  return until(`the data service holds ${name}`, async () => {
    const employees = await serviceApi(origin, 'GET', '/employees', login.token);
    return employees.find((e) => e.name === name);
  });
}

// In the window: the staff archive with the other PC's employee, "新增员工" with a name, and the
// page's notice.
async function addEmployeeInWindow(driver, name) {
  await driver.clickButton('员工管理', '[data-testid="sidebar"] [data-nav-entry="员工管理"]');
  await until('the other PC\'s employee in the archive', () =>
    driver.execute('return document.querySelector(\'[data-testid="archive-table"] tr[data-code="A001"]\')?.textContent.includes("前台小周");'),
  );
  await driver.clickButton('新增员工', '[data-testid="staff-archive"]');
  await until('the employee dialog', () => driver.execute('return !!document.querySelector(\'[data-testid="employee-dialog"]\');'));
  await driver.typeInField('姓名 *', name, '[data-testid="employee-dialog"]');
  await driver.clickButton('创建', '[data-testid="employee-dialog"]');
  // The notice, or the dialog's refusal.
  return until('the notice', async () => {
    const [notice] = await driver.texts('[data-testid="archive-notice"]');
    const [refusal] = await driver.texts('[data-testid="employee-dialog"] [data-testid="error-box"]');
    return notice || refusal;
  });
}

// Journeys 1 and 2: the window finds the data service through its address file.
async function windowJourney(t, { publish, name }) {
  const { root, dirs } = makeFolders(t);
  const origin = await venueService(t, dirs, { publish });
  await employeeFromElsewhere(origin);
  writeAddressFile(dirs.roaming, `${origin}/api`);
  const { driver, webdriver } = await openWindow(t, BIN, { cwd: dirs.cwd, env: windowEnv(dirs, root) });

  await signIn(driver, 'admin', PASSWORD);
  const notice = await addEmployeeInWindow(driver, name);
  assert.equal(notice, `已新增员工「${name}」（工号 A002）`, webdriver.output);
  const stored = await storedEmployee(origin, name);
  assert.equal(stored.code, 'A002');
  return { dirs, driver, webdriver };
}

test('the window with the web UI it carries signs in at a data service elsewhere on the network and adds an employee', async (t) => {
  const { dirs } = await windowJourney(t, { publish: false, name: '局域网一号' });
  // Nothing was published: no build was downloaded.
  assert.ok(!fs.existsSync(path.join(dirs.local, PRODUCT, 'client', 'current.txt')));
});

test('the window shows the build downloaded from that data service and adds an employee there', async (t) => {
  const manifest = JSON.parse(fs.readFileSync(path.join(WEB_DIST, 'assets', 'client-version.json'), 'utf8'));
  const { dirs, driver } = await windowJourney(t, { publish: true, name: '局域网二号' });
  // The update check downloaded the published build, and the page runs its script.
  const cache = path.join(dirs.local, PRODUCT, 'client');
  assert.equal(fs.readFileSync(path.join(cache, 'current.txt'), 'utf8').trim(), manifest.buildId);
  assert.ok(fs.existsSync(path.join(cache, 'builds', manifest.buildId, manifest.js)));
  const scripts = await driver.execute('return [...document.scripts].map((s) => s.getAttribute("src")).filter(Boolean);');
  assert.deepEqual(scripts, [`./${manifest.js}`]);
});

test('a browser opened at the data service address signs in and adds an employee', async (t) => {
  const { dirs } = makeFolders(t);
  const origin = await venueService(t, dirs, { publish: true });
  await employeeFromElsewhere(origin);
  // Playwright of the web UI's packages, with Debian's Chromium (never a downloaded browser).
  const { chromium } = createRequire(path.join(ROOT, 'web', 'package.json'))('playwright');
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true });
  t.after(() => browser.close());
  const page = await browser.newPage({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
  page.setDefaultTimeout(30000);

  await page.goto(`${origin}/`);
  await page.getByPlaceholder('账号', { exact: true }).fill('admin');
  await page.getByPlaceholder('密码', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.getByTestId('main-shell').waitFor();

  const name = '局域网三号';
  await page.getByTestId('sidebar').locator('[data-nav-entry="员工管理"]').getByRole('button', { name: '员工管理', exact: true }).click();
  await page.getByTestId('archive-table').locator('tr[data-code="A001"]', { hasText: '前台小周' }).waitFor();
  await page.getByTestId('staff-archive').getByRole('button', { name: '新增员工' }).click();
  const dialog = page.getByTestId('employee-dialog');
  await dialog.getByLabel('姓名 *').fill(name);
  await dialog.getByRole('button', { name: '创建' }).click();
  await dialog.waitFor({ state: 'hidden' });
  assert.equal(await page.getByTestId('archive-notice').textContent(), `已新增员工「${name}」（工号 A002）`);
  assert.equal((await storedEmployee(origin, name)).code, 'A002');
});
