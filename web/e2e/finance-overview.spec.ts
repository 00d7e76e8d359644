// The finance overview ("财务概览") against the real data service, on a fixed clock (18 March
// 2026, so the range is March and its previous period 29 January to 28 February): the period
// cards and their badges with a previous period with and without income, the expense structure,
// the monthly profit, the latest records, the record form of each kind, and who sees what.

import type { Page } from '@playwright/test';
import { expect, openApp, OWNER_PASSWORD, screenshot, signInAs, test, type Service } from './shell-support';
import { createAccount, ownerToken } from './views-support';

test.use({ timezoneId: 'Asia/Shanghai' });
test.describe.configure({ timeout: 120_000 });

/** 10:00 in Shanghai on 18 March 2026. */
const NOW = Date.UTC(2026, 2, 18, 2, 0, 0);

let seq = 0;
const record = (date: string, kind: 'income' | 'expense', item: string, amount: number, category?: string, note?: string) => ({
  id: `fr_e2e_${String(++seq).padStart(2, '0')}`,
  date,
  kind,
  item,
  amount,
  account: 'company',
  ...(category ? { category } : {}),
  ...(note ? { note } : {}),
});

// Stored in this order; records of one date keep it (the expense of 5 March before its income).
const FIXTURE = [
  record('2025-11-20', 'income', '网费收入', 2000),
  record('2025-11-21', 'expense', '电费', 500, '固定运营'),
  record('2026-01-15', 'income', '网费收入', 1000),
  record('2026-02-10', 'income', '网费收入', 4000), // the previous period's only income
  record('2026-02-12', 'expense', '电费', 1000, '固定运营'),
  record('2026-03-02', 'income', '网费收入', 3000.5),
  record('2026-03-02', 'expense', '员工工资', 1200, '人力成本'),
  record('2026-03-05', 'expense', '电费', 300.25, '固定运营'),
  record('2026-03-05', 'income', '商品零售', 1999.5),
  record('2026-03-10', 'income', '网费收入', 5000),
  record('2026-03-12', 'expense', '商品进货', 450, '商品采购'),
  record('2026-03-15', 'expense', '维修', 80, '设备维护', '键盘'),
  record('2026-04-01', 'expense', '水费', 100, '固定运营'),
];
const PREVIOUS_INCOME_ID = FIXTURE[3]!.id;

async function seed(service: Service, token: string, body: { records: unknown[]; deleted: string[] }): Promise<void> {
  const answer = await service.api('POST', '/sync/finance', token, body);
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  expect(answer.refused).toEqual([]);
}

async function createRole(service: Service, token: string, name: string, perms: string[]): Promise<string> {
  const answer = await service.api('POST', '/roles', token, { name, desc: '', perms, store: null });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  return String(answer.id);
}

/** Signs in on the fixed clock, then reloads so that the start-up sync runs with the token. */
async function signInAndReload(page: Page, service: Service, username: string, password: string): Promise<void> {
  await page.clock.setFixedTime(NOW);
  await openApp(page, service);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, username, password);
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
}

async function openFinance(page: Page, tab: string): Promise<void> {
  const entry = page.getByTestId('sidebar').locator('[data-nav-entry="财务信息"]');
  const link = entry.getByRole('link', { name: tab, exact: true });
  if (await link.isHidden()) await entry.getByRole('button', { name: '展开财务信息' }).click();
  await link.click();
  await expect(page.getByTestId('finance-view')).toBeVisible();
}

const card = (page: Page, id: string) => page.getByTestId(id);

async function expectCard(page: Page, id: string, value: string, caption: string, badge?: { text: string; direction: string; good: string }) {
  await expect(card(page, id).getByTestId('stat-value')).toHaveText(value);
  await expect(card(page, id).getByTestId('stat-caption')).toHaveText(caption);
  if (badge) {
    const b = card(page, id).getByTestId('change-badge');
    await expect(b).toHaveText(badge.text);
    await expect(b).toHaveAttribute('data-direction', badge.direction);
    await expect(b).toHaveAttribute('data-good', badge.good);
  }
}

