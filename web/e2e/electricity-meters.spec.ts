// Meters on the electricity screen, against the real data service: added (also while the data
// service is down, and still there after a reload), edited (the next reading bills with the new
// ratio and price), switched off and on, and deleted only without history.

import { expect, test } from './shell-support';
import {
  addMeterThroughDialog,
  billRow,
  MANAGER,
  meterCard,
  METER,
  openElectricTab,
  prepareElectricity,
  serviceBills,
  serviceMeters,
  signInOnClock,
  takeReading,
} from './electricity-support';

test('meters: added online and offline, edited, switched off and on, deleted only without history', async ({ page, service }) => {
  test.setTimeout(240_000);
  const owner = await prepareElectricity(service, [MANAGER]);
  await signInOnClock(page, service, MANAGER);
  const view = await openElectricTab(page, '电表设置');

  // ---- adding: the checks, then online and with the data service down -------------------------------
  await view.getByRole('button', { name: '新增电表' }).click();
  const dialog = page.getByTestId('meter-dialog');
  await expect(dialog.getByLabel('互感器倍率')).toHaveValue('1');
  await expect(dialog.getByLabel('单价（元/度）')).toHaveValue('0.72');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog.getByTestId('error-box')).toHaveText('请填写电表名称');
  await dialog.getByLabel('电表名称').fill('二楼包间');
  await dialog.getByLabel('互感器倍率').fill('0');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog.getByTestId('error-box')).toHaveText('倍率必须大于 0');
  await dialog.getByRole('button', { name: '取消' }).click();
  await addMeterThroughDialog(page, '二楼包间', { location: '二楼走廊', serial: '3300998877' });
  await expect(meterCard(page, '二楼包间')).toContainText('×1');
  await expect(meterCard(page, '二楼包间')).toContainText('0.72 元/度');
  await expect.poll(async () => (await serviceMeters(service, owner)).map((m) => m.name).sort(), { timeout: 15_000 }).toEqual(['一楼大厅', '二楼包间']);

  await service.stop();
  await addMeterThroughDialog(page, '备用表');
  await expect(meterCard(page, '备用表')).toBeVisible();
  await service.start();
  await page.reload();
  await openElectricTab(page, '电表设置');
  await expect(meterCard(page, '备用表')).toBeVisible();
  await expect.poll(async () => (await serviceMeters(service, owner)).map((m) => m.name).sort(), { timeout: 20_000 }).toEqual(['一楼大厅', '二楼包间', '备用表'].sort());

  // ---- editing: the next reading uses the new ratio and price ----------------------------------------
  await meterCard(page, METER.name).getByRole('button', { name: '编辑电表' }).click();
  await dialog.getByLabel('互感器倍率').fill('10');
  await dialog.getByLabel('单价（元/度）').fill('0.8');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(dialog).toBeHidden();
  await expect(meterCard(page, METER.name)).toContainText('×10');
  await expect(meterCard(page, METER.name)).toContainText('0.8 元/度');
  await takeReading(page, 500, undefined, METER.name);
  await openElectricTab(page, '电费单');
  await expect(billRow(page, 'EL-20261010-01')).toContainText('倍率 ×10');
  await expect(billRow(page, 'EL-20261010-01')).toContainText('1000 度');
  await expect(billRow(page, 'EL-20261010-01').getByTestId('bill-amount')).toHaveText('¥800.00');
  await expect.poll(async () => (await serviceBills(service, owner)).map((b) => b.amount), { timeout: 15_000 }).toEqual([800]);

  // ---- switching off and on -----------------------------------------------------------------------------
  await openElectricTab(page, '电表设置');
  await meterCard(page, '二楼包间').getByRole('button', { name: '停用电表' }).click();
  await expect(view.getByTestId('success-box')).toHaveText('已停用「二楼包间」');
  await expect(meterCard(page, '二楼包间')).toContainText('已停用');
  await expect.poll(async () => (await serviceMeters(service, owner)).find((m) => m.name === '二楼包间')?.active, { timeout: 15_000 }).toBe(false);
  await meterCard(page, '二楼包间').getByRole('button', { name: '启用电表' }).click();
  await expect(view.getByTestId('success-box')).toHaveText('已启用「二楼包间」');
  await expect(meterCard(page, '二楼包间')).not.toContainText('已停用');

  // ---- deleting: refused with history, allowed without ------------------------------------------------
  await meterCard(page, METER.name).getByRole('button', { name: '删除电表' }).click();
  await expect(view.getByTestId('error-box')).toHaveText('「一楼大厅」下有 2 期抄表记录和 1 张电费单，不能删除；如不再使用请改为停用');
  await expect(page.getByTestId('confirm-dialog')).toHaveCount(0);
  await meterCard(page, '备用表').getByRole('button', { name: '删除电表' }).click();
  const confirm = page.getByTestId('confirm-dialog');
  await expect(confirm).toContainText('确定删除「备用表」吗？该电表没有抄表记录、没有电费单、没有余额流水，删除后不可恢复。');
  await confirm.getByRole('button', { name: '确认删除' }).click();
  await expect(view.getByTestId('success-box')).toHaveText('已删除电表「备用表」');
  await expect(meterCard(page, '备用表')).toHaveCount(0);
  await expect.poll(async () => (await serviceMeters(service, owner)).map((m) => m.name).sort(), { timeout: 15_000 }).toEqual(['一楼大厅', '二楼包间']);
});
