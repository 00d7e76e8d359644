// The home overview against the real data service, on a fixed clock in Shanghai: the owner reads
// the figures of a custom range set in the finance header and follows every block to its screen;
// the figures turn to "—" while the data service is down and come back; a cashier sees only the
// staff, purchasing and electricity blocks.

import type { Page } from '@playwright/test';
import { setCustomRange, openFinanceTab } from './finance-support';
import { CASHIER, openHome, prepareVenue, shot, signInOnClock, summaryRows } from './home-support';
import { expect, OWNER_PASSWORD, test } from './shell-support';

test.use({ timezoneId: 'Asia/Shanghai', locale: 'zh-CN', viewport: { width: 1366, height: 900 } });

const kpi = (page: Page, label: string) => page.getByTestId(`kpi-${label}`);
const card = (page: Page, label: string) => page.locator(`[data-testid="kpi-card"][data-label="${label}"]`);

async function expectTab(page: Page, title: string, check: () => Promise<void>): Promise<void> {
  await expect(page.getByTestId('page-title')).toHaveText(title);
  await check();
  await openHome(page);
}

test('the owner reads the figures of the range and every block opens its screen', async ({ page, service }) => {
  test.setTimeout(180_000);
  await prepareVenue(service);
  await signInOnClock(page, service, 'admin', OWNER_PASSWORD);
  await openFinanceTab(page, '财务概览');
  await setCustomRange(page, '2026-09-01', '2026-10-10');
  await openHome(page);

  await expect(kpi(page, '本期收入')).toHaveText('¥2,500.50');
  await expect(card(page, '本期收入').getByTestId('change-badge')).toHaveText('150.1%');
  await expect(card(page, '本期收入').getByTestId('kpi-caption')).toHaveText('自定义');
  await expect(kpi(page, '本期支出')).toHaveText('¥300.25');
  await expect(card(page, '本期支出').getByTestId('kpi-caption')).toHaveText('1 笔');
  await expect(kpi(page, '本期净利')).toHaveText('+¥2,200.25');
  await expect(card(page, '本期净利').getByTestId('kpi-caption')).toHaveText('利润率 88.0%');
  // 5,000.00 opening + 4,499.50 income − 300.25 expenses
  await expect(kpi(page, '账户余额')).toHaveText('¥9,199.25');
  for (const label of ['本期收入', '本期支出', '本期净利', '账户余额']) await expect(kpi(page, label)).toHaveAttribute('data-offline', 'false');
  await expect(page.getByTestId('unpaid-hint')).toHaveCount(0);

  const todos = page.getByTestId('todo-card').getByRole('button');
  await expect(todos).toHaveText(['进货待结账 ¥860.40', '电费欠费 ¥528.00', '应收账款 ¥1,200.00']);
  expect(await summaryRows(page, 'staff')).toEqual(['在职 2 人', '试用 1 人', '合计 3 人', '已离职 1 人']);
  expect(await summaryRows(page, 'purchase')).toEqual(['单据 3 张', '累计进货 ¥910.40', '待结账 ¥860.40']);
  expect(await summaryRows(page, 'electric')).toEqual(['电表 1 个', '累计用电 0.08 万度', '预付余额 ¥100.00']);
  await expect(page.getByTestId('exposure-value')).toHaveText(['¥1,200.00', '¥860.40', '¥1,200.00']);
  await expect(page.getByTestId('week-chart')).toBeVisible();
  await shot(page, 'home', 'owner-online');

  const finance = (tab: string) => () => expect(page.getByTestId('finance-view')).toHaveAttribute('data-tab', tab);
  const tabOf = (view: string, name: string) => () => expect(page.getByTestId(view).getByRole('tab', { name, exact: true })).toHaveAttribute('data-state', 'active');
  const blocks: Array<[string, string, () => Promise<void>]> = [
    ['本期收入', '财务信息', finance('records')],
    ['本期支出', '财务信息', finance('expense')],
    ['本期净利', '财务信息', finance('overview')],
    ['账户余额', '财务信息', finance('accounts')],
  ];
  for (const [label, title, check] of blocks) {
    await card(page, label).click();
    await expectTab(page, title, check);
  }
  const others: Array<[string, string, () => Promise<void>]> = [
    ['todo-purchase', '进货管理', tabOf('purchase-view', '进货单')],
    ['todo-electric', '电费管理', tabOf('electric-view', '电费单')],
    ['todo-receivable', '财务信息', finance('settlement')],
    ['summary-staff', '员工管理', () => expect(page.getByTestId('staff-view')).toHaveAttribute('data-tab', 'profile')],
    ['summary-purchase', '进货管理', tabOf('purchase-view', '进货单')],
    ['summary-electric', '电费管理', tabOf('electric-view', '电费单')],
  ];
  for (const [testId, title, check] of others) {
    await page.getByTestId(testId).click();
    await expectTab(page, title, check);
  }
  await page.getByTestId('exposure-card').getByRole('button', { name: '查看明细' }).click();
  await expectTab(page, '财务信息', finance('settlement'));
});

