// The worked example of prepaid electricity, played by a manager against the real data service:
// ratio 8, 0.66 yuan per kWh, last read at 400. Reading 500 owes 528; a top-up of 800 books one
// "固定运营 · 电费" expense and pays it; 550 is deducted in full and 600 takes the last 8; revoking
// the top-up deletes its expense and gives 528, 264 and 8 back. After a reload nothing returns
// and the revoked top-up cannot be revoked again.

import { expect, test } from './shell-support';
import {
  billRow,
  billStates,
  cardValue,
  ELECTRIC_NOW,
  electricityExpenses,
  MANAGER,
  METER,
  openElectricTab,
  prepareElectricity,
  serviceBalance,
  serviceBills,
  shot,
  signInOnClock,
  takeReading,
} from './electricity-support';

const day = (n: number) => new Date(ELECTRIC_NOW.getTime() + n * 24 * 3600_000);

test('the worked example: reading, top-up, two readings and the revocation, kept after a reload', async ({ page, service }) => {
  test.setTimeout(240_000);
  const owner = await prepareElectricity(service, [MANAGER]);
  await signInOnClock(page, service, MANAGER);
  const view = await openElectricTab(page, '电费单');
  await expect(view).toContainText('还没有电费单，先去抄表');

  // ---- reading 500: 800 kWh, 528.00 owed --------------------------------------------------------------
  await takeReading(page, 500);
  await expect(billRow(page, 'EL-20261010-01')).toHaveAttribute('data-status', '欠费');
  expect(await cardValue(page, 'card-owed')).toBe(528);
  expect(await cardValue(page, 'card-balance')).toBe(0);
  await expect(view.getByTestId('electric-actions')).toContainText('今日已抄表');

  // ---- top-up 800: the expense, the bill paid, 272 left ------------------------------------------------
  await view.getByTestId('electric-actions').getByRole('button', { name: '充值', exact: true }).click();
  const dialog = page.getByTestId('topup-dialog');
  await dialog.getByLabel('充值金额').fill('800');
  await dialog.getByRole('radio', { name: '招商银行' }).check();
  await expect(dialog.getByTestId('topup-preview')).toContainText('先补欠费¥528.00');
  await expect(dialog.getByTestId('topup-preview')).toContainText('欠费全部结清（1 笔）');
  await expect(dialog.getByTestId('topup-preview')).toContainText('充值后余额¥272.00');
  await shot(page, 'topup-dialog');
  await dialog.getByRole('button', { name: '确认充值' }).click();
  await expect(dialog).toBeHidden({ timeout: 15_000 });
  await expect(billRow(page, 'EL-20261010-01')).toHaveAttribute('data-status', '已抵扣');
  await expect.poll(() => cardValue(page, 'card-balance')).toBe(272);
  await expect.poll(() => electricityExpenses(service, owner), { timeout: 15_000 }).toEqual([
    expect.objectContaining({ amount: 800, note: `${METER.name} 电费充值`, account: 'acc_cmb' }),
  ]);

  // ---- the next day 550 (264 deducted, 8 left), the day after 600 (8 deducted, 256 owed) --------------
  await page.clock.setFixedTime(day(1));
  await view.getByRole('tab', { name: '抄表记录' }).click();
  await view.getByRole('tab', { name: '电费单' }).click();
  await takeReading(page, 550);
  await expect(billRow(page, 'EL-20261011-01')).toHaveAttribute('data-status', '已抵扣');
  await expect.poll(() => cardValue(page, 'card-balance')).toBe(8);

  await page.clock.setFixedTime(day(2));
  await view.getByRole('tab', { name: '抄表记录' }).click();
  await view.getByRole('tab', { name: '电费单' }).click();
  await view.getByTestId('electric-actions').getByRole('button', { name: '抄表', exact: true }).click();
  const reading = page.getByTestId('reading-dialog');
  await expect(reading.getByTestId('reading-previous')).toHaveText('550（2026-10-11）');
  await reading.getByLabel('本期读数（表盘数字）').fill('600');
  await expect(reading.getByTestId('reading-preview')).toContainText('(600 − 550) × 8 = 400 度');
  await expect(reading.getByTestId('reading-preview')).toContainText('¥264.00');
  await shot(page, 'reading-dialog');
  await reading.getByRole('button', { name: '确认抄表' }).click();
  await expect(reading).toBeHidden();
  await expect(billRow(page, 'EL-20261012-01')).toHaveAttribute('data-status', '欠费');
  expect(await billStates(page)).toEqual({
    'EL-20261012-01': '欠费 已扣 ¥8.00 · 欠 ¥256.00',
    'EL-20261011-01': '已抵扣 余额已扣清',
    'EL-20261010-01': '已抵扣 余额已扣清',
  });
  expect(await cardValue(page, 'card-balance')).toBe(0);
  await billRow(page, 'EL-20261010-01').getByRole('button', { name: '明细' }).click();
  await expect(billRow(page, 'EL-20261010-01').getByTestId('bill-verdict')).toHaveText('余额已扣清 · 2026-10-10');
  await shot(page, 'bills-open');

  // ---- revoking the top-up ---------------------------------------------------------------------------
  const meters = await openElectricTab(page, '电表设置');
  const topUpRow = meters.locator('[data-testid="balance-entry"][data-kind="充值"]');
  await expect(topUpRow).toHaveCount(1);
  await topUpRow.getByRole('button', { name: '撤销' }).click();
  await expect(topUpRow).toHaveAttribute('data-revoked', 'true');
  await expect(topUpRow).toContainText('已撤销');
  await expect(topUpRow.getByRole('button', { name: '撤销' })).toHaveCount(0);
  await expect(meters.getByTestId('meter-balance')).toHaveText('¥0.00');
  await topUpRow.scrollIntoViewIfNeeded();
  await shot(page, 'meters-ledger');
  await expect.poll(() => electricityExpenses(service, owner), { timeout: 15_000 }).toEqual([]);
  const owing = { 'EL-20261010-01': '欠费 欠费 ¥528.00', 'EL-20261011-01': '欠费 欠费 ¥264.00', 'EL-20261012-01': '欠费 欠费 ¥264.00' };
  await openElectricTab(page, '电费单');
  expect(await billStates(page)).toEqual(owing);
  const stats = await openElectricTab(page, '用电统计');
  await expect(stats.getByTestId('meter-summary')).toContainText('100.0%');
  await shot(page, 'stats');
  await openElectricTab(page, '电费单');

  // ---- the data service holds the same; a reload brings nothing back ----------------------------------
  await expect.poll(async () => (await serviceBills(service, owner)).map((b) => [b.code, b.deducted, b.status]).sort(), { timeout: 15_000 }).toEqual([
    ['EL-20261010-01', 0, '欠费'],
    ['EL-20261011-01', 0, '欠费'],
    ['EL-20261012-01', 0, '欠费'],
  ]);
  await expect.poll(() => serviceBalance(service, owner, METER.id), { timeout: 15_000 }).toBe(0);
  await page.reload();
  await openElectricTab(page, '电费单');
  await expect.poll(() => billStates(page)).toEqual(owing);
  expect(await cardValue(page, 'card-balance')).toBe(0);
  const after = await openElectricTab(page, '电表设置');
  await expect(after.locator('[data-testid="balance-entry"][data-kind="充值"]')).toHaveAttribute('data-revoked', 'true');
  await expect(after.getByRole('button', { name: '撤销' })).toHaveCount(0);
  expect(await electricityExpenses(service, owner)).toEqual([]);
});
