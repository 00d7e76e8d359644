// Journeys through the staff archive against the real data service (a fresh data folder per
// test): a store manager building the archive, a cashier who may only look, and an edit made
// while the data service is down.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { todayText } from '../shell/dateRange';
import { pickDate } from './finance-support';
import { expect, test } from './shell-support';
import { archiveRow, openStaffTab, seedCell, seedEmployees, serviceEmployees, signInWithRole, staffOverrides, STAFF_SHOTS_DIR } from './staff-support';
import { choose } from './views-support';

async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(STAFF_SHOTS_DIR, { recursive: true });
  await page.screenshot({ path: join(STAFF_SHOTS_DIR, `staff-${name}.png`) });
}

/** Fills and creates a new employee; the staff number field must already show `code`. */
async function addEmployee(page: Page, code: string, fields: { name: string; phone: string; salary: string; post?: string }) {
  await page.getByRole('button', { name: '新增员工' }).click();
  const dialog = page.getByTestId('employee-dialog');
  await expect(dialog.getByLabel('工号 *')).toHaveValue(code);
  await dialog.getByLabel('姓名 *').fill(fields.name);
  if (fields.post) await choose(page, dialog, '岗位', fields.post);
  await dialog.getByLabel('基本工资（元）').fill(fields.salary);
  await dialog.getByLabel('手机号').fill(fields.phone);
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog).toBeHidden();
  await expect(page.getByTestId('archive-notice')).toHaveText(`已新增员工「${fields.name}」（工号 ${code}）`);
}

test('a manager adds employees, searches, marks a resignation and deletes', async ({ page, service }) => {
  // A long journey through many dialogs: leave room on a busy machine.
  test.setTimeout(150_000);
  await signInWithRole(page, service, 'manager1', 'manager');
  await openStaffTab(page);
  const archive = page.getByTestId('staff-archive');
  const notice = page.getByTestId('archive-notice');
  await expect(archive.getByTestId('archive-empty')).toHaveText('没有匹配的员工');

  // The first employee: the dialog starts at A001 and checks name and salary.
  await archive.getByRole('button', { name: '新增员工' }).click();
  const dialog = page.getByTestId('employee-dialog');
  await expect(dialog.getByRole('heading')).toHaveText('新增员工');
  await expect(dialog.getByLabel('工号 *')).toHaveValue('A001');
  await expect(dialog.getByRole('button', { name: '入职日期' })).toHaveText(todayText().replaceAll('-', '/'));
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog.getByTestId('error-box')).toHaveText('请填写姓名');
  await dialog.getByLabel('姓名 *').fill('周小川');
  await choose(page, dialog, '岗位', '网管');
  await dialog.getByLabel('基本工资（元）').fill('-5');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog.getByTestId('error-box')).toHaveText('基本工资必须是不小于 0 的数字');
  await shot(page, 'employee-dialog');
  await dialog.getByLabel('基本工资（元）').fill('4500');
  await dialog.getByLabel('手机号').fill('13800138001');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog).toBeHidden();
  await expect(notice).toHaveText('已新增员工「周小川」（工号 A001）');

  // The next ones continue the numbers.
  await addEmployee(page, 'A002', { name: '林晓', phone: '13900139002', salary: '3800.5', post: '收银员' });
  await addEmployee(page, 'A003', { name: '王建国', phone: '13700137003', salary: '5200', post: '店长' });

  // A staff number in use is refused; Escape closes the dialog.
  await archive.getByRole('button', { name: '新增员工' }).click();
  await expect(dialog.getByLabel('工号 *')).toHaveValue('A004');
  await dialog.getByLabel('工号 *').fill('A003');
  await dialog.getByLabel('姓名 *').fill('重号');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog.getByTestId('error-box')).toHaveText('工号 A003 已存在');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();

  // The archive's order (position place), cards and figures.
  await expect(archive.getByTestId('archive-count')).toHaveText('共 3 人');
  expect(await page.getByTestId('archive-table').locator('tbody tr').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-code')))).toEqual(['A003', 'A002', 'A001']);
  await expect(archive.getByTestId('archive-salary-value')).toHaveText('¥13,500.50');
  await expect(archive.getByTestId('archive-total')).toContainText('在职 3 · 离职 0');
  await expect(archive.getByTestId('archive-posts-value')).toHaveText('3');
  await expect(archiveRow(page, 'A002')).toContainText('¥3,800.50');

  // Search by a part of a phone number, and by part of a name.
  const search = archive.getByPlaceholder('搜索姓名 / 工号');
  await search.fill('0139');
  await expect(archive.getByTestId('archive-count')).toHaveText('共 1 人');
  await expect(archiveRow(page, 'A002')).toBeVisible();
  await search.fill('小川');
  await expect(archive.getByTestId('archive-count')).toHaveText('共 1 人');
  await expect(archiveRow(page, 'A001')).toBeVisible();
  await search.fill('');

  // A resignation with its leave date: the row leaves "在职" and shows dimmed under "全部".
  await archiveRow(page, 'A002').getByRole('button', { name: '编辑' }).click();
  await expect(dialog.getByRole('heading')).toHaveText('编辑员工档案');
  await expect(dialog).toContainText('两条路径都会写到同一份档案。');
  await expect(dialog.getByText('离职日期')).toHaveCount(0);
  await choose(page, dialog, '状态', '离职');
  await expect(dialog.getByRole('button', { name: '离职日期' })).toHaveText(todayText().replaceAll('-', '/'));
  const leaveDate = `${todayText().slice(0, 8)}01`;
  await pickDate(page, dialog, '离职日期', leaveDate);
  await shot(page, 'employee-dialog-resign');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(notice).toHaveText('员工「林晓」已更新');
  await expect(archiveRow(page, 'A002')).toHaveCount(0);
  await choose(page, archive, '状态筛选', '全部');
  await expect(archiveRow(page, 'A002')).toHaveAttribute('data-status', '离职');
  await expect(archiveRow(page, 'A002')).toHaveCSS('opacity', '0.5');
  await expect(archive.getByTestId('archive-total')).toContainText('在职 2 · 离职 1');
  await expect(archive.getByTestId('archive-salary-value')).toHaveText('¥9,700.00');
  await expect.poll(async () => (await serviceEmployees(service)).find((e) => e.code === 'A002')).toMatchObject({ status: '离职', leaveDate });
  await page.mouse.move(0, 0);
  await shot(page, 'archive');

  // An employee with a schedule cell cannot be deleted: the archive says so and keeps him.
  const held = await serviceEmployees(service);
  expect(held.map((e) => e.code).sort()).toEqual(['A001', 'A002', 'A003']);
  const zhou = held.find((e) => e.code === 'A001')!;
  expect(zhou).toMatchObject({ regularDate: todayText(), idCard: '', emergency: '', userId: null });
  await seedCell(service, zhou.id, todayText());
  await archiveRow(page, 'A001').getByRole('button', { name: '删除' }).click();
  const confirm = page.getByTestId('confirm-dialog');
  await expect(confirm).toContainText('删除员工「周小川」');
  await expect(confirm).toContainText('工号 A001 · 网管 · 诺维电竞');
  await expect(confirm).toContainText('若他有排班或工资单，系统会拒绝删除（请改为「离职」保留历史）。');
  await confirm.getByRole('button', { name: '删除', exact: true }).click();
  await expect(notice).toHaveText('「周小川」还有排班或工资单，不能删除。请改为「离职」以保留历史记录。');
  await expect(archiveRow(page, 'A001')).toBeVisible();
  expect((await staffOverrides(page)).deleted).toEqual([]);
  await page.reload();
  await openStaffTab(page);
  await expect(archiveRow(page, 'A001')).toBeVisible();

  // One without schedule cells or payslips goes.
  await archiveRow(page, 'A003').getByRole('button', { name: '删除' }).click();
  await page.getByTestId('confirm-dialog').getByRole('button', { name: '删除', exact: true }).click();
  await expect(notice).toHaveText('已删除「王建国」');
  await expect(archiveRow(page, 'A003')).toHaveCount(0);
  expect((await serviceEmployees(service)).map((e) => e.code).sort()).toEqual(['A001', 'A002']);
  expect(await staffOverrides(page)).toEqual({ added: [], updated: {}, deleted: [] });
});