test('while the data service is down the figures read "—" and the seven days still draw', async ({ page, service }) => {
  test.setTimeout(180_000);
  await prepareVenue(service);
  await signInOnClock(page, service, 'admin', OWNER_PASSWORD);
  await expect(kpi(page, '本期收入')).toHaveText('¥1,000.00');
  await expect(page.getByTestId('week-chart')).toBeVisible();

  await service.stop();
  for (const label of ['本期收入', '本期支出', '本期净利', '账户余额']) {
    await expect(kpi(page, label)).toHaveAttribute('data-offline', 'true', { timeout: 15_000 });
    await expect(kpi(page, label)).toHaveText('—');
    await expect(card(page, label).getByTestId('kpi-caption')).toHaveText('数据服务未连接');
  }
  for (const key of ['staff', 'purchase', 'electric']) expect(await summaryRows(page, key)).toEqual(['数据 —', '状态 —', '合计 —']);
  await expect(page.getByTestId('exposure-value')).toHaveText(['—', '—', '—']);
  await expect(page.getByTestId('exposure-card')).toContainText('数据服务未连接，暂时读不到');
  await expect(page.getByTestId('todo-card')).toHaveCount(0);
  await expect(page.getByTestId('week-chart')).toBeVisible();
  await shot(page, 'home', 'owner-offline');

  await service.start();
  await expect(kpi(page, '本期收入')).toHaveText('¥1,000.00', { timeout: 20_000 });
  await expect(kpi(page, '本期收入')).toHaveAttribute('data-offline', 'false');
  expect(await summaryRows(page, 'purchase')).toEqual(['单据 3 张', '累计进货 ¥910.40', '待结账 ¥860.40']);
});

test('a cashier sees only the staff, purchasing and electricity blocks', async ({ page, service }) => {
  test.setTimeout(120_000);
  await prepareVenue(service);
  await signInOnClock(page, service, CASHIER.username, CASHIER.password);
  await expect(page.getByTestId('home-view')).toBeVisible();
  await expect(page.getByTestId('summary-electric')).toBeVisible();
  expect(await summaryRows(page, 'staff')).toEqual(['在职 2 人', '试用 1 人', '合计 3 人', '已离职 1 人']);
  expect(await summaryRows(page, 'purchase')).toEqual(['单据 3 张', '累计进货 ¥910.40', '待结账 ¥860.40']);
  await expect(page.getByTestId('todo-card').getByRole('button')).toHaveText(['进货待结账 ¥860.40', '电费欠费 ¥528.00']);
  for (const id of ['kpi-card', 'week-card', 'exposure-card', 'unpaid-hint']) await expect(page.getByTestId(id)).toHaveCount(0);
  await expect(page.getByTestId('home-view')).not.toContainText('应收');
  await shot(page, 'home', 'cashier');
});
