// The purchasing screen against the real data service, on a fixed clock (10 October 2026): a
// manager adds a supplier, writes an order whose lines round half up to the fen, edits it,
// stocks it in, settles it from the bank account into the books, undoes the settlement, settles
// again and cancels, and deletes the cancelled order; order numbers continue above the highest
// in use after a deletion; goods bought before show their last unit price in the order dialog.

import { expect, test } from './shell-support';
import {
  cardValue,
  confirmWith,
  expensesOf,
  MANAGER,
  openOrder,
  openPurchaseTab,
  orderCard,
  PURCHASE_DAY,
  preparePurchasing,
  serviceOrders,
  shot,
  signInOnClock,
} from './purchasing-support';
import { choose } from './views-support';

const CODE = (n: number) => `PO-${PURCHASE_DAY}-${String(n).padStart(2, '0')}`;

test('a manager takes an order from draft to the books and back, and deletes it', async ({ page, service }) => {
  test.setTimeout(180_000);
  const owner = await preparePurchasing(service, [MANAGER]);
  await signInOnClock(page, service, MANAGER);

  // ---- a new supplier ------------------------------------------------------------------------------
  await openPurchaseTab(page, '供应商');
  await page.getByRole('button', { name: '新增供应商' }).click();
  const supplierDialog = page.getByTestId('supplier-dialog');
  await supplierDialog.getByRole('button', { name: '创建', exact: true }).click();
  await expect(supplierDialog).toContainText('请填写供应商名称');
  await supplierDialog.getByLabel('供应商名称').fill('  蓝海饮料  ');
  await supplierDialog.getByLabel('联系人').fill('陈经理');
  await supplierDialog.getByLabel('电话').fill('13700001111');
  await choose(page, supplierDialog, '结算方式', '月结30天');
  await supplierDialog.getByRole('button', { name: '创建', exact: true }).click();
  await expect(page.getByTestId('success-box')).toHaveText('已新增供应商「蓝海饮料」');
  const card = page.getByTestId('supplier-card').filter({ hasText: '蓝海饮料' });
  await expect(card).toContainText('陈经理 · 13700001111');
  await expect(card).toContainText('月结30天');
  await expect(card).toContainText('0 张单据');

  // ---- an order with live totals -----------------------------------------------------------------
  await openPurchaseTab(page, '进货单');
  await expect(page.getByTestId('order-list')).toBeVisible();
  const payableBefore = await cardValue(page, 'card-payable');
  await page.getByRole('button', { name: '新建进货单' }).click();
  const dialog = page.getByTestId('order-dialog');
  await expect(dialog).toContainText('新建进货单');
  await choose(page, dialog, '供应商', '蓝海饮料');
  const lines = dialog.getByTestId('order-line');
  const fill = async (i: number, name: string, qty: string, price: string) => {
    await lines.nth(i).getByLabel('商品名称').fill(name);
    await lines.nth(i).getByLabel('数量').fill(qty);
    await lines.nth(i).getByLabel('单价').fill(price);
  };
  await fill(0, '可乐', '1', '1.005');
  await dialog.getByRole('button', { name: '添加一行' }).click();
  await fill(1, '雪碧', '7', '0.145');
  await dialog.getByRole('button', { name: '添加一行' }).click();
  await fill(2, '矿泉水', '1', '8.325');
  await expect(dialog.getByTestId('line-subtotal')).toHaveText(['¥1.01', '¥1.02', '¥8.33']);
  await expect(dialog.getByTestId('order-total')).toHaveText('¥10.36');
  await shot(page, 'order-dialog');
  await dialog.getByRole('button', { name: '保存为草稿' }).click();
  await expect(dialog).toBeHidden();

  // ---- edit it ----------------------------------------------------------------------------------------
  let order = await openOrder(page, CODE(1));
  await expect(order).toContainText('草稿');
  await expect(order).toContainText('供应商：蓝海饮料');
  await expect(order).toContainText('3 项商品');
  await order.getByRole('button', { name: '编辑', exact: true }).click();
  await expect(dialog).toContainText(`编辑进货单 ${CODE(1)}`);
  await dialog.getByRole('button', { name: '添加一行' }).click();
  await dialog.getByLabel('备注（选填）').fill('冷柜补货');
  await dialog.getByRole('button', { name: '保存', exact: true }).click();
  await expect(dialog).toBeHidden();
  order = await openOrder(page, CODE(1));
  await expect(order).toContainText('备注：冷柜补货');
  await expect(order).toContainText('3 项商品');
  await expect(order.getByTestId('order-details').locator('tfoot')).toContainText('¥10.36');
  await expect.poll(async () => (await serviceOrders(service, owner)).find((o) => o.code === CODE(1))?.note, { timeout: 15_000 }).toBe('冷柜补货');

  // ---- stock-in: the payables rise -----------------------------------------------------------------
  await order.getByRole('button', { name: '确认入库', exact: true }).click();
  const stock = page.getByTestId('stock-dialog');
  await expect(stock).toContainText(`${CODE(1)} · 蓝海饮料 · 3 项`);
  await expect(stock).toContainText('入库只登记「货已到」，不产生财务支出。');
  await stock.getByRole('button', { name: '确认入库', exact: true }).click();
  await expect(stock).toBeHidden();
  await expect(order).toContainText('已入库');
  await expect(order).toContainText('未结账 —— 结账时才产生财务支出');
  await expect(order).toContainText(`入库人：${MANAGER.name}`);
  await expect.poll(() => cardValue(page, 'card-payable')).toBeCloseTo(payableBefore + 10.36, 2);
  await shot(page, 'order-open');

  // ---- settle from the bank account ------------------------------------------------------------------
  await order.getByRole('button', { name: '结账', exact: true }).click();
  const settle = page.getByTestId('settle-dialog');
  await expect(settle).toContainText('¥10.36');
  await expect(settle).toContainText('结账后在财务账目生成一笔「商品采购 · 商品进货」支出，付款日期为 2026-10-10。');
  await settle.getByRole('radio', { name: '招商银行' }).check();
  await shot(page, 'settle-dialog');
  await settle.getByRole('button', { name: '确认付款' }).click();
  await expect(settle).toBeHidden();
  await expect(order.getByTestId('settled-note')).toContainText('已结账并记账');
  await expect(order.getByTestId('settled-note')).toContainText(MANAGER.name);
  await expect.poll(() => cardValue(page, 'card-payable')).toBeCloseTo(payableBefore, 2);
  const note = `${CODE(1)} · 蓝海饮料 · 冷柜补货`;
  await expect.poll(() => expensesOf(service, owner, CODE(1)), { timeout: 15_000 }).toEqual([expect.objectContaining({ amount: 10.36, note, account: 'acc_cmb' })]);
  await expect.poll(async () => (await serviceOrders(service, owner)).find((o) => o.code === CODE(1))?.settleStatus, { timeout: 15_000 }).toBe('已结账');

  // ---- undo, settle again, cancel -------------------------------------------------------------------
  await order.getByRole('button', { name: '撤销结账', exact: true }).click();
  await confirmWith(page, '撤销结账', `「${CODE(1)}」将回到未结账状态，同时删除已生成的财务支出记录。`);
  await expect(order.getByRole('button', { name: '结账', exact: true })).toBeVisible();
  await expect.poll(() => expensesOf(service, owner, CODE(1)), { timeout: 15_000 }).toEqual([]);
  await order.getByRole('button', { name: '结账', exact: true }).click();
  await settle.getByRole('button', { name: '确认付款' }).click();
  await expect(order.getByTestId('settled-note')).toBeVisible();
  await expect.poll(() => expensesOf(service, owner, CODE(1)), { timeout: 15_000 }).toHaveLength(1);
  await order.getByRole('button', { name: '取消入库', exact: true }).click();
  await confirmWith(page, '取消单据', `「${CODE(1)}」已结账，取消后将同时删除对应的财务支出记录。`);
  await expect(order).toContainText('该单据已取消，不计入统计');
  await expect.poll(() => expensesOf(service, owner, CODE(1)), { timeout: 15_000 }).toEqual([]);
  await expect.poll(async () => (await serviceOrders(service, owner)).find((o) => o.code === CODE(1))?.status, { timeout: 15_000 }).toBe('已取消');

  // ---- delete the cancelled order ---------------------------------------------------------------------
  await order.getByRole('button', { name: '删除', exact: true }).click();
  await confirmWith(page, '删除', `确定删除「${CODE(1)}」吗？该操作不可撤销。`);
  await expect(orderCard(page, CODE(1))).toHaveCount(0);
  await expect.poll(async () => (await serviceOrders(service, owner)).some((o) => o.code === CODE(1)), { timeout: 15_000 }).toBe(false);

  // ---- two orders of one date, the first deleted: the next continues above ------------------------------
  const draft = async (name: string) => {
    await page.getByRole('button', { name: '新建进货单' }).click();
    await choose(page, dialog, '供应商', '蓝海饮料');
    await lines.nth(0).getByLabel('商品名称').fill(name);
    await lines.nth(0).getByLabel('单价').fill('3');
    await dialog.getByRole('button', { name: '保存为草稿' }).click();
    await expect(dialog).toBeHidden();
  };
  await draft('红牛');
  await draft('王老吉');
  await expect(orderCard(page, CODE(2))).toBeVisible();
  const first = await openOrder(page, CODE(1));
  await first.getByRole('button', { name: '删除', exact: true }).click();
  await confirmWith(page, '删除');
  await expect(orderCard(page, CODE(1))).toHaveCount(0);
  await draft('脉动');
  await expect(orderCard(page, CODE(3))).toContainText('供应商：蓝海饮料');
  await expect.poll(async () => (await serviceOrders(service, owner)).filter((o) => o.code.startsWith(`PO-${PURCHASE_DAY}`)).map((o) => o.code).sort(), { timeout: 15_000 }).toEqual([
    CODE(2),
    CODE(3),
  ]);

  // ---- price watch: goods bought before show their last price, amber when well above the recent ones ----
  await page.getByRole('button', { name: '新建进货单' }).click();
  await lines.nth(0).getByLabel('商品名称').fill('香烟');
  await lines.nth(0).getByLabel('数量').fill('2');
  await lines.nth(0).getByLabel('单价').fill('400');
  const watch = lines.nth(0).getByTestId('price-watch');
  await expect(watch).toContainText('上次进价');
  await expect(watch).toContainText('鑫盛达烟草批发');
  await expect(watch).toContainText('高于近三次均价 10% 以上');
  await expect(dialog.getByTestId('order-total')).toHaveText('¥800.00');
  await shot(page, 'price-watch');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();

  // ---- the other tabs --------------------------------------------------------------------------------
  await openPurchaseTab(page, '供应商');
  await expect(page.getByTestId('supplier-card').filter({ hasText: '蓝海饮料' })).toContainText('2 张单据');
  await shot(page, 'suppliers');
  await openPurchaseTab(page, '进货统计');
  await expect(page.getByTestId('supplier-ranking')).toContainText('蓝海饮料');
  await expect(page.getByTestId('item-ranking')).toContainText('香烟');
  await shot(page, 'stats');
});
