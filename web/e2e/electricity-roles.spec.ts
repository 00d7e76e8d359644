// Who does what on the electricity screen, against the real data service: a cashier takes a
// reading and deletes it, and is offered no top-up, revocation or meter control; an accountant
// tops up, revokes, and is offered no reading.

import { expect, test } from './shell-support';
import { ACCOUNTANT, billRow, CASHIER, confirmWith, electricityExpenses, openElectricTab, prepareElectricity, serviceBills, signInOnClock, takeReading, topUp } from './electricity-support';

test('a cashier reads and deletes a reading; an accountant tops up and revokes', async ({ page, browser, service }) => {
  test.setTimeout(240_000);
  const owner = await prepareElectricity(service, [CASHIER, ACCOUNTANT]);

  // ---- the cashier ---------------------------------------------------------------------------------------
  await signInOnClock(page, service, CASHIER);
  const view = await openElectricTab(page, '电费单');
  const actions = view.getByTestId('electric-actions');
  await expect(actions.getByRole('button', { name: '充值', exact: true })).toHaveCount(0);
  await takeReading(page, 500);
  await expect(billRow(page, 'EL-20261010-01')).toHaveAttribute('data-status', '欠费');
  await expect.poll(async () => (await serviceBills(service, owner)).map((b) => b.code), { timeout: 15_000 }).toEqual(['EL-20261010-01']);

  const meters = await openElectricTab(page, '电表设置');
  await expect(meters.getByRole('button', { name: '新增电表' })).toHaveCount(0);
  await expect(meters.getByRole('button', { name: '编辑电表' })).toHaveCount(0);
  await expect(meters.getByRole('button', { name: '删除电表' })).toHaveCount(0);

  const readings = await openElectricTab(page, '抄表记录');
  const latest = readings.locator('[data-testid="reading-row"][data-date="2026-10-10"]');
  await latest.getByRole('button', { name: '删除' }).click();
  await confirmWith(page, '删除', '删除 一楼大厅 2026-10-10 的抄表记录？');
  await expect(latest).toHaveCount(0);
  await expect(readings.locator('[data-testid="reading-row"][data-date="2026-10-01"]').getByRole('button', { name: '删除' })).toBeEnabled();
  await expect.poll(async () => (await serviceBills(service, owner)).length, { timeout: 15_000 }).toBe(0);

  // ---- the accountant, in a browser of its own --------------------------------------------------------
  const context = await browser.newContext();
  await context.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${service.origin}/api`);
  const other = await context.newPage();
  await signInOnClock(other, service, ACCOUNTANT);
  const second = await openElectricTab(other, '电费单');
  await expect(second.getByTestId('electric-actions').getByRole('button', { name: '抄表', exact: true })).toHaveCount(0);
  await expect(second.getByTestId('electric-actions')).not.toContainText('今日已抄表');
  await topUp(other, 300);
  await expect.poll(() => electricityExpenses(service, owner), { timeout: 15_000 }).toHaveLength(1);
  const ledger = await openElectricTab(other, '电表设置');
  await expect(ledger.getByRole('button', { name: '新增电表' })).toHaveCount(0);
  await ledger.locator('[data-testid="balance-entry"][data-kind="充值"]').getByRole('button', { name: '撤销' }).click();
  await expect(ledger.locator('[data-testid="balance-entry"][data-kind="充值"]')).toHaveAttribute('data-revoked', 'true');
  await expect.poll(() => electricityExpenses(service, owner), { timeout: 15_000 }).toEqual([]);
  await context.close();
});
