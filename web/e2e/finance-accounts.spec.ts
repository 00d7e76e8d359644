// Journeys through the accounts tab and the expense categories tab of the finance view, against
// the real data service (a fresh data folder per test), signed in as the owner.

import type { Page } from '@playwright/test';
import { addDays, presetRange, todayText } from '../shell/dateRange';
import { expect, screenshot, type Service, signInAsOwner, test } from './shell-support';
import { choose, ownerToken } from './views-support';

const TODAY = todayText();
const MONTH = presetRange('thisMonth');
/** A day of this month other than today, and a day of the month before. */
const OTHER_DAY = TODAY === MONTH.from ? addDays(TODAY, 1) : MONTH.from;
const LAST_MONTH_DAY = addDays(MONTH.from, -3);

async function openFinanceTab(page: Page, tab: '收支明细' | '支出分类' | '账户管理'): Promise<void> {
  await page.getByTestId('sidebar').locator('[data-nav-entry="财务信息"]').getByRole('button', { name: '财务信息', exact: true }).click();
  await page.getByTestId('finance-view').getByRole('tab', { name: tab }).click();
}

/** Signs in as the owner and reloads, so that the page starts as it does on a later visit. */
async function start(page: Page, service: Service): Promise<void> {
  await signInAsOwner(page, service);
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
}

async function seedRecords(service: Service, records: Array<Record<string, unknown>>): Promise<void> {
  const answer = await service.api('POST', '/sync/finance', await ownerToken(service), { records, deleted: [] });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  expect(answer.refused ?? [], JSON.stringify(answer)).toEqual([]);
}

/** The options of one of our Select controls, read while it is open; closes it again. */
async function optionsOf(page: Page, scope: ReturnType<Page['locator']>, control: string): Promise<string[]> {
  await scope.getByRole('combobox', { name: control }).click();
  const options = page.getByRole('option');
  await expect(options.first()).toBeVisible();
  const texts = await options.allTextContents();
  await page.keyboard.press('Escape');
  await expect(options).toHaveCount(0);
  return texts;
}