test('a cashier sees only the archive and the schedule, with nothing to change', async ({ page, service }) => {
  await seedEmployees(service, [
    { id: 'e_e2e_1', code: 'A001', name: '周小川', phone: '13800138001', userId: 'u_someone' },
    { id: 'e_e2e_2', code: 'A002', name: '林晓', post: '收银员' },
  ]);
  await signInWithRole(page, service, 'cashier1', 'cashier');
  await openStaffTab(page);
  const view = page.getByTestId('staff-view');
  await expect(view.getByRole('tab')).toHaveText(['员工档案', '排班表']);
  const archive = page.getByTestId('staff-archive');
  await expect(archive.getByTestId('archive-count')).toHaveText('共 2 人');
  await expect(archive.getByRole('button', { name: '新增员工' })).toHaveCount(0);
  await expect(page.getByTestId('archive-table').getByRole('button')).toHaveCount(0);
  await expect(page.getByTestId('archive-table').getByRole('columnheader', { name: '操作' })).toHaveCount(0);
  await expect(archiveRow(page, 'A001')).toContainText('有账号');

  await view.getByRole('tab', { name: '排班表' }).click();
  const cell = page.locator(`tr[data-employee="e_e2e_1"] td[data-cell][data-date="${todayText()}"]`);
  await cell.click();
  await expect(page.getByTestId('shift-menu')).toHaveCount(0);
});

test('an edit made while the data service is down reaches it after a restart', async ({ page, service }) => {
  await seedEmployees(service, [{ id: 'e_e2e_1', code: 'A001', name: '周小川', baseSalary: 4000, phone: '13800138001' }]);
  await signInWithRole(page, service, 'manager1', 'manager');
  await openStaffTab(page);
  await expect(archiveRow(page, 'A001')).toBeVisible();

  await service.stop();
  await archiveRow(page, 'A001').getByRole('button', { name: '编辑' }).click();
  const dialog = page.getByTestId('employee-dialog');
  await dialog.getByLabel('基本工资（元）').fill('4800');
  await dialog.getByLabel('手机号').fill('13800138999');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(page.getByTestId('archive-notice')).toHaveText('员工「周小川」已更新');
  await expect(archiveRow(page, 'A001')).toContainText('13800138999');
  await expect.poll(async () => (await staffOverrides(page)).updated).toMatchObject({ e_e2e_1: { baseSalary: 4800, phone: '13800138999' } });

  await service.start();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await openStaffTab(page);
  await expect(archiveRow(page, 'A001')).toContainText('¥4,800.00');
  await expect.poll(async () => (await serviceEmployees(service)).find((e) => e.id === 'e_e2e_1')).toMatchObject({ baseSalary: 4800, phone: '13800138999' });
  await expect.poll(() => staffOverrides(page)).toEqual({ added: [], updated: {}, deleted: [] });
});