const monthRow = (page: Page, month: string) => page.getByTestId('monthly-panel').locator(`[data-month="${month}"]`);

test('the owner reads the overview of March against a previous period with and without income', async ({ page, service }) => {
  const owner = await ownerToken(service);
  await seed(service, owner, { records: FIXTURE, deleted: [] });
  await signInAndReload(page, service, 'admin', OWNER_PASSWORD);
  await openFinance(page, '财务概览');
  const view = page.getByTestId('finance-view');
  await expect(view.getByRole('button', { name: '2026 年 3 月 (31 天)' })).toBeVisible();
  await expect(view.getByRole('button', { name: '导出财务数据' })).toBeDisabled();

  // Income 10,000.00 against 4,000.00; expenses 2,030.25 against 1,000.00; net 7,969.75 against 3,000.00.
  await expectCard(page, 'card-income', '¥10,000.00', '日均 ¥322.58', { text: '150.0%', direction: 'up', good: 'true' });
  await expectCard(page, 'card-expense', '¥2,030.25', '共 4 笔', { text: '103.0%', direction: 'up', good: 'false' });
  await expectCard(page, 'card-net', '+¥7,969.75', '利润率 79.7%', { text: '165.7%', direction: 'up', good: 'true' });
  // The payables: the 30 orders of the built-in purchasing seed, stocked in and not settled,
  // imported at start-up (nothing received yet).
  await expectCard(page, 'card-payables', '¥212,391.94', '30 笔待付');

  const trend = page.getByTestId('trend-panel');
  await expect(trend).toContainText('2026 年 3 月 · 按日聚合');
  await expect(trend.getByTestId('trend-chart')).toHaveAttribute('data-points', '5');
  await expect(trend.getByRole('button', { name: '本月' })).toHaveAttribute('aria-pressed', 'true');
  await expect(trend.getByTestId('chart-legend')).toHaveText('收入支出');

  const structure = page.getByTestId('structure-panel');
  await expect(structure.locator('li')).toHaveText([
    /^人力成本¥1,200\.00.*59\.1%$/,
    /^商品采购¥450\.00.*22\.2%$/,
    /^固定运营¥300\.25.*14\.8%$/,
    /^设备维护¥80\.00.*3\.9%$/,
  ]);

  await expect(page.getByTestId('monthly-panel').locator('li')).toHaveCount(5);
  const months: Array<[string, string, string, string | null]> = [
    ['2025-11', '收 ¥2,000.00 · 支 ¥500.00', '+¥1,500.00', null],
    ['2026-01', '收 ¥1,000.00 · 支 ¥0.00', '+¥1,000.00', '↓ 33%'],
    ['2026-02', '收 ¥4,000.00 · 支 ¥1,000.00', '+¥3,000.00', '↑ 200%'],
    ['2026-03', '收 ¥10,000.00 · 支 ¥2,030.25', '+¥7,969.75', '↑ 166%'],
    ['2026-04', '收 ¥0.00 · 支 ¥100.00', '-¥100.00', '↓ 101%'],
  ];
  for (const [month, totals, profit, change] of months) {
    await expect(monthRow(page, month).getByTestId('month-totals')).toHaveText(totals);
    await expect(monthRow(page, month).getByTestId('month-profit')).toHaveText(profit);
    if (change) await expect(monthRow(page, month).getByTestId('month-change')).toHaveText(change);
    else await expect(monthRow(page, month).getByTestId('month-change')).toHaveCount(0);
  }

  await expect(page.getByTestId('recent-row')).toHaveText([
    '2026-04-01支出水费固定运营—-¥100.00',
    '2026-03-15支出维修设备维护键盘-¥80.00',
    '2026-03-12支出商品进货商品采购—-¥450.00',
    '2026-03-10收入网费收入—+¥5,000.00',
    '2026-03-05支出电费固定运营—-¥300.25',
    '2026-03-05收入商品零售—+¥1,999.50',
    '2026-03-02收入网费收入—+¥3,000.50',
    '2026-03-02支出员工工资人力成本—-¥1,200.00',
    '2026-02-12支出电费固定运营—-¥1,000.00',
    '2026-02-10收入网费收入—+¥4,000.00',
  ]);

  await expectCard(page, 'card-best-day', '¥5,000.00', '2026-03-10');
  await expectCard(page, 'card-days', '31 天', '日均收入 ¥322.58');
  // The seed's orders are dated after the clock's day: none is overdue.
  await expectCard(page, 'card-overdue', '¥0.00', '0 笔超账期');

  // The tooltip of the trend shows the day's amounts in money format.
  await trend.getByTestId('trend-chart').locator('.u-over').hover({ position: { x: 5, y: 40 } });
  await expect(trend.getByTestId('chart-tooltip')).toContainText('03-02');
  await expect(trend.getByTestId('chart-tooltip')).toContainText('¥3,000.50');
  await expect(trend.getByTestId('chart-tooltip')).toContainText('¥1,200.00');
  await screenshot(page, 'finance-overview-tooltip');
  await page.mouse.move(0, 0);
  await screenshot(page, 'finance-overview');
  await page.getByTestId('card-best-day').scrollIntoViewIfNeeded();
  await screenshot(page, 'finance-overview-lower');

  // Without the previous period's income: no income change; the net compares with a loss of 1,000.00.
  await seed(service, owner, { records: [], deleted: [PREVIOUS_INCOME_ID] });
  await page.reload();
  await openFinance(page, '财务概览');
  await expectCard(page, 'card-income', '¥10,000.00', '日均 ¥322.58', { text: '—', direction: 'none', good: 'none' });
  await expectCard(page, 'card-expense', '¥2,030.25', '共 4 笔', { text: '103.0%', direction: 'up', good: 'false' });
  await expectCard(page, 'card-net', '+¥7,969.75', '利润率 79.7%', { text: '897.0%', direction: 'up', good: 'true' });
  await expect(monthRow(page, '2026-02').getByTestId('month-profit')).toHaveText('-¥1,000.00');
  await expect(monthRow(page, '2026-02').getByTestId('month-change')).toHaveText('↓ 200%');
  await expect(monthRow(page, '2026-03').getByTestId('month-change')).toHaveText('↑ 897%');

  // The quick buttons set the shared range: this year has no previous-year records.
  await page.getByTestId('trend-panel').getByRole('button', { name: '今年' }).click();
  await expect(view.getByRole('button', { name: '2026 年 (365 天)' })).toBeVisible();
  await expectCard(page, 'card-income', '¥11,000.00', '日均 ¥30.14', { text: '450.0%', direction: 'up', good: 'true' });
  await expectCard(page, 'card-net', '+¥7,869.75', '利润率 71.5%', { text: '424.7%', direction: 'up', good: 'true' });
  await expect(page.getByTestId('trend-chart')).toHaveAttribute('data-points', '8');

  // The links: 查看全部 of the structure opens the expense tab.
  await page.getByTestId('structure-panel').getByRole('button', { name: '查看全部' }).click();
  await expect(view).toHaveAttribute('data-tab', 'expense');
});