test('accounts: create, book to, refuse to delete, disable and delete an account', async ({ page, service }) => {
  await start(page, service);
  await openFinanceTab(page, '账户管理');
  const tab = page.getByTestId('finance-tab-accounts');
  const list = tab.getByTestId('account-list');
  const row = (name: string) => list.locator(`li[data-account="${name}"]`);
  const notice = tab.getByTestId('accounts-notice');

  await expect(list).toContainText(`点击账户查看 ${MONTH.label} 流水`);
  await expect(row('公司账户')).toBeVisible();
  await expect(row('公司账户')).toContainText('对公账户');

  // A new cash account with an opening balance.
  await list.getByRole('button', { name: '新增账户' }).click();
  const form = page.getByTestId('account-form');
  await expect(form).toContainText('保存后会同步到数据库，刷新不丢失');
  await form.getByRole('button', { name: '保存' }).click();
  await expect(form.getByTestId('error-box')).toHaveText('请填写账户名称');
  await form.getByPlaceholder('如：中国银行(尾号1234)').fill('前台现金');
  await choose(page, form, '账户类型', '现金');
  await form.getByLabel('期初余额（元）').fill('1000');
  await form.getByRole('button', { name: '保存' }).click();
  await expect(form).toBeHidden();
  await expect(notice).toHaveText('已新增账户「前台现金」');
  await expect(row('前台现金')).toContainText('累计 0 笔 · 期初 1,000.00');
  await expect(row('前台现金').getByTestId('account-balance')).toHaveText('¥1,000.00');

  // An income booked to it through "记一笔".
  await openFinanceTab(page, '收支明细');
  await page.getByRole('button', { name: '记一笔' }).click();
  const recordForm = page.getByTestId('record-form');
  await recordForm.getByLabel('子项').fill('网费收入');
  await recordForm.getByLabel('金额（元）').fill('250.5');
  await choose(page, recordForm, '账户', '前台现金');
  await recordForm.getByRole('button', { name: '保存' }).click();
  await expect(recordForm).toBeHidden();

  await openFinanceTab(page, '账户管理');
  await expect(row('前台现金').getByTestId('account-balance')).toHaveText('¥1,250.50');
  await expect(row('前台现金')).toContainText('区间收 +250.50');
  await expect(row('前台现金')).toContainText('累计 1 笔 · 期初 1,000.00');
  await row('前台现金').getByRole('button', { expanded: false }).click();
  const flows = row('前台现金').getByTestId('account-flows');
  await expect(flows).toContainText('期初 1,000.00');
  await expect(flows).toContainText('累计收入 250.50');
  await expect(flows).toContainText('= 余额 ¥1,250.50');
  await expect(flows).toContainText(`${TODAY.slice(5)}收入网费收入+250.50`);

  // An account with records cannot be deleted: refused before any question.
  await row('前台现金').getByRole('button', { name: '删除账户' }).click();
  await expect(notice).toHaveText('「前台现金」下有流水，不能删除，请改为停用');
  await expect(page.getByTestId('confirm-dialog')).toHaveCount(0);

  // Disabled, it stays listed (dimmed, marked) and in the totals.
  await row('前台现金').getByRole('button', { name: '停用账户' }).click();
  await expect(notice).toHaveText('已停用「前台现金」');
  await expect(row('前台现金')).toHaveAttribute('data-enabled', 'false');
  await expect(row('前台现金')).toContainText('已停用');
  await expect(row('前台现金').getByRole('button', { name: '启用账户' })).toBeVisible();
  await expect(tab.getByTestId('accounts-balance-card-value')).toHaveText('¥1,250.50');
  await expect(tab.getByTestId('accounts-balance-card')).toContainText('2 个账户 · 期初 + 累计收支（全量）');
  await expect(tab.getByTestId('accounts-income-card-value')).toHaveText('+250.50');
  await expect(tab.getByTestId('accounts-expense-card')).toContainText('净额 250.50');
  await page.mouse.move(0, 0);
  await screenshot(page, 'finance-accounts-disabled');

  // The record form no longer offers it for a new booking; its own record keeps it, marked.
  await openFinanceTab(page, '收支明细');
  await page.getByRole('button', { name: '记一笔' }).click();
  expect(await optionsOf(page, recordForm, '账户')).toEqual(['公司账户']);
  await recordForm.getByRole('button', { name: '取消' }).click();
  await page.locator(`[data-testid="records-calendar"] button[data-date="${TODAY}"]`).click();
  await page.getByTestId('day-dialog').getByRole('button', { name: '编辑这条记录' }).click();
  expect(await optionsOf(page, recordForm, '账户')).toEqual(['公司账户', '前台现金（已停用）']);
  await recordForm.getByRole('button', { name: '取消' }).click();
  await page.keyboard.press('Escape');
  await expect(page.getByTestId('day-dialog')).toBeHidden();

  // An account without records is deleted after the question.
  await openFinanceTab(page, '账户管理');
  await list.getByRole('button', { name: '新增账户' }).click();
  await form.getByPlaceholder('如：中国银行(尾号1234)').fill('临时账户');
  await form.getByRole('button', { name: '保存' }).click();
  await expect(notice).toHaveText('已新增账户「临时账户」');
  await row('临时账户').getByRole('button', { name: '删除账户' }).click();
  const question = page.getByTestId('confirm-dialog');
  await expect(question).toContainText('删除账户');
  await expect(question).toContainText('确定删除「临时账户」吗？该账户暂无流水记录，删除后不可恢复。');
  await question.getByRole('button', { name: '确认删除' }).click();
  await expect(notice).toHaveText('已删除「临时账户」');
  await expect(row('临时账户')).toHaveCount(0);
  const stored = await fetch(`${service.origin}/api/accounts`, { headers: { Authorization: `Bearer ${await ownerToken(service)}` } }).then((r) => r.json());
  expect((stored as Array<{ name: string; enabled: boolean }>).map((a) => [a.name, a.enabled])).toEqual(
    expect.arrayContaining([
      ['公司账户', true],
      ['前台现金', false],
    ]),
  );
  expect(stored).toHaveLength(2);
});

