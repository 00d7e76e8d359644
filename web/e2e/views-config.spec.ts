import { expect, screenshot, signInAsOwner, test } from './shell-support';
import { openSecondary, ownerToken } from './views-support';

// Long journeys on a machine that may be busy with other work.
test.describe.configure({ timeout: 120_000 });

test('configuration items are added, edited, disabled, enabled and deleted; a refused delete shows why', async ({ page, service }) => {
  await signInAsOwner(page, service);
  await openSecondary(page, '门店配置');
  // A fresh data service holds no configuration until the start-up run imports the defaults.
  await expect(page.getByTestId('config-empty')).toContainText('scripts/run');

  const token = await ownerToken(service);
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  // An expense item whose category is gone.
  expect((await service.api('POST', '/app-config', token, { type: 'expense_item', name: '旧押金', parentId: 'cfg_gone' })).ok).toBe(true);
  await openSecondary(page, '门店配置');
  const view = page.getByTestId('config-view');
  await expect(view.getByRole('tab', { name: /门店/ }).first()).toHaveAttribute('aria-selected', 'true');
  await expect(page.getByTestId('config-panel-store')).toContainText('诺维电竞');
  await expect(page.getByTestId('config-empty')).toHaveCount(0);
  const flash = page.getByTestId('config-flash');

  // Add, edit, disable, enable and delete an income item.
  await view.getByRole('tab', { name: /收入类目/ }).click();
  const income = page.getByTestId('config-panel-income_item');
  await income.getByRole('button', { name: '新增收入类目' }).click();
  const dialog = page.getByTestId('config-item-dialog');
  await expect(dialog).toContainText('保存后写入数据库，刷新不丢失');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('请填写名称');
  await dialog.getByPlaceholder('如：网费收入').fill('夜宵收入');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(flash).toHaveText('已新增「夜宵收入」');
  const row = (name: string) => page.locator(`[data-config-item="${name}"]`);
  await row('夜宵收入').getByRole('button', { name: '编辑' }).click();
  await dialog.getByPlaceholder('如：网费收入').fill('夜宵外卖');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(flash).toHaveText('已保存');
  await expect(row('夜宵外卖')).toBeVisible();
  await row('夜宵外卖').getByRole('button', { name: '停用' }).click();
  await expect(flash).toHaveText('已停用「夜宵外卖」');
  await expect(row('夜宵外卖')).toContainText('已停用');
  await row('夜宵外卖').getByRole('button', { name: '启用' }).click();
  await expect(flash).toHaveText('已启用「夜宵外卖」');
  await row('夜宵外卖').getByRole('button', { name: '删除' }).click();
  const confirmDelete = page.getByTestId('config-delete-dialog');
  await expect(confirmDelete).toContainText('删除收入类目');
  await expect(confirmDelete).toContainText('若该配置已被业务数据引用，系统会拒绝删除并提示改为停用。');
  await confirmDelete.getByRole('button', { name: '确认删除' }).click();
  await expect(flash).toHaveText('已删除「夜宵外卖」');
  await expect(row('夜宵外卖')).toHaveCount(0);

  // A category that still has items may not be deleted: the data service says so, in red.
  await view.getByRole('tab', { name: /支出大类/ }).click();
  await row('固定运营').getByRole('button', { name: '删除' }).click();
  await confirmDelete.getByRole('button', { name: '确认删除' }).click();
  await expect(flash).toHaveText('「固定运营」仍被业务记录使用，不能删除；如不再使用请停用');
  await expect(flash.locator('[data-ok="false"]')).toHaveCount(1);
  await expect(row('固定运营')).toBeVisible();

  // Expense items hang under their categories; the orphan comes last.
  await view.getByRole('tab', { name: /支出子项/ }).click();
  const items = page.getByTestId('config-panel-expense_item');
  await expect(items.locator('[data-expense-group="固定运营"]')).toContainText('3 项');
  await expect(items.locator('[data-expense-group]').last()).toHaveAttribute('data-expense-group', '未归类子项');
  await expect(items.locator('[data-expense-group="未归类子项"]')).toContainText('旧押金');

  // Shifts: the checks of the form, a new shift, and an edit that keeps the code and "24:00".
  await view.getByRole('tab', { name: /班次/ }).click();
  const shifts = page.getByTestId('config-panel-shift');
  await expect(row('中班')).toContainText('16:00-24:00');
  await shifts.getByRole('button', { name: '新增班次' }).click();
  await dialog.getByPlaceholder('如：夜班').fill('夜班');
  await dialog.getByPlaceholder('如：morning').fill('late');
  await dialog.getByLabel('开始时间').fill('22:00');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('请填写班次开始与结束时间');
  await dialog.getByLabel('结束时间').fill('06:00');
  await dialog.getByLabel('工时（小时）').fill('-1');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('工时必须是 ≥0 的数字');
  await dialog.getByLabel('工时（小时）').fill('7.5');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(flash).toHaveText('已新增「夜班」');
  await expect(row('夜班')).toContainText('22:00-06:00');
  await expect(row('夜班')).toContainText('7.5h');

  await row('中班').getByRole('button', { name: '编辑' }).click();
  await expect(dialog.getByLabel('结束时间')).toHaveValue('00:00');
  await expect(dialog.getByPlaceholder('如：morning')).toBeDisabled();
  await expect(dialog.getByPlaceholder('如：morning')).toHaveValue('middle');
  await dialog.getByLabel('工时（小时）').fill('7');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(flash).toHaveText('已保存');
  const stored = (await service.api('GET', '/app-config', token)) as unknown as Array<Record<string, unknown>>;
  const middle = stored.find((item) => item.id === 'cfg_shift_middle');
  expect(middle).toMatchObject({ code: 'middle', extra: { startTime: '16:00', endTime: '24:00', hours: 7 } });
  await screenshot(page, 'views-config');
});