test('the record form of each kind, booking an expense that the overview counts', async ({ page, service }) => {
  const owner = await ownerToken(service);
  await seed(service, owner, { records: FIXTURE.slice(5, 7), deleted: [] });
  await signInAndReload(page, service, 'admin', OWNER_PASSWORD);
  await openFinance(page, '收支明细');
  await page.getByRole('button', { name: '记一笔', exact: true }).click();
  const form = page.getByTestId('record-form');
  await expect(form.getByRole('heading', { name: '记一笔' })).toBeVisible();
  await expect(form).toContainText('保存后会同步到数据库，刷新不丢失');
  await expect(form.getByRole('button', { name: '日期' })).toHaveText('2026/03/18');
  await form.getByLabel('子项').fill('网费收入');
  await screenshot(page, 'finance-record-form-income');

  await form.getByRole('button', { name: '支出', exact: true }).click();
  await expect(form.getByLabel('子项')).toHaveValue('电费');
  await form.getByRole('combobox', { name: '大类' }).click();
  await page.getByRole('option', { name: '设备维护', exact: true }).click();
  await expect(form.getByLabel('子项')).toHaveValue('装修');
  await form.getByLabel('金额（元）').fill('0');
  await form.getByRole('button', { name: '保存', exact: true }).click();
  await expect(form.getByRole('alert')).toHaveText('金额必须大于 0');
  await form.getByLabel('金额（元）').fill('99.9');
  await form.getByLabel('备注').fill('  门头灯箱  ');
  await screenshot(page, 'finance-record-form-expense');
  await form.getByRole('button', { name: '保存', exact: true }).click();
  await expect(form).toHaveCount(0);

  await page.getByRole('tab', { name: '财务概览' }).click();
  await expectCard(page, 'card-expense', '¥1,299.90', '共 2 笔', { text: '—', direction: 'none', good: 'none' });
  await expect(page.getByTestId('recent-row').first()).toHaveText('2026-03-18支出装修设备维护门头灯箱-¥99.90');
  await expect
    .poll(async () => {
      const answer = await fetch(`${service.origin}/api/finance`, { headers: { Authorization: `Bearer ${owner}` } });
      const list = (await answer.json()) as Array<{ item: string; note?: string; amount: number }>;
      return list.find((r) => r.item === '装修');
    })
    .toMatchObject({ note: '门头灯箱', amount: 99.9 });
});