test('expense categories: the 电费 detail table reads the notes, totals, and deletes a record', async ({ page, service }) => {
  const expense = (id: string, date: string, category: string, item: string, amount: number, note?: string) => ({
    id,
    date,
    kind: 'expense',
    category,
    item,
    amount,
    account: 'company',
    ...(note ? { note } : {}),
  });
  await seedRecords(service, [
    expense('fr_e2e_1', OTHER_DAY, '固定运营', '电费', 1050, '用量：1,000 度 · 单价：1.05'),
    expense('fr_e2e_2', TODAY, '固定运营', '电费', 525, '用量: 500 度 · 单价: 1.05'),
    expense('fr_e2e_3', TODAY, '固定运营', '电费', 30),
    expense('fr_e2e_4', TODAY, '固定运营', '杂费', 20, '不在子项表里'),
    expense('fr_e2e_5', TODAY, '人力成本', '员工工资', 5000),
    expense('fr_e2e_6', LAST_MONTH_DAY, '固定运营', '电费', 1000),
    { id: 'fr_e2e_7', date: TODAY, kind: 'income', item: '电费', amount: 12, account: 'company', note: '电费退款' },
  ]);
  await start(page, service);
  await openFinanceTab(page, '支出分类');
  const tab = page.getByTestId('finance-tab-expense');

  await expect(tab.getByTestId('expense-total')).toHaveText('-6,625.00');
  await expect(tab.getByTestId('expense-total-card')).toContainText(`${MONTH.label} · 共 2 个分类`);
  await expect(tab.getByTestId('expense-share-card')).toContainText('固定运营24.5%');
  await expect(tab.getByTestId('expense-share-card')).toContainText('人力成本75.5%');

  const fixed = tab.locator('li[data-category="固定运营"]');
  await expect(fixed).toHaveAttribute('data-expanded', 'true');
  await expect(fixed.getByTestId('category-change')).toHaveText('+62.5%'); // 1,625 against 1,000
  await expect(fixed).toContainText('水电、网络等日常固定开销 · 占比 24.5%');
  await expect(fixed.getByTestId('category-total')).toHaveText('-1,625.00');
  await expect(fixed).toContainText('1 个子项');
  await expect(fixed.getByTestId('category-items').locator('li')).toHaveCount(1); // 杂费 has no row
  await expect(tab.locator('li[data-category="人力成本"]').getByTestId('category-change')).toHaveCount(0);
  await page.mouse.move(0, 0);
  await screenshot(page, 'finance-expense-tab');

  await fixed.getByRole('button', { name: /^电费/ }).click();
  const dialog = page.getByTestId('item-detail-dialog');
  await expect(dialog).toContainText('电费 明细表');
  await expect(dialog).toContainText(`${MONTH.label} · 共 4 条记录`);
  const table = dialog.getByTestId('item-detail-table');
  await expect(table.locator('thead th')).toHaveText(['日期', '用量(度)', '单价', '金额', '账户', '操作']);
  const cells = (id: string) => table.locator(`tr[data-record-id="${id}"] td`);
  await expect(cells('fr_e2e_1')).toHaveText([OTHER_DAY, '1,000', '1.05', '1,050.00', '公司账户', '']);
  await expect(cells('fr_e2e_2')).toHaveText([TODAY, '500', '1.05', '525.00', '公司账户', '']);
  await expect(cells('fr_e2e_3')).toHaveText([TODAY, '', '', '30.00', '公司账户', '']);
  await expect(cells('fr_e2e_7')).toHaveText([TODAY, '', '', '12.00', '公司账户', '']); // an income of that item
  await expect(dialog.getByTestId('item-detail-total')).toHaveText(['合计', '', '', '1,617.00', '', ''].join(''));
  await page.mouse.move(0, 0);
  await screenshot(page, 'finance-expense-detail');

  await table.locator('tr[data-record-id="fr_e2e_3"]').getByRole('button', { name: '删除这条记录' }).click();
  const question = page.getByTestId('confirm-dialog');
  await expect(question).toContainText('删除财务记录');
  await expect(question).toContainText('确定删除这条记录吗？');
  await expect(question).toContainText('该操作不可撤销，删除后会同步到数据库。');
  await question.getByRole('button', { name: '删除', exact: true }).click();
  await expect(question).toBeHidden();
  await expect(dialog).toContainText(`${MONTH.label} · 共 3 条记录`);
  await expect(cells('fr_e2e_3')).toHaveCount(0);
  await expect(dialog.getByTestId('item-detail-total')).toContainText('1,587.00');

  // Escape closes the table; the deletion reaches the data service.
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();
  await expect(fixed.getByTestId('category-total')).toHaveText('-1,595.00');
  await expect
    .poll(async () => {
      const rows = (await fetch(`${service.origin}/api/finance`, { headers: { Authorization: `Bearer ${await ownerToken(service)}` } }).then((r) => r.json())) as
        | Array<{ id: string }>
        | { records: Array<{ id: string }> };
      return (Array.isArray(rows) ? rows : rows.records).map((r) => r.id).includes('fr_e2e_3');
    })
    .toBe(false);
});
