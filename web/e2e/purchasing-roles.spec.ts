// Who may do what on the purchasing screen, against the real data service: an accountant settles
// and undoes but writes no orders; a cashier sees the lists and figures and no action, and a write
// with the cashier's token straight to the data service is refused and changes nothing.

import { expect, test } from './shell-support';
import {
  ACCOUNTANT,
  CASHIER,
  cardValue,
  confirmWith,
  expensesOf,
  openOrder,
  openPurchaseTab,
  preparePurchasing,
  seedOrders,
  serviceOrders,
  signInOnClock,
  stockedOrder,
} from './purchasing-support';
import { tokenOf } from './finance-support';

const SUPPLIER = { id: 'sup_lh', name: '绿禾零食', contact: '吴姐', phone: '13600002222', settlement: '月结15天', note: '' };
const ORDER_ID = 'po_role_1';
const ORDER = stockedOrder(ORDER_ID, 'PO-20261009-01', SUPPLIER.id, [
  ['薯片', 10, 4.5],
  ['瓜子', 5, 12.8],
]);

test('an accountant settles and undoes; a cashier only looks, and the data service refuses its writes', async ({ page, browser, service }) => {
  test.setTimeout(180_000);
  const owner = await preparePurchasing(service, [ACCOUNTANT, CASHIER]);
  await seedOrders(service, owner, [SUPPLIER], [ORDER]);

  // ---- the accountant ---------------------------------------------------------------------------------
  await signInOnClock(page, service, ACCOUNTANT);
  await openPurchaseTab(page, '进货单');
  await expect(page.getByTestId('order-list')).toBeVisible();
  await expect(page.getByRole('button', { name: '新建进货单' })).toHaveCount(0);
  const order = await openOrder(page, 'PO-20261009-01');
  await expect(order).toContainText('¥109.00');
  await expect(order.getByRole('button', { name: '取消入库', exact: true })).toBeVisible();
  await order.getByRole('button', { name: '结账', exact: true }).click();
  const settle = page.getByTestId('settle-dialog');
  await settle.getByRole('radio', { name: '招商银行' }).check();
  await settle.getByRole('button', { name: '确认付款' }).click();
  await expect(order.getByTestId('settled-note')).toContainText(`已结账并记账`);
  await expect(order.getByTestId('settled-note')).toContainText(ACCOUNTANT.name);
  await expect.poll(() => expensesOf(service, owner, 'PO-20261009-01'), { timeout: 15_000 }).toEqual([
    expect.objectContaining({ amount: 109, note: 'PO-20261009-01 · 绿禾零食', account: 'acc_cmb' }),
  ]);
  await expect.poll(async () => (await serviceOrders(service, owner)).find((o) => o.id === ORDER_ID)?.settleStatus, { timeout: 15_000 }).toBe('已结账');
  await order.getByRole('button', { name: '撤销结账', exact: true }).click();
  await confirmWith(page, '撤销结账');
  await expect(order.getByRole('button', { name: '结账', exact: true })).toBeVisible();
  await expect.poll(() => expensesOf(service, owner, 'PO-20261009-01'), { timeout: 15_000 }).toEqual([]);
  await expect.poll(async () => (await serviceOrders(service, owner)).find((o) => o.id === ORDER_ID)?.settleStatus, { timeout: 15_000 }).toBe('未结账');
  await openPurchaseTab(page, '供应商');
  await expect(page.getByRole('button', { name: '新增供应商' })).toHaveCount(0);

  // ---- the cashier -----------------------------------------------------------------------------------
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
  const cashier = await context.newPage();
  await cashier.addInitScript((apiBase) => {
    if (!localStorage.getItem('norvale.api.base')) localStorage.setItem('norvale.api.base', apiBase);
  }, `${service.origin}/api`);
  await signInOnClock(cashier, service, CASHIER);
  await openPurchaseTab(cashier, '进货单');
  await expect(cashier.getByTestId('order-count')).toContainText('张');
  expect(await cardValue(cashier, 'card-payable')).toBeGreaterThanOrEqual(109);
  await expect(cashier.getByRole('button', { name: '新建进货单' })).toHaveCount(0);
  const seen = await openOrder(cashier, 'PO-20261009-01');
  await expect(seen).toContainText('未结账 —— 结账时才产生财务支出');
  for (const name of ['结账', '取消入库', '编辑', '删除', '确认入库', '撤销结账']) await expect(seen.getByRole('button', { name, exact: true })).toHaveCount(0);
  await openPurchaseTab(cashier, '供应商');
  await expect(cashier.getByTestId('supplier-card').filter({ hasText: '绿禾零食' })).toContainText('1 张单据');
  await expect(cashier.getByRole('button', { name: '新增供应商' })).toHaveCount(0);
  await expect(cashier.getByRole('button', { name: '编辑' })).toHaveCount(0);
  await openPurchaseTab(cashier, '进货统计');
  await expect(cashier.getByTestId('supplier-ranking')).toContainText('绿禾零食');

  const token = await tokenOf(service, CASHIER.username, CASHIER.password);
  const before = (await serviceOrders(service, owner)).find((o) => o.id === ORDER_ID);
  const forged = { ...ORDER, settleStatus: '已结账', settledBy: CASHIER.name, settleAccountId: 'company', financeRecordId: 'fin_forged' };
  const post = await service.api('POST', '/purchases', token, forged);
  expect(post.ok, JSON.stringify(post)).toBe(false);
  const sync = await service.api('POST', '/sync/purchase', token, { purchases: [forged], suppliers: [], deletedPurchases: [], deletedSuppliers: [] });
  expect((sync.refused as string[] | undefined) ?? [], JSON.stringify(sync)).toContain(ORDER_ID);
  const removal = await service.api('DELETE', `/purchases/${ORDER_ID}`, token);
  expect(removal.ok, JSON.stringify(removal)).toBe(false);
  const supplier = await service.api('POST', '/suppliers', token, { id: 'sup_cashier', name: '收银员的供应商', settlement: '现结' });
  expect(supplier.ok, JSON.stringify(supplier)).toBe(false);
  expect((await serviceOrders(service, owner)).find((o) => o.id === ORDER_ID)).toEqual(before);
  await context.close();
});

