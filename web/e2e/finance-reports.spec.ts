// The finance view's reports tab ("财务报表") against the real data service, on a fixed clock
// (10 April 2026 in Shanghai): an accountant reads the income statement, the short balance sheet
// and the cash flow of March for a small ledger (an expense without a category, a record booked to
// a deleted account, records before and after the range), opens the records behind two figures,
// then moves the range to April: cash moves, the receivables and payables stay.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from '@playwright/test';
import { openFinanceTab, setCustomRange } from './finance-support';
import { ACCOUNTANT, openSettlement, stockedOrder, SUPPLIER } from './settlement-support';
import { expect, test, type Service } from './shell-support';
import { prepareAsOwner } from './views-support';

test.use({ timezoneId: 'Asia/Shanghai' });

const SHOTS = join(process.env.NORVALE_SHOTS ?? '/tmp/shots', 'reports');

let seq = 0;
const record = (date: string, kind: 'income' | 'expense', item: string, amount: number, account: string, category?: string) => ({
  id: `fr_rep_${String(++seq).padStart(2, '0')}`,
  date,
  kind,
  item,
  amount,
  account,
  ...(category ? { category } : {}),
});

const LEDGER = [
  record('2026-02-20', 'income', '网费收入', 500, 'acc_cmb'),
  record('2026-02-25', 'expense', '电费', 200, 'company', '固定运营'),
  record('2026-03-02', 'income', '网费收入', 3000.5, 'company'),
  record('2026-03-05', 'income', '商品零售', 1999.5, 'acc_cmb'),
  record('2026-03-06', 'expense', '员工工资', 1200, 'acc_cmb', '人力成本'),
  record('2026-03-08', 'expense', '电费', 300.25, 'company', '固定运营'),
  record('2026-03-09', 'expense', '水费', 99.75, 'company', '固定运营'),
  record('2026-03-12', 'expense', '杂费', 50, 'company'),
  record('2026-03-15', 'income', '网费收入', 100, 'acc_closed'),
  record('2026-04-02', 'income', '网费收入', 800, 'acc_cmb'),
  record('2026-04-03', 'expense', '维修', 120, 'company', '设备维护'),
];

const RECEIVABLE = { id: 'ar_rep_1', partner: '美团', bill: 'AR-2026-009', amount: 860.4, date: '2026-03-20', terms: '月结30天', source: '平台结算', incomeItem: '美团收入', settled: false };

async function prepare(service: Service): Promise<void> {
  const owner = await prepareAsOwner(service, [ACCOUNTANT], 1000);
  const books = await service.api('POST', '/sync/finance', owner, { records: LEDGER, deleted: [] });
  expect(books.refused ?? [], JSON.stringify(books)).toEqual([]);
  const receivables = await service.api('POST', '/sync/receivables', owner, { receivables: [RECEIVABLE], deleted: [] });
  expect(receivables.ok, JSON.stringify(receivables)).toBe(true);
  const purchases = await service.api('POST', '/sync/purchase', owner, {
    suppliers: [SUPPLIER],
    purchases: [stockedOrder('po_rep_1', 'PO-20260318-01', '2026-03-18', 1234.56)],
    deletedPurchases: [],
    deletedSuppliers: [],
  });
  expect(purchases.refused ?? [], JSON.stringify(purchases)).toEqual([]);
}

async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(SHOTS, `${name}.png`), fullPage: true });
}

const value = (page: Page, id: string) => page.getByTestId(id).getByTestId('stat-value');
const reports = (page: Page) => page.getByTestId('finance-tab-reports');
const subTab = (page: Page, label: string) => reports(page).getByRole('tab', { name: label, exact: true }).click();
const rowTexts = (rows: ReturnType<Page['locator']>) => rows.evaluateAll((els) => els.map((el) => [...el.querySelectorAll('td')].map((td) => td.textContent?.trim() ?? '').join(' | ')));

