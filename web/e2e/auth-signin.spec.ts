import {
  expect,
  openApp,
  OWNER_PASSWORD,
  screenshot,
  signInAs,
  signInAsOwner,
  signOutThroughMenu,
  test,
} from './shell-support';
import { createHash } from 'node:crypto';

const hashPassword = (password: string) => createHash('sha256').update(password, 'utf8').digest('hex');

const token = (page: import('@playwright/test').Page) => page.evaluate(() => localStorage.getItem('norvale.auth.token'));
const savedUser = (page: import('@playwright/test').Page) => page.evaluate(() => localStorage.getItem('norvale.auth.user'));

test('the first owner signs in, and a reload keeps the session', async ({ page, site }) => {
  await openApp(page, site);
  await expect(page.getByRole('heading', { name: '诺维电竞仪表盘' })).toBeVisible();
  await expect(page.getByText('请登录后使用')).toBeVisible();
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await expect(page.getByTestId('login-offline')).toHaveCount(0);
  await expect(page.getByPlaceholder('账号', { exact: true })).toBeFocused();
  await expect(page.getByRole('button', { name: '登录', exact: true })).toBeDisabled();
  await screenshot(page, 'login');

  await signInAs(page, 'admin', OWNER_PASSWORD);
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await expect(page.getByTestId('user-menu')).toContainText('老板');
  await expect(page.getByTestId('page-title')).toHaveText('数据总览');
  expect(await token(page)).toBeTruthy();
  await screenshot(page, 'shell');

  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await expect(page.getByTestId('user-menu')).toContainText('老板');
  await expect(page.getByTestId('login-page')).toHaveCount(0);
});

test('a wrong password shows the refusal and keeps nobody signed in', async ({ page, site }) => {
  await openApp(page, site);
  await signInAs(page, 'admin', `${OWNER_PASSWORD}x`);
  await expect(page.getByTestId('login-error')).toHaveText('账号或密码错误');
  await expect(page.getByTestId('login-page')).toBeVisible();
  expect(await token(page)).toBeNull();
  expect(await savedUser(page)).toBeNull();
});

test('the data service’s own refusal is shown as it says it, without a local check', async ({ page, service, site }) => {
  const owner = String((await service.api('POST', '/auth/login', undefined, { username: 'admin', password: OWNER_PASSWORD })).token);
  const created = await service.api('POST', '/users', owner, {
    id: 'u_e2e_off',
    username: 'offduty',
    name: '停用的收银员',
    role: 'cashier',
    store: 's1',
    enabled: true,
    passwordHash: hashPassword('secret1'),
    createdAt: '2026-01-01',
  });
  expect(created.ok).toBe(true);
  expect((await service.api('PUT', '/users/u_e2e_off', owner, { enabled: false, operatorId: 'u_admin' })).ok).toBe(true);

  await openApp(page, site);
  await signInAs(page, 'offduty', 'secret1');
  await expect(page.getByTestId('login-error')).toHaveText('该账号已停用，请联系管理员');
  expect(await token(page)).toBeNull();
});

test('with the data service stopped, a locally known account signs in and an unknown one does not', async ({ page, service, site }) => {
  // Two waits of about 4 s each are part of the behaviour (restore and sign-in without a token).
  test.setTimeout(60_000);
  await signInAsOwner(page, site);
  await signOutThroughMenu(page);
  await service.stop();

  // An account not held here may exist on the data service: the message says why it cannot sign in.
  await signInAs(page, 'ghost', OWNER_PASSWORD);
  await expect(page.getByTestId('login-error')).toHaveText('连不上数据服务，本机也没有这个账号的离线记录，暂时无法登录。请检查网络或数据服务。');

  // The accounts fetched earlier in this page's life are still known: blanks and letter case do not matter.
  await page.getByPlaceholder('账号', { exact: true }).fill('  ADMIN ');
  await page.getByPlaceholder('密码', { exact: true }).fill(OWNER_PASSWORD);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await expect(page.getByTestId('user-menu')).toContainText('老板');
  await expect(page.getByTestId('service-offline-banner')).toBeVisible();
  expect(await token(page)).toBeNull();

  // A new page load knows no account without the data service: none is kept in local storage.
  await page.reload();
  await expect(page.getByTestId('login-page')).toBeVisible({ timeout: 10_000 });
  await expect(page.getByTestId('login-offline')).toContainText('连不上数据服务：');
  await expect(page.getByTestId('login-offline')).toContainText(`${service.origin}/api`);
  await page.getByRole('button', { name: '服务器设置' }).click();
  await expect(page.getByTestId('server-address-form')).toBeVisible();
  await expect(page.getByRole('button', { name: '收起' })).toBeVisible();
  // The right password is not called wrong: the page says what stands in the way.
  await signInAs(page, 'admin', OWNER_PASSWORD);
  await expect(page.getByTestId('login-error')).toHaveText('连不上数据服务，本机也没有这个账号的离线记录，暂时无法登录。请检查网络或数据服务。', {
    timeout: 10_000,
  });
});

test('a token the data service no longer accepts returns to the sign-in page', async ({ page, service, site }) => {
  await signInAsOwner(page, site);
  const rejected = await token(page);
  expect((await service.api('POST', '/auth/logout', rejected!, {})).ok).toBe(true);

  await page.reload();
  await expect(page.getByTestId('login-page')).toBeVisible({ timeout: 10_000 });
  expect(await token(page)).toBeNull();
  expect(await savedUser(page)).toBeNull();

  await signInAs(page, 'admin', OWNER_PASSWORD);
  await expect(page.getByTestId('main-shell')).toBeVisible();
});
