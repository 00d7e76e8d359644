// Purchasing while the data service is down: an order is written, a stocked-in order settled and a
// receivable added; after the data service is back and the manager signs in again, the settled
// order still reads settled (and offers no second settlement), and the data service ends up with
// the order, the receivable and exactly one expense for the settlement.

import { expect, signInAs, test } from './shell-support';
import { openFinanceTab } from './finance-support';
import {
  expensesOf,
  MANAGER,
  openOrder,
  openPurchaseTab,
  orderCard,
  PURCHASE_DAY,
  preparePurchasing,
  seedOrders,
  serviceOrders,
  shot,
  signInOnClock,
  stockedOrder,
} from './purchasing-support';
import { choose } from './views-support';

const SUPPLIER = { id: 'sup_hy', name: '恒源冷饮', contact: '', phone: '', settlement: '现结', note: '' };
const STOCKED = stockedOrder('po_off_1', 'PO-20261009-01', SUPPLIER.id, [['冰红茶', 12, 2.35]]);
const NEW_CODE = `PO-${PURCHASE_DAY}-01`;

test('offline: an order, a settlement and a receivable reach the data service once, and the settlement stays', async ({ page, service }) => {
  test.setTimeout(240_000);
  const owner = await preparePurchasing(service, [MANAGER]);
  await seedOrders(service, owner, [SUPPLIER], [STOCKED]);
  await signInOnClock(page, service, MANAGER);
  await openPurchaseTab(page, '进货单');
  await expect(orderCard(page, 'PO-20261009-01')).toBeVisible();

  // ---- the data service stops ------------------------------------------------------------------------
  await service.stop();
  await page.getByRole('button', { name: '新建进货单' }).click();
  const dialog = page.getByTestId('order-dialog');
  await choose(page, dialog, '供应商', '恒源冷饮');
  const line = dialog.getByTestId('order-line').first();
  await line.getByLabel('商品名称').fill('冰红茶');
  await line.getByLabel('数量').fill('6');
  await line.getByLabel('单价').fill('2.5');
  await expect(dialog.getByTestId('order-total')).toHaveText('¥15.00');
  await dialog.getByRole('button', { name: '保存为草稿' }).click();
  await expect(orderCard(page, NEW_CODE)).toBeVisible();

  const order = await openOrder(page, 'PO-20261009-01');
  await order.getByRole('button', { name: '结账', exact: true }).click();
  await page.getByTestId('settle-dialog').getByRole('button', { name: '确认付款' }).click();
  await expect(order.getByTestId('settled-note')).toContainText('已结账并记账');

  await openFinanceTab(page, '应收应付');
  await page.getByRole('button', { name: '新增往来账单' }).click();
  const form = page.getByTestId('receivable-form');
  await form.getByLabel('往来单位').fill('美团');
  await form.getByLabel('单据号').fill('AR-OFF-001');
  await form.getByLabel('金额（元）').fill('88.80');
  await form.getByRole('button', { name: '创建', exact: true }).click();
  await expect(form).toBeHidden();
  await expect(page.getByTestId('settlement-card')).toContainText('AR-OFF-001');

  // ---- back, and a new sign-in --------------------------------------------------------------------------
  await service.start();
  await page.reload();
  const login = page.getByTestId('login-page');
  const shell = page.getByTestId('main-shell');
  await expect(login.or(shell)).toBeVisible();
  if (await login.isVisible()) {
    await signInAs(page, MANAGER.username, MANAGER.password);
    await expect(shell).toBeVisible();
  }
  await openPurchaseTab(page, '进货单');
  const settled = await openOrder(page, 'PO-20261009-01');
  await expect(settled).toContainText('已结账');
  await expect(settled.getByTestId('settled-note')).toContainText('已结账并记账');
  await expect(settled.getByRole('button', { name: '结账', exact: true })).toHaveCount(0);
  await shot(page, 'offline-settled');

  // ---- after a reload the data service holds everything once -------------------------------------------
  await page.reload();
  await expect(shell).toBeVisible();
  await expect
    .poll(async () => {
      const orders = await serviceOrders(service, owner);
      return {
        created: orders.some((o) => o.code === NEW_CODE && o.total === 15),
        settled: orders.find((o) => o.id === 'po_off_1')?.settleStatus,
      };
    }, { timeout: 20_000 })
    .toEqual({ created: true, settled: '已结账' });
  await expect.poll(() => expensesOf(service, owner, 'PO-20261009-01'), { timeout: 20_000 }).toEqual([expect.objectContaining({ amount: 28.2, note: 'PO-20261009-01 · 恒源冷饮' })]);
  await expect
    .poll(async () => {
      const response = await fetch(`${service.origin}/api/receivables`, { headers: { Authorization: `Bearer ${owner}` } });
      const list = (await response.json()) as Array<{ bill: string; amount: number }>;
      return list.filter((r) => r.bill === 'AR-OFF-001').map((r) => r.amount);
    }, { timeout: 20_000 })
    .toEqual([88.8]);
  await openPurchaseTab(page, '进货单');
  const again = await openOrder(page, 'PO-20261009-01');
  await expect(again.getByRole('button', { name: '结账', exact: true })).toHaveCount(0);
  await expect(again.getByTestId('settled-note')).toBeVisible();
});
