// Offline work and one's own password, against the real data service: changes made while it is
// down reach it on its return without a reload, the users view keeps every account, the sign-in
// says why it cannot work offline, and an account changes its own password.

import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshDataDir, removeDataDir, startDataService } from '../testing/dataServiceProcess';
import { expect, openApp, OWNER_PASSWORD, signInAs, signInAsOwner, signOutThroughMenu, test } from './shell-support';
import { createAccount, openUsersView, ownerToken } from './views-support';

const SHOTS = '/tmp/shots/trust';
const UNREACHABLE = '连不上数据服务，本机也没有这个账号的离线记录，暂时无法登录。请检查网络或数据服务。';

test('a user created while the data service is down reaches it within seconds of its return, and the list keeps every account', async ({ page, service, site }) => {
  const token = await ownerToken(service);
  await createAccount(service, token, { username: 'day1', name: '白班', role: 'cashier', password: 'secret1' });
  await signInAsOwner(page, site);
  await openUsersView(page);
  const card = page.getByTestId('user-list-card');
  await expect(card).toContainText('共 2 人');

  await service.stop();
  await expect(page.getByTestId('service-offline-banner')).toBeVisible({ timeout: 10_000 });
  await page.getByTestId('users-view').getByRole('button', { name: '新增用户' }).click();
  const dialog = page.getByTestId('user-dialog');
  await dialog.getByPlaceholder('3-20 位字母、数字或下划线').fill('night1');
  await dialog.getByPlaceholder('真实姓名').fill('夜班');
  await dialog.getByPlaceholder('至少 6 位').fill('secret1');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog).toHaveCount(0);
  await page.waitForTimeout(1_000); // the refetch after the write fails meanwhile
  for (const name of ['admin', 'day1', 'night1']) await expect(page.getByTestId('user-table')).toContainText(name);
  await expect(card).toContainText('共 3 人');
  const pending = page.getByTestId('pending-changes');
  await expect(pending).toHaveText('1 项改动待同步');
  await pending.click();
  await expect(page.getByTestId('pending-list')).toContainText('用户新增 1');
  mkdirSync(SHOTS, { recursive: true });
  await page.setViewportSize({ width: 1366, height: 768 });
  await page.screenshot({ path: `${SHOTS}/users-offline-1366.png` });

  await service.start();
  const fresh = await ownerToken(service);
  await expect
    .poll(async () => {
      const users = (await service.api('GET', '/users', fresh)) as unknown as Array<{ username: string }>;
      return users.map((u) => u.username).sort();
    }, { timeout: 5_000 + 3_000 /* the health watch's 3 s period */ })
    .toEqual(['admin', 'day1', 'night1']);
  await expect(page.getByTestId('service-offline-banner')).toHaveCount(0);
  await expect(pending).toHaveCount(0, { timeout: 5_000 });
});

test('signing in offline says why an account not held here cannot sign in, and a wrong password stays wrong', async ({ page, service, site }) => {
  await signInAsOwner(page, site);
  await signOutThroughMenu(page);
  await service.stop();
  for (const [username, password, message] of [
    ['cashier9', 'secret1', UNREACHABLE],
    ['admin', 'not-the-password', '账号或密码错误'],
  ]) {
    await signInAs(page, username, password);
    await expect(page.getByTestId('login-page')).toContainText(message, { timeout: 10_000 });
  }
  await signInAs(page, 'admin', OWNER_PASSWORD);
  await expect(page.getByTestId('main-shell')).toBeVisible({ timeout: 10_000 });
});

test('a cashier changes their own password: the old one is refused afterwards and the other session ends', async ({ page, service, site }) => {
  await createAccount(service, await ownerToken(service), { username: 'cash1', name: '收银一', role: 'cashier', password: 'secret1' });
  const other = String((await service.api('POST', '/auth/login', undefined, { username: 'cash1', password: 'secret1' })).token);
  await openApp(page, site);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, 'cash1', 'secret1');
  await expect(page.getByTestId('main-shell')).toBeVisible();

  await page.getByTestId('user-menu').click();
  await page.getByRole('menuitem', { name: '修改密码' }).click();
  const dialog = page.getByTestId('password-dialog');
  const fill = async (current: string, next: string, again: string) => {
    await dialog.getByLabel('当前密码').fill(current);
    await dialog.getByLabel('新密码', { exact: true }).fill(next);
    await dialog.getByLabel('确认新密码').fill(again);
    await dialog.getByRole('button', { name: '修改密码' }).click();
  };
  for (const [current, next, again, error] of [
    ['secret1', 'new12', 'new12', '新密码至少 6 位'],
    ['secret1', 'new-secret', 'new-secreT', '两次输入的新密码不一致'],
    ['secret1', 'secret1', 'secret1', '新密码不能与当前密码相同'],
    ['wrong-one', 'new-secret', 'new-secret', '当前密码不正确'],
  ]) {
    await fill(current, next, again);
    await expect(dialog.getByRole('alert')).toHaveText(error);
  }
  await fill('secret1', 'new-secret', 'new-secret');
  await expect(dialog).toHaveCount(0);

  expect((await service.api('POST', '/auth/login', undefined, { username: 'cash1', password: 'secret1' })).ok).toBe(false);
  expect((await service.api('GET', '/roles', other)).error).toBe('登录已失效，请重新登录');
  await signOutThroughMenu(page);
  await signInAs(page, 'cash1', 'new-secret');
  await expect(page.getByTestId('main-shell')).toBeVisible();
});

test('the first owner is asked to replace the generated password, and its file goes once it is changed', async ({ page, site }) => {
  const dataDir = freshDataDir();
  const running = await startDataService({ dataDir, ownerPassword: '' });
  try {
    const file = join(dataDir, 'first-owner-password.txt');
    const generated = readFileSync(file, 'utf8').trim();
    await page.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${running.origin}/api`);
    await openApp(page, site);
    await expect(page.getByTestId('login-checking')).toBeHidden();
    await signInAs(page, 'admin', generated);
    const dialog = page.getByTestId('password-dialog');
    await expect(dialog).toContainText('请先修改初始密码');
    mkdirSync(SHOTS, { recursive: true });
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.screenshot({ path: `${SHOTS}/initial-password-1366.png` });
    // Put off: not asked again during this sign-in, even after a reload.
    await dialog.getByRole('button', { name: '稍后修改' }).click();
    await expect(dialog).toHaveCount(0);
    await page.reload();
    await expect(page.getByTestId('main-shell')).toBeVisible();
    await expect(dialog).toHaveCount(0);
    // The next sign-in asks again.
    await signOutThroughMenu(page);
    await signInAs(page, 'admin', generated);
    await dialog.getByLabel('当前密码').fill(generated);
    await dialog.getByLabel('新密码', { exact: true }).fill('my-own-pass');
    await dialog.getByLabel('确认新密码').fill('my-own-pass');
    await dialog.getByRole('button', { name: '修改密码' }).click();
    await expect(dialog).toHaveCount(0);
    expect(existsSync(file)).toBe(false);
  } finally {
    await running.stop();
    removeDataDir(dataDir);
  }
});
