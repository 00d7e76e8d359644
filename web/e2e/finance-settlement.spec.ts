// The settlement tab of the finance view ("应收应付") against the real data service, on a fixed
// clock (10 April 2026 in Shanghai): an accountant adds receivables through the form and its
// refusals, reads the overdue days, searches and filters, receives one into the books and undoes
// it, is refused deleting a received bill and deletes it after undoing; a purchase payable leads
// to the purchasing screen.

import type { Page } from '@playwright/test';
import { pickDate, serviceRecords } from './finance-support';
import { billRow, openSettlement, prepareSettlement, serviceReceivables, settlementShot } from './settlement-support';
import { expect, test } from './shell-support';

test.use({ timezoneId: 'Asia/Shanghai' });

const tab = (page: Page) => page.getByTestId('finance-tab-settlement');
const form = (page: Page) => page.getByTestId('receivable-form');
const notice = (page: Page) => page.getByTestId('settlement-notice');
const count = (page: Page) => page.getByTestId('settlement-count');
const card = (page: Page, id: string) => page.getByTestId(id).getByTestId('stat-value');

async function create(page: Page) {
  await form(page).getByRole('button', { name: '创建', exact: true }).click();
}

test('an accountant adds, receives, undoes and deletes receivables, and opens a purchase payable', async ({ page, service }) => {
  test.setTimeout(150_000);
  const owner = await prepareSettlement(service);
  await openSettlement(page, service);

  // The seeded stocked-in order is a payable, overdue since 31 March.
  await expect(billRow(page, 'PO-20260301-01')).toBeVisible();
  await expect(billRow(page, 'PO-20260301-01').getByTestId('row-status')).toHaveText('逾期 10 天');
  await expect(billRow(page, 'PO-20260301-01').getByTestId('row-partner')).toHaveText('鑫盛烟草批发');

  // The form refuses a missing partner, a missing bill and an amount that rounds to 0.
  await tab(page).getByRole('button', { name: '新增往来账单', exact: true }).click();
  await expect(form(page)).toContainText('新增往来账单');
  await create(page);
  await expect(form(page).getByTestId('error-box')).toHaveText('请填写往来单位');
  await form(page).getByPlaceholder('如 美团').fill('  美团  ');
  await create(page);
  await expect(form(page).getByTestId('error-box')).toHaveText('请填写单据号');
  await form(page).getByPlaceholder('如 AR-2026-001').fill('AR-2026-001');
  await form(page).getByPlaceholder('0.00').fill('0.004');
  await create(page);
  await expect(form(page).getByTestId('error-box')).toHaveText('金额必须是大于 0 的数字');
  await settlementShot(page, 'form');
  await form(page).getByPlaceholder('0.00').fill('1280.505');
  await pickDate(page, form(page), '发生日期', '2026-03-01');
  await create(page);
  await expect(form(page)).toBeHidden();
  await expect(notice(page)).toHaveText('已新增往来账单「AR-2026-001」');

  // A second one, dated today on T+7.
  await tab(page).getByRole('button', { name: '新增往来账单', exact: true }).click();
  await form(page).getByPlaceholder('如 美团').fill('抖音');
  await form(page).getByPlaceholder('如 AR-2026-001').fill('AR-2026-002');
  await form(page).getByPlaceholder('0.00').fill('300');
  await form(page).getByRole('combobox', { name: '账期' }).click();
  await page.getByRole('option', { name: 'T+7', exact: true }).click();
  await form(page).getByRole('combobox', { name: '来源' }).click();
  await page.getByRole('option', { name: '会员挂账', exact: true }).click();
  await create(page);
  await expect(form(page)).toBeHidden();

  const first = billRow(page, 'AR-2026-001');
  const second = billRow(page, 'AR-2026-002');
  await expect(first.getByTestId('row-status')).toHaveText('逾期 10 天');
  await expect(first.getByTestId('row-partner')).toHaveText('美团');
  await expect(first.getByTestId('row-amount')).toHaveText('¥1,280.51');
  await expect(second.getByTestId('row-status')).toHaveText('未到期');
  await expect(card(page, 'card-receivable')).toHaveText('¥1,580.51');
  await expect(page.getByTestId('card-receivable').getByTestId('stat-caption')).toHaveText('2 笔待收');
  await expect.poll(async () => (await serviceReceivables(service, owner)).map((r) => [r.bill, r.amount]).sort()).toEqual([
    ['AR-2026-001', 1280.51],
    ['AR-2026-002', 300],
  ]);
  await settlementShot(page, 'tab');
  await page.getByTestId('partner-card').scrollIntoViewIfNeeded();
  await settlementShot(page, 'table');

  // Search, then the overdue filter, and the footer of what is shown.
  await tab(page).getByPlaceholder('搜索往来单位 / 单据号').fill('ar-2026');
  await expect(count(page)).toHaveText('共 2 笔');
  await expect(page.getByTestId('settlement-total')).toHaveText('¥1,580.51');
  await tab(page).getByRole('group', { name: '筛选' }).getByRole('button', { name: '逾期', exact: true }).click();
  await expect(count(page)).toHaveText('共 1 笔');
  await expect(page.getByTestId('settlement-row')).toHaveCount(1);
  await expect(page.getByTestId('settlement-total')).toHaveText('¥1,280.51');
  await expect(page.getByTestId('partner-row')).toHaveText(/美团1 笔 · 应收/);

  // Receiving into the bank account books today's income with its note.
  await first.getByRole('button', { name: '收款', exact: true }).click();
  const dialog = page.getByTestId('receive-dialog');
  await expect(dialog).toContainText('确认收款');
  await expect(page.getByTestId('receive-subject')).toHaveText('美团 · AR-2026-001');
  await expect(page.getByTestId('receive-amount')).toHaveText('+¥1,280.51');
  await expect(dialog).toContainText('收款后在财务账目生成一笔「网费收入」收入，日期为当天。');
  await dialog.getByRole('radio', { name: '招商银行' }).check();
  await settlementShot(page, 'receive-dialog');
  await dialog.getByRole('button', { name: '确认收款', exact: true }).click();
  await expect(dialog).toBeHidden();
  await expect(first.getByTestId('row-status')).toHaveText('已收款');
  await expect(first).toHaveAttribute('data-settled', 'true');
  await expect(page.getByTestId('card-receivable').getByTestId('stat-caption')).toHaveText('1 笔待收 · 已收 ¥1,280.51');
  await expect
    .poll(async () => (await serviceRecords(service, owner)).map((r) => ({ date: r.date, kind: r.kind, item: r.item, amount: r.amount, account: r.account, note: r.note })), {
      timeout: 15_000,
    })
    .toEqual([{ date: '2026-04-10', kind: 'income', item: '网费收入', amount: 1280.51, account: 'acc_cmb', note: '收款 · 美团 · AR-2026-001' }]);
  await expect.poll(async () => (await serviceReceivables(service, owner)).find((r) => r.bill === 'AR-2026-001')?.settled).toBe(true);

  // The finance overview reads the payables, the receipts and what is overdue.
  await page.getByRole('tab', { name: '财务概览', exact: true }).click();
  await expect(page.getByTestId('card-payables').getByTestId('stat-value')).toHaveText('¥860.40');
  await expect(page.getByTestId('card-payables').getByTestId('stat-caption')).toHaveText('1 笔待付 · 已收 ¥1,280.51');
  await expect(page.getByTestId('card-overdue').getByTestId('stat-value')).toHaveText('¥860.40');
  await expect(page.getByTestId('card-overdue').getByTestId('stat-caption')).toHaveText('1 笔超账期');
  await page.getByRole('tab', { name: '应收应付', exact: true }).click();
  // A received bill past its due date still passes the overdue filter.
  await tab(page).getByPlaceholder('搜索往来单位 / 单据号').fill('ar-2026');
  await tab(page).getByRole('group', { name: '筛选' }).getByRole('button', { name: '逾期', exact: true }).click();
  await expect(count(page)).toHaveText('共 1 笔');
  await expect(first.getByTestId('row-status')).toHaveText('已收款');

  // A received bill cannot be deleted, nor edited.
  await expect(first.getByRole('button', { name: '编辑', exact: true })).toBeDisabled();
  await first.getByRole('button', { name: '删除', exact: true }).click();
  await expect(notice(page)).toHaveText('该笔已收款，不能直接删除。请先「撤销收款」删除对应财务记录，再删除单据。');
  await expect(page.getByTestId('confirm-dialog')).toHaveCount(0);

  // Undoing the receipt takes the income out of the books again.
  await first.getByRole('button', { name: '撤销收款', exact: true }).click();
  await page.getByTestId('confirm-dialog').getByRole('button', { name: '撤销收款', exact: true }).click();
  await expect(first.getByTestId('row-status')).toHaveText('逾期 10 天');
  await expect.poll(async () => (await serviceRecords(service, owner)).length, { timeout: 15_000 }).toBe(0);
  await expect.poll(async () => (await serviceReceivables(service, owner)).find((r) => r.bill === 'AR-2026-001')?.settled).toBe(false);

  // Now it can be deleted.
  await first.getByRole('button', { name: '删除', exact: true }).click();
  const confirm = page.getByTestId('confirm-dialog');
  await expect(confirm).toContainText('删除往来账单');
  await expect(confirm).toContainText('确定删除「美团 · AR-2026-001」（¥1,280.51）吗？');
  await expect(confirm).toContainText('删除后不可恢复。');
  await confirm.getByRole('button', { name: '删除', exact: true }).click();
  await expect(notice(page)).toHaveText('已删除「AR-2026-001」');
  await expect(count(page)).toHaveText('共 0 笔');
  await expect(page.getByText('暂无往来账单', { exact: true })).toBeVisible();
  await expect.poll(async () => (await serviceReceivables(service, owner)).map((r) => r.bill)).toEqual(['AR-2026-002']);

  // A purchase payable's "去处理" opens the orders of the purchasing screen.
  await tab(page).getByPlaceholder('搜索往来单位 / 单据号').fill('');
  await tab(page).getByRole('group', { name: '筛选' }).getByRole('button', { name: '应付', exact: true }).click();
  await expect(page.getByTestId('source-tile').filter({ hasText: '进货管理' })).toContainText('¥860.40');
  await billRow(page, 'PO-20260301-01').getByRole('button', { name: '去处理', exact: true }).click();
  await expect(page.getByTestId('purchase-view')).toBeVisible();
  await expect(page.getByTestId('purchase-view')).toHaveAttribute('data-tab', 'list');
});
