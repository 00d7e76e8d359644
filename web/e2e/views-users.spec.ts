import { expect, openApp, screenshot, signInAs, signInAsOwner, signOutThroughMenu, test } from './shell-support';
import { choose, createAccount, openSecondary, openUsersView, ownerToken, tooltipOf, userRow } from './views-support';

// Long journeys on a machine that may be busy with other work.
test.describe.configure({ timeout: 120_000 });

test('the owner creates a manager and a cashier, resets a password, disables and enables an account', async ({ page, service }) => {
  await signInAsOwner(page, service);
  await openUsersView(page);
  const view = page.getByTestId('users-view');
  await expect(view.getByTestId('users-total-card')).toContainText('启用 1 · 停用 0');
  await expect(userRow(page, 'admin')).toContainText('我');

  // Create a manager and a cashier through the dialog.
  for (const [username, name, role, password] of [
    ['manager1', '李店长', '店长', 'manager-pass'],
    ['cashier1', '王收银', '收银员', 'cashier-pass'],
  ] as const) {
    await view.getByRole('button', { name: '新增用户' }).click();
    const dialog = page.getByTestId('user-dialog');
    await expect(dialog).toContainText('创建一个新的后台账号');
    await dialog.getByPlaceholder('3-20 位字母、数字或下划线').fill(username);
    await dialog.getByPlaceholder('真实姓名').fill(name);
    await choose(page, dialog, '选择角色', role);
    await expect(dialog.getByTestId('role-summary')).toContainText(`${role}：`);
    await dialog.getByPlaceholder('用于联系，如 13800000000').fill('13800000000');
    await dialog.getByPlaceholder('至少 6 位').fill(password);
    if (username === 'cashier1') await screenshot(page, 'views-user-dialog');
    await dialog.getByRole('button', { name: '创建' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(userRow(page, username)).toContainText(name);
  }
  await expect(view.getByTestId('role-distribution-card').locator('[data-role-chip="manager"]')).toContainText('1 人');
  await expect(view.getByTestId('user-list-card')).toContainText('共 3 人');

  // A creation the data service refuses stays in the dialog with its message.
  await view.getByRole('button', { name: '新增用户' }).click();
  const again = page.getByTestId('user-dialog');
  await again.getByPlaceholder('3-20 位字母、数字或下划线').fill('Cashier1');
  await again.getByPlaceholder('真实姓名').fill('重名');
  await again.getByPlaceholder('至少 6 位').fill('secret1');
  await again.getByRole('button', { name: '创建' }).click();
  await expect(again.getByRole('alert')).toHaveText('该账号已存在');
  await again.getByRole('button', { name: '取消' }).click();

  // Search and role filter.
  await view.getByPlaceholder('搜索账号 / 姓名').fill('王');
  await expect(view.getByTestId('user-list-card')).toContainText('共 1 人（已筛选）');
  await view.getByPlaceholder('搜索账号 / 姓名').fill('nobody');
  await expect(view).toContainText('没有匹配的用户');
  await view.getByPlaceholder('搜索账号 / 姓名').fill('');
  await choose(page, view, '筛选角色', '店长');
  await expect(page.getByTestId('user-table').locator('tbody tr')).toHaveCount(1);
  await choose(page, view, '筛选角色', '全部角色');

  // The owner's own row cannot be disabled or deleted.
  const own = userRow(page, 'admin');
  await expect(own.getByRole('button', { name: '停用' })).toBeDisabled();
  expect(await tooltipOf(page, own.locator('[data-disabled-action="删除"]'))).toBe('删除（不可操作自己）');
  expect(await tooltipOf(page, own.locator('[data-disabled-action="调整权限"]'))).toBe('调整权限（不能操作自己）');

  // Reset a password: the checks first, then the new one works against the data service.
  await userRow(page, 'cashier1').getByRole('button', { name: '重置密码' }).click();
  const reset = page.getByTestId('reset-dialog');
  await expect(reset).toContainText('为「王收银（cashier1）」设置新密码');
  await expect(reset.getByPlaceholder('至少 6 位')).toBeFocused();
  await reset.getByPlaceholder('至少 6 位').fill('abc');
  await reset.getByRole('button', { name: '重置' }).click();
  await expect(reset.getByRole('alert')).toHaveText('密码至少 6 位');
  await reset.getByPlaceholder('至少 6 位').fill('new-cashier-pass');
  await reset.getByPlaceholder('再输入一次').fill('new-cashier-pasS');
  await reset.getByRole('button', { name: '重置' }).click();
  await expect(reset.getByRole('alert')).toHaveText('两次输入的密码不一致');
  await reset.getByPlaceholder('再输入一次').fill('new-cashier-pass');
  await reset.getByRole('button', { name: '重置' }).click();
  await expect(reset).toHaveCount(0);
  await expect.poll(async () => (await service.api('POST', '/auth/login', undefined, { username: 'cashier1', password: 'new-cashier-pass' })).ok).toBe(true);

  // Disable and enable an account; a disabled account cannot sign in.
  const cashier = userRow(page, 'cashier1');
  await cashier.getByRole('button', { name: '停用' }).click();
  await expect(cashier.getByTestId('user-status')).toHaveText('停用');
  expect((await service.api('POST', '/auth/login', undefined, { username: 'cashier1', password: 'new-cashier-pass' })).error).toBe('该账号已停用，请联系管理员');
  await expect(view.getByTestId('users-total-card')).toContainText('启用 2 · 停用 1');
  await cashier.getByRole('button', { name: '启用' }).click();
  await expect(cashier.getByTestId('user-status')).toHaveText('启用');

});

test('a role edit and a user\'s exceptions give the cashier exactly that navigation', async ({ page, service }) => {
  const token = await ownerToken(service);
  await createAccount(service, token, { username: 'cashier1', name: '王收银', role: 'cashier', password: 'new-cashier-pass' });
  await signInAsOwner(page, service);

  // Edit the cashier role: it may now see the finance module.
  await openSecondary(page, '权限管理');
  await page.getByTestId('role-list').locator('[data-role="cashier"]').click();
  const editor = page.getByTestId('role-editor');
  await expect(editor.getByRole('button', { name: '保存' })).toBeDisabled();
  await editor.getByRole('checkbox', { name: '查看财务' }).click();
  await expect(editor.getByTestId('ticked-count')).toHaveText('14');
  await editor.getByRole('button', { name: '保存' }).click();
  await expect(editor.getByTestId('success-box')).toHaveText('已保存「收银员」的权限（14 项）');
  await screenshot(page, 'views-permissions-roles');

  // Exceptions for the cashier: no electricity, but the payroll on top of the role.
  await openUsersView(page);
  await userRow(page, 'cashier1').getByRole('button', { name: '调整权限' }).click();
  const exceptions = page.getByTestId('perm-exceptions-dialog');
  await expect(exceptions).toContainText('王收银 的权限');
  await expect(exceptions.getByTestId('effective-count')).toHaveText('有效 14 项');
  const electric = exceptions.locator('[data-perm="electric:view"]');
  await electric.click();
  await expect(electric).toHaveAttribute('data-state', 'denied');
  await electric.click();
  await expect(electric).toHaveAttribute('data-state', 'role');
  await electric.click();
  await exceptions.locator('[data-perm="staff:payroll"]').click();
  await expect(exceptions.getByTestId('exception-counts')).toHaveText('额外授予 1 · 单独取消 1');
  await expect(exceptions.getByTestId('effective-count')).toHaveText('有效 14 项');
  await screenshot(page, 'views-permission-exceptions');
  await exceptions.getByRole('button', { name: '保存' }).click();
  await expect(exceptions).toHaveCount(0);

  await userRow(page, 'cashier1').getByRole('button', { name: '查看权限' }).click();
  const viewer = page.getByTestId('view-perms-dialog');
  await expect(viewer).toContainText('这个用户有单独的权限调整');
  await expect(viewer).toContainText('有效权限（共 14 项）');
  await expect(viewer.locator('[data-perm="electric:view"]')).toContainText('减');
  await expect(viewer.locator('[data-perm="staff:payroll"]')).toContainText('加');
  await page.keyboard.press('Escape');
  await screenshot(page, 'views-users');

  // The cashier signs in and sees exactly the navigation of those rights.
  await signOutThroughMenu(page);
  await signInAs(page, 'cashier1', 'new-cashier-pass');
  await expect(page.getByTestId('main-shell')).toBeVisible();
  const nav = page.getByTestId('nav-main');
  await expect(nav.locator('[data-nav-entry]')).toHaveText([/仪表盘/, /员工管理/, /进货管理/, /财务信息/]);
  await nav.locator('[data-nav-entry="员工管理"]').getByRole('button', { name: '展开员工管理' }).click();
  await expect(nav.locator('[data-nav-entry="员工管理"]').getByRole('link')).toHaveText(['员工档案', '工资表']);
  await nav.locator('[data-nav-entry="财务信息"]').getByRole('button', { name: '展开财务信息' }).click();
  await expect(nav.locator('[data-nav-entry="财务信息"]').getByRole('link')).toHaveText(['财务概览', '收支明细', '支出分类', '应收应付']);
  await expect(page.getByTestId('nav-secondary').getByRole('button')).toHaveCount(0);
});

test('a manager cannot manage another manager, nor grant or edit beyond the own level', async ({ page, service }) => {
  const token = await ownerToken(service);
  await createAccount(service, token, {
    username: 'manager1',
    name: '李店长',
    role: 'manager',
    password: 'manager-pass',
    extraPerms: ['user:manage', 'system:auth'],
  });
  await createAccount(service, token, { username: 'manager2', name: '赵店长', role: 'manager', password: 'manager-pass' });
  await createAccount(service, token, { username: 'cashier1', name: '王收银', role: 'cashier', password: 'cashier-pass' });

  await openApp(page, service);
  await signInAs(page, 'manager1', 'manager-pass');
  await expect(page.getByTestId('main-shell')).toBeVisible();

  await openUsersView(page);
  const other = userRow(page, 'manager2');
  await expect(other.getByRole('button', { name: '调整权限' })).toBeDisabled();
  expect(await tooltipOf(page, other.locator('[data-disabled-action="调整权限"]'))).toBe('调整权限（只能管理级别低于自己的账号）');
  await expect(userRow(page, 'cashier1').getByRole('button', { name: '调整权限' })).toBeEnabled();
  // The data service refuses what the list still offers; the refusal comes as an alert.
  const alert = new Promise<string>((resolve) =>
    page.once('dialog', (d) => {
      resolve(d.message());
      void d.accept();
    }),
  );
  await other.getByRole('button', { name: '停用' }).click();
  expect(await alert).toBe('只能管理级别低于自己的账号');
  await expect(other.getByTestId('user-status')).toHaveText('启用');

  // In a cashier's exceptions, a right the manager lacks stays as it is.
  await userRow(page, 'cashier1').getByRole('button', { name: '调整权限' }).click();
  const exceptions = page.getByTestId('perm-exceptions-dialog');
  const lacking = exceptions.locator('[data-perm="finance:audit"]');
  await lacking.click({ force: true });
  await expect(lacking).toHaveAttribute('data-state', 'none');
  expect(await tooltipOf(page, lacking)).toBe('你自己没有这项权限，不能调整它');
  await expect(exceptions.getByRole('button', { name: '保存' })).toBeDisabled();
  await exceptions.getByRole('button', { name: '关闭', exact: true }).click();
  await expect(exceptions).toHaveCount(0);

  // Only roles below the manager's level are offered.
  await page.getByTestId('users-view').getByRole('button', { name: '新增用户' }).click();
  await page.getByTestId('user-dialog').getByRole('combobox', { name: '选择角色' }).click();
  await expect(page.getByRole('option')).toHaveText(['收银员', '网管', '财务']);
  await page.keyboard.press('Escape');
  await page.getByTestId('user-dialog').getByRole('button', { name: '取消' }).click();
  await expect(page.getByTestId('user-dialog')).toHaveCount(0);

  // Permission management: locks on the owner and manager roles; the manager role is read-only.
  await openSecondary(page, '权限管理');
  await expect(page.getByTestId('operator-line')).toContainText('当前登录：李店长（10 级）');
  const list = page.getByTestId('role-list');
  await expect(list.locator('[data-role="owner"] svg[aria-label="级别不低于你，不能修改"]')).toHaveCount(1);
  await expect(list.locator('[data-role="manager"] svg[aria-label="级别不低于你，不能修改"]')).toHaveCount(1);
  await expect(list.locator('[data-role="cashier"] svg[aria-label="级别不低于你，不能修改"]')).toHaveCount(0);
  await list.locator('[data-role="manager"]').click();
  const editor = page.getByTestId('role-editor');
  await expect(editor.getByTestId('level-note')).toHaveText('只能修改级别低于自己的角色（当前登录 10 级 · 「店长」10 级）');
  const financeView = editor.getByRole('checkbox', { name: '查看财务' });
  await expect(financeView).toBeDisabled();
  expect(await tooltipOf(page, financeView)).toBe('只能修改级别低于自己的角色');
  await screenshot(page, 'views-permissions-manager');

  // The grants tab says why the other manager is out of reach.
  await page.getByRole('tab', { name: '用户授权' }).click();
  const grants = page.getByTestId('grants-table');
  await expect(grants.locator('tr[data-username="manager2"]').getByRole('button', { name: '权限' })).toBeDisabled();
  expect(await tooltipOf(page, grants.locator('tr[data-username="manager2"] span[tabindex="0"]'))).toBe('只能管理级别低于自己的账号');

  // A new role cannot carry a right the manager lacks.
  await page.getByRole('tab', { name: '角色与权限' }).click();
  await list.getByRole('button', { name: '新建角色' }).click();
  const dialog = page.getByTestId('new-role-dialog');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('请填写角色名称');
  await dialog.getByPlaceholder('如：值班主管').fill('夜班主管');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('至少要勾选一项权限');
  const audit = dialog.getByRole('checkbox', { name: '查看操作日志' });
  await expect(audit).toBeDisabled();
  await audit.click({ force: true });
  await expect(audit).toHaveAttribute('aria-checked', 'false');
  await dialog.getByRole('checkbox', { name: '使用收银台' }).click();
  await expect(dialog).toContainText('已勾选 1 项');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(list.locator('[data-role]').filter({ hasText: '夜班主管' })).toContainText('1 项');
});