test('an accountant reads the three statements of a custom range, traces two figures and moves the range', async ({ page, service }) => {
  test.setTimeout(150_000);
  await prepare(service);
  await openSettlement(page, service);
  // The exposure as the settlement tab shows it: the statements must show the same.
  await expect(value(page, 'card-receivable')).toHaveText('¥860.40');
  await expect(value(page, 'card-payable')).toHaveText('¥1,234.56');
  const payable = '¥1,234.56';

  await openFinanceTab(page, '财务报表');
  await setCustomRange(page, '2026-03-01', '2026-03-31');
  await expect(reports(page).getByRole('tab')).toHaveText(['利润表', '资产负债简表', '现金流量概览']);

  // ---- 利润表 ----
  await expect(value(page, 'card-revenue')).toHaveText('¥5,100.00');
  await expect(value(page, 'card-costs')).toHaveText('¥1,650.00');
  await expect(value(page, 'card-profit')).toHaveText('+¥3,450.00');
  await expect(value(page, 'card-margin')).toHaveText('67.6%');
  await expect(page.getByTestId('profit-table-card')).toContainText('自定义 · 2026-03-01 ~ 2026-03-31');
  await expect(page.getByTestId('profit-table-card')).toContainText('单位：元');
  expect(await rowTexts(page.getByTestId('profit-table').locator('tbody tr'))).toEqual([
    '一、营业收入 | ¥5,100.00 | 100.0%',
    '网费收入 | ¥3,100.50 | 60.8%',
    '商品零售 | ¥1,999.50 | 39.2%',
    '二、营业支出 | ¥1,650.00 | 100.0%',
    '人力成本 | ¥1,200.00 | 23.5%',
    '· 员工工资 | ¥1,200.00 | 23.5%',
    '固定运营 | ¥400.00 | 7.8%',
    '· 电费 | ¥300.25 | 5.9%',
    '· 水费 | ¥99.75 | 2.0%',
    '未分类 | ¥50.00 | 1.0%',
    '三、净利润 | +¥3,450.00 | 67.6%',
  ]);
  // Both all-months charts cover February to April whatever the range.
  await expect(page.getByTestId('monthly-bars-chart')).toHaveAttribute('data-points', '3');
  await expect(page.getByTestId('monthly-bars').getByTestId('chart-legend')).toHaveText('收入支出');
  await shot(page, '利润表');
  await page.getByTestId('monthly-bars').scrollIntoViewIfNeeded();
  await shot(page, '利润表-月度收支对比');

  // The records behind 固定运营 add up to its figure.
  await page.getByTestId('profit-table').getByRole('button', { name: '固定运营', exact: true }).click();
  const panel = page.getByTestId('trace-panel');
  await expect(panel).toContainText('自定义 · 2026-03-01 ~ 2026-03-31 · 共 2 条记录');
  expect(await rowTexts(panel.getByTestId('trace-row'))).toEqual(['2026-03-09 | 水费 | 公司账户 | — | ¥99.75', '2026-03-08 | 电费 | 公司账户 | — | ¥300.25']);
  await expect(panel.getByTestId('trace-total')).toHaveText('合计¥400.00');
  await shot(page, '利润表-明细');
  await page.keyboard.press('Escape');
  await expect(panel).toBeHidden();

  // ---- 资产负债简表 ----
  await subTab(page, '资产负债简表');
  await expect(value(page, 'card-cash')).toHaveText('¥4,650.00');
  await expect(value(page, 'card-receivable')).toHaveText('¥860.40');
  await expect(value(page, 'card-payable')).toHaveText(payable);
  const balanceRows = await rowTexts(page.getByTestId('balance-table').locator('tbody tr'));
  expect(balanceRows.slice(0, 6)).toEqual(['一、资产', '公司账户 | ¥2,350.50', '招商银行 | ¥2,299.50', '未指定账户不计入资产合计 | ¥100.00', '应收账款 | ¥860.40', '资产合计 | ¥5,510.40']);
  expect(balanceRows.slice(6)).toEqual(['二、负债', `应付账款 | ${payable}`, `负债合计 | ${payable}`, '三、所有者权益（净资产） | +¥4,275.84']);
  await expect(value(page, 'card-net-assets')).toHaveText('+¥4,275.84');
  await shot(page, '资产负债简表');

  // ---- 现金流量概览 ----
  await subTab(page, '现金流量概览');
  await expect(value(page, 'card-inflow')).toHaveText('¥5,100.00');
  await expect(value(page, 'card-outflow')).toHaveText('¥1,650.00');
  await expect(value(page, 'card-net-flow')).toHaveText('+¥3,450.00');
  await expect(value(page, 'card-accounts')).toHaveText('3');
  expect(await rowTexts(page.getByTestId('cashflow-row'))).toEqual([
    '公司账户 | -¥200.00 | +¥3,000.50 | -¥450.00 | +¥2,550.50 | ¥2,350.50 | 4',
    '招商银行 | ¥1,500.00 | +¥1,999.50 | -¥1,200.00 | +¥799.50 | ¥2,299.50 | 2',
    '未指定账户 | ¥0.00 | +¥100.00 | -¥0.00 | +¥100.00 | ¥100.00 | 1',
  ]);
  expect(await rowTexts(page.getByTestId('cashflow-total'))).toEqual(['合计 | +¥5,100.00 | -¥1,650.00 | +¥3,450.00 | ']);
  await expect(page.getByTestId('netflow-chart')).toHaveAttribute('data-points', '3');
  await shot(page, '现金流量概览');
  await page.getByTestId('netflow-trend').scrollIntoViewIfNeeded();
  await shot(page, '现金流量概览-月度净流量趋势');

  await page.getByTestId('cashflow-table').getByRole('button', { name: '招商银行', exact: true }).click();
  await expect(panel).toContainText('共 2 条记录');
  expect(await rowTexts(panel.getByTestId('trace-row'))).toEqual(['2026-03-06 | 员工工资 | 招商银行 | — | -¥1,200.00', '2026-03-05 | 商品零售 | 招商银行 | — | +¥1,999.50']);
  await expect(panel.getByTestId('trace-total')).toHaveText('合计+¥799.50');
  await page.keyboard.press('Escape');

  // ---- April: cash moves, receivables and payables stay ----
  await page.getByTestId('finance-view').getByRole('button', { name: /天\)$/ }).click();
  await page.getByRole('dialog').filter({ hasText: '自定义区间' }).getByRole('button', { name: '本月', exact: true }).click();
  await expect(page.getByTestId('finance-view').getByRole('button', { name: '2026 年 4 月 (30 天)' })).toBeVisible();
  expect(await rowTexts(page.getByTestId('cashflow-row'))).toEqual([
    '公司账户 | ¥2,350.50 | +¥0.00 | -¥120.00 | -¥120.00 | ¥2,230.50 | 1',
    '招商银行 | ¥2,299.50 | +¥800.00 | -¥0.00 | +¥800.00 | ¥3,099.50 | 1',
  ]);
  await subTab(page, '资产负债简表');
  await expect(value(page, 'card-cash')).toHaveText('¥5,330.00');
  await expect(value(page, 'card-receivable')).toHaveText('¥860.40');
  await expect(value(page, 'card-payable')).toHaveText(payable);
  await expect(value(page, 'card-net-assets')).toHaveText('+¥4,955.84');
});