test('a cashier has no finance entry; a finance viewer meets the gates of accounts and statements', async ({ page, service }) => {
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  await seed(service, owner, { records: FIXTURE, deleted: [] });
  const role = await createRole(service, owner, '只看财务', ['finance:view', 'dashboard:view']);
  await createAccount(service, owner, { username: 'shouyin', name: '王收银', role: 'cashier', password: 'shouyin-pass-1' });
  await createAccount(service, owner, { username: 'chakan', name: '赵查看', role, password: 'chakan-pass-1' });

  await signInAndReload(page, service, 'shouyin', 'shouyin-pass-1');
  await expect(page.getByTestId('sidebar').locator('[data-nav-entry="仪表盘"]')).toBeVisible();
  await expect(page.getByTestId('sidebar').locator('[data-nav-entry="财务信息"]')).toHaveCount(0);

  await page.evaluate(() => localStorage.clear());
  await signInAndReload(page, service, 'chakan', 'chakan-pass-1');
  await openFinance(page, '财务概览');
  await expectCard(page, 'card-income', '¥10,000.00', '日均 ¥322.58');
  const entry = page.getByTestId('sidebar').locator('[data-nav-entry="财务信息"]');
  await expect(entry.getByRole('link', { name: '账户管理', exact: true })).toHaveCount(0);
  await expect(entry.getByRole('link', { name: '财务报表', exact: true })).toHaveCount(0);
  await expect(page.getByRole('tab')).toHaveText(['财务概览', '收支明细', '支出分类', '账户管理', '应收应付', '财务报表']);
  await page.getByRole('tab', { name: '账户管理' }).click();
  await expect(page.getByTestId('permission-gate')).toHaveText('你没有查看账户余额的权限');
  await page.getByRole('tab', { name: '财务报表' }).click();
  await expect(page.getByTestId('permission-gate')).toHaveText('你没有查看财务报表的权限');
  await page.getByRole('tab', { name: '支出分类' }).click();
  await expect(page.getByTestId('permission-gate')).toHaveCount(0);
});
