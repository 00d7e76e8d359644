import { createHash } from 'node:crypto';
import { expect, openApp, OWNER_PASSWORD, screenshot, signInAs, signInAsOwner, signOutThroughMenu, test } from './shell-support';

const hashPassword = (password: string) => createHash('sha256').update(password, 'utf8').digest('hex');

test('the owner reaches every navigation entry, each showing its title', async ({ page, site }) => {
  await signInAsOwner(page, site);
  const sidebar = page.getByTestId('sidebar');
  const title = page.getByTestId('page-title');
  const entry = (name: string) => sidebar.locator(`[data-nav-entry="${name}"]`);

  const visits: Array<[string, string | null, string]> = [
    ['员工管理', null, '员工管理'],
    ['员工管理', '工资表', '员工管理'],
    ['进货管理', '供应商', '进货管理'],
    ['电费管理', '电表设置', '电费管理'],
    ['股东管理', '往来台账', '股东管理'],
    ['财务信息', '账户管理', '财务信息'],
    ['仪表盘', '营收分析', '营收分析'],
    ['仪表盘', null, '数据总览'],
  ];
  for (const [name, item, heading] of visits) {
    if (item) {
      const link = entry(name).getByRole('link', { name: item, exact: true });
      if (await link.isHidden()) await entry(name).getByRole('button', { name: `展开${name}` }).click();
      await link.click();
      // Sub-items with a tab are highlighted while their tab is the current one.
      if (heading !== '营收分析') await expect(link).toHaveAttribute('aria-current', 'page');
    } else {
      await entry(name).getByRole('button', { name, exact: true }).click();
    }
    await expect(title).toHaveText(heading);
    if (heading === '财务信息') await expect(page.getByTestId('finance-view')).toHaveAttribute('data-tab', 'accounts');
    else if (heading === '员工管理') await expect(page.getByTestId('staff-view')).toHaveAttribute('data-tab', item ? 'payroll' : 'profile');
    else if (heading === '进货管理') await expect(page.getByTestId('purchase-view')).toHaveAttribute('data-tab', 'suppliers');
    else if (heading === '营收分析') await expect(page.getByTestId('revenue-view')).toBeVisible();
    else if (heading === '数据总览') await expect(page.getByTestId('home-view')).toBeVisible();
    else if (heading === '电费管理') await expect(page.getByTestId('electric-view')).toHaveAttribute('data-tab', 'meters');
    else await expect(page.getByTestId('shareholder-view')).toHaveAttribute('data-tab', 'ledger');
  }
  for (const name of ['门店配置', '权限管理']) {
    await page.getByTestId('nav-secondary').getByRole('button', { name }).click();
    await expect(title).toHaveText(name);
    await expect(page.getByTestId('permission-gate')).toHaveCount(0);
  }
  await page.getByTestId('user-menu').click();
  await page.getByRole('menuitem', { name: '账户设置' }).click();
  await expect(title).toHaveText('用户管理');

  await page.getByTestId('assistant-button').click();
  await expect(page.getByTestId('assistant-panel')).toBeVisible();
  await expect(page.getByTestId('assistant-button')).toHaveCount(0);
  await page.getByRole('button', { name: '收起面板' }).click();
  await expect(page.getByTestId('assistant-button')).toBeVisible();

  await page.getByRole('button', { name: '切换侧边栏' }).click();
  await expect(sidebar).toHaveCount(0);
  await page.getByRole('button', { name: '切换侧边栏' }).click();
  await expect(sidebar).toBeVisible();
});

test('a cashier sees only the modules of the role, and signing out asks first', async ({ page, service, site }) => {
  const owner = String((await service.api('POST', '/auth/login', undefined, { username: 'admin', password: OWNER_PASSWORD })).token);
  const created = await service.api('POST', '/users', owner, {
    id: 'u_e2e_cash',
    username: 'cashier1',
    name: '王收银',
    role: 'cashier',
    store: 's1',
    enabled: true,
    passwordHash: hashPassword('secret1'),
    createdAt: '2026-01-01',
  });
  expect(created.ok).toBe(true);

  await openApp(page, site);
  await signInAs(page, 'cashier1', 'secret1');
  await expect(page.getByTestId('main-shell')).toBeVisible();
  const sidebar = page.getByTestId('sidebar');
  await expect(page.getByTestId('user-menu')).toContainText('王收银');
  await expect(page.getByTestId('user-menu')).toContainText('收银员 · 诺维电竞');
  await expect(page.getByTestId('nav-main').locator('[data-nav-entry]')).toHaveText([/仪表盘/, /员工管理/, /进货管理/, /电费管理/]);
  await expect(sidebar.locator('[data-nav-entry="仪表盘"]').getByRole('link')).toHaveText(['实时概览']);
  await expect(page.getByTestId('nav-secondary').getByRole('button')).toHaveCount(0);

  // Cancelling keeps the session; confirming ends it.
  await page.getByTestId('user-menu').click();
  await expect(page.getByRole('menuitem', { name: '账户设置' })).toHaveCount(0);
  await page.getByRole('menuitem', { name: '退出登录' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('当前账号：王收银（收银员）');
  await dialog.getByRole('button', { name: '取消' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(page.getByTestId('main-shell')).toBeVisible();

  await signOutThroughMenu(page);
  expect(await page.evaluate(() => localStorage.getItem('norvale.auth.token'))).toBeNull();
  await page.reload();
  await expect(page.getByTestId('login-page')).toBeVisible();
  await screenshot(page, 'login-after-sign-out');
});
