// The records tab of the finance view ("收支明细") against the real data service: booking and
// correcting from the calendar, booking while the data service is down, the holiday marks and
// the service's own holiday data, and who may do what.

import { readFileSync } from 'node:fs';
import type { Page } from '@playwright/test';
import {
  createRole,
  fillRecordForm,
  financeOverrides,
  openFinanceTab,
  serviceRecords,
  setCustomRange,
  tokenOf,
  type Booking,
} from './finance-support';
import { expect, openApp, screenshot, signInAs, signInAsOwner, test, type Service } from './shell-support';
import { createAccount, ownerToken } from './views-support';

const calendar = (page: Page) => page.getByTestId('records-calendar');
const dayCell = (page: Page, date: string) => calendar(page).locator(`[data-date="${date}"]`);
const rangeLine = (page: Page) => page.getByTestId('records-range-line');
const dayDialog = (page: Page) => page.getByTestId('day-dialog');
const sections = (page: Page) => dayDialog(page).getByRole('heading', { level: 3 });

async function signInAndReload(page: Page, service: Service, username: string, password: string): Promise<void> {
  await openApp(page, service);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, username, password);
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
}

/** Opens the records tab on a custom range. */
async function openRecords(page: Page, from: string, to: string): Promise<void> {
  await openFinanceTab(page, '收支明细');
  await expect(page.getByTestId('finance-tab-records')).toBeVisible();
  await setCustomRange(page, from, to);
}

async function book(page: Page, booking: Booking): Promise<void> {
  await page.getByRole('button', { name: '记一笔', exact: true }).click();
  await fillRecordForm(page, booking);
}

/** Waits until the ledger's queued changes have reached the data service and left the overrides record. */
async function synced(page: Page): Promise<void> {
  await expect.poll(() => financeOverrides(page), { timeout: 15_000 }).toEqual({ added: [], deleted: [] });
}

/** A day dialog's record line, found by its signed amount. */
const recordRow = (page: Page, amount: string) => dayDialog(page).getByTestId('day-record').filter({ hasText: amount });

const expense = (amount: string, date = '2026-03-05'): Booking => ({ date, kind: 'expense', category: '固定运营', item: '电费', amount });

test('an accountant books three expenses, turns one into an income and deletes another', async ({ page, service }) => {
  test.setTimeout(120_000);
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  await createAccount(service, owner, { username: 'kuaiji', name: '李会计', role: 'accountant', password: 'kuaiji-pass-1' });
  await signInAndReload(page, service, 'kuaiji', 'kuaiji-pass-1');
  await openRecords(page, '2026-03-01', '2026-03-31');
  await expect(page.getByTestId('records-month-label')).toHaveText('2026 年 3 月');
  await expect(page.getByTestId('records-month-line')).toHaveCount(0);

  for (const amount of ['33.10', '33.20', '33.70']) await book(page, expense(amount));
  await expect(dayCell(page, '2026-03-05').getByTestId('day-expense')).toHaveText('支-100');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-income')).toHaveText('收—');
  await expect(dayCell(page, '2026-03-05')).toHaveAttribute('title', '查看 2026-03-05 的 3 笔明细');
  await expect(rangeLine(page)).toHaveText('自定义 · 收入 +0.00 · 支出 -100.00 · 净额 -100.00');
  await synced(page);
  await screenshot(page, 'finance-records-march');

  // One expense becomes an income: the category field goes with the kind.
  await dayCell(page, '2026-03-05').click();
  await expect(dayDialog(page)).toContainText('2026 年 3 月 5 日');
  await expect(sections(page)).toHaveText(['支出 · 3 笔']);
  await expect(dayDialog(page)).toContainText('鼠标移到记录上可「编辑」或「删除」');
  await screenshot(page, 'finance-records-day-dialog');
  await recordRow(page, '-33.20').hover();
  await recordRow(page, '-33.20').getByRole('button', { name: '编辑这条记录' }).click();
  const form = page.getByTestId('record-form');
  await expect(form).toContainText('编辑财务记录');
  await expect(form.getByRole('combobox', { name: '大类' })).toBeVisible();
  await form.getByRole('group', { name: '收支类型' }).getByRole('button', { name: '收入', exact: true }).click();
  await expect(form.getByRole('combobox', { name: '大类' })).toHaveCount(0);
  await form.getByRole('button', { name: '保存', exact: true }).click();
  await expect(form).toBeHidden();
  await expect(sections(page)).toHaveText(['收入 · 1 笔', '支出 · 2 笔']);
  await expect(page.getByTestId('day-totals')).toHaveText('收入 +33.20 · 支出 -66.80 · 净额 -33.60');
  await synced(page);

  // Another is deleted after the confirmation.
  await recordRow(page, '-33.70').hover();
  await recordRow(page, '-33.70').getByRole('button', { name: '删除这条记录' }).click();
  const confirm = page.getByTestId('confirm-dialog');
  await expect(confirm).toContainText('删除财务记录');
  expect(await confirm.locator('.whitespace-pre-line').textContent()).toBe(
    ['确定删除这条支出记录吗？', '', '2026-03-05 · 固定运营 · 电费', '金额：-¥33.70', '', '该操作不可撤销，删除后会同步到数据库。'].join('\n'),
  );
  await confirm.getByRole('button', { name: '删除', exact: true }).click();
  await expect(sections(page)).toHaveText(['收入 · 1 笔', '支出 · 1 笔']);
  await page.keyboard.press('Escape');
  await expect(dayDialog(page)).toBeHidden();
  await expect(dayCell(page, '2026-03-05').getByTestId('day-expense')).toHaveText('支-33.10');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-income')).toHaveText('收+33.20');
  await synced(page);

  // The operation log, newest first.
  await page.getByRole('button', { name: '操作日志', exact: true }).click();
  const entries = page.getByTestId('finance-log-entry');
  await expect(entries).toHaveCount(5);
  await expect(entries.nth(0)).toHaveText(/^\d{4}[-/]\d{2}[-/]\d{2} \d{2}:\d{2}:\d{2} · 李会计 · 删除 · 2026-03-05 电费 ¥33\.70$/);
  await expect(entries.nth(1)).toContainText(' · 李会计 · 修改 · 2026-03-05 ');
  await expect(entries.nth(1)).toContainText('¥33.20');
  await expect(entries.nth(4)).toContainText(' · 李会计 · 新增 · 2026-03-05 电费 ¥33.10');
  await page.keyboard.press('Escape');

  // The range's spreadsheet.
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: '导出 Excel', exact: true }).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe('收支明细_2026-03-01_2026-03-31.xlsx');
  expect(readFileSync(await file.path()).subarray(0, 2).toString()).toBe('PK');

  // After a reload the calendar is the same and the data service holds exactly these records.
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await openRecords(page, '2026-03-01', '2026-03-31');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-expense')).toHaveText('支-33.10');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-income')).toHaveText('收+33.20');
  await expect(rangeLine(page)).toHaveText('自定义 · 收入 +33.20 · 支出 -33.10 · 净额 0.10');
  const stored = await serviceRecords(service, owner);
  expect(stored.map(({ date, kind, category, item, amount }) => ({ date, kind, category, item, amount }))).toEqual([
    { date: '2026-03-05', kind: 'expense', category: '固定运营', item: '电费', amount: 33.1 },
    { date: '2026-03-05', kind: 'income', category: undefined, item: expect.any(String), amount: 33.2 },
  ]);
  await synced(page);
});

test('a booking made while the data service is down shows at once and reaches it exactly once', async ({ page, service }) => {
  test.setTimeout(120_000);
  const owner = await ownerToken(service);
  const seeded = [
    { id: 'fr_seed_1', date: '2026-03-05', kind: 'income', item: '网费收入', amount: 1200, account: 'company' },
    { id: 'fr_seed_2', date: '2026-03-05', kind: 'expense', category: '固定运营', item: '电费', amount: 33.1, account: 'company' },
  ];
  const pushed = await service.api('POST', '/sync/finance', owner, { records: seeded, deleted: [] });
  expect(pushed.refused).toEqual([]);
  await signInAsOwner(page, service);
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await openRecords(page, '2026-03-01', '2026-03-31');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-income')).toHaveText('收+1,200');
  await expect(rangeLine(page)).toHaveText('自定义 · 收入 +1,200.00 · 支出 -33.10 · 净额 1,166.90');

  await service.stop();
  await expect(page.getByTestId('service-offline-banner')).toBeVisible({ timeout: 15_000 });
  await expect(rangeLine(page)).toHaveText('自定义 · 收入 — · 支出 — · 净额 —');
  await book(page, expense('50', '2026-03-20'));
  await expect(dayCell(page, '2026-03-20').getByTestId('day-expense')).toHaveText('支-50');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-income')).toHaveText('收+1,200');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-expense')).toHaveText('支-33.10');
  await expect(rangeLine(page)).toHaveText('自定义 · 收入 — · 支出 — · 净额 —');
  expect((await financeOverrides(page)).added).toHaveLength(1);
  await screenshot(page, 'finance-records-offline');

  await service.start();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await synced(page);
  const stored = await serviceRecords(service, owner);
  const ids = stored.map((r) => r.id);
  expect(new Set(ids).size).toBe(ids.length);
  expect(stored).toHaveLength(3);
  expect(stored.filter((r) => r.date === '2026-03-20').map((r) => [r.kind, r.item, r.amount])).toEqual([['expense', '电费', 50]]);
});

test('holiday marks: the built-in February 2026, then the data service holiday data for 2027', async ({ page, service }) => {
  test.setTimeout(90_000);
  await signInAsOwner(page, service);
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await openRecords(page, '2026-02-01', '2026-02-28');

  const marks: Array<[string, string, string, string]> = [
    ['2026-02-16', '除夕', 'legal', '2026-02-16 · 法定假日：除夕'],
    ['2026-02-14', '情人节', 'festival', '2026-02-14 · 节日：情人节'],
    ['2026-02-28', '班', 'workday', '2026-02-28'],
    ['2026-02-10', '小年', 'festival', '2026-02-10 · 节日：小年'],
  ];
  for (const [date, tag, tone, title] of marks) {
    await expect(dayCell(page, date).getByTestId('day-tag')).toHaveText(tag);
    await expect(dayCell(page, date).getByTestId('day-tag')).toHaveAttribute('data-tag-tone', tone);
    await expect(dayCell(page, date)).toHaveAttribute('title', title);
  }
  await expect(dayCell(page, '2026-02-16')).toHaveAttribute('data-tone', 'legal');
  await expect(dayCell(page, '2026-02-14')).toHaveAttribute('data-tone', 'festival');
  await expect(dayCell(page, '2026-02-08').getByTestId('day-tag')).toHaveCount(0);
  await screenshot(page, 'finance-records-february-2026');

  const owner = await ownerToken(service);
  const put = await service.api('PUT', '/holidays', owner, {
    legal: { '2027-01-01': '元旦', '2027-02-05': '除夕', '2027-02-06': '春节' },
    workday: { '2027-02-07': true },
    festival: { '2027-02-14': '情人节快乐节', '2027-01-15': '腊八' },
  });
  expect(put.ok, JSON.stringify(put)).toBe(true);

  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await openRecords(page, '2027-02-01', '2027-02-28');
  await expect(dayCell(page, '2027-02-14').getByTestId('day-tag')).toHaveText('情人');
  await expect(dayCell(page, '2027-02-14')).toHaveAttribute('title', '2027-02-14 · 节日：情人节快乐节');
  await expect(dayCell(page, '2027-02-05').getByTestId('day-tag')).toHaveText('除夕');
  await expect(dayCell(page, '2027-02-05').getByTestId('day-tag')).toHaveAttribute('data-tag-tone', 'legal');
  await expect(dayCell(page, '2027-02-07').getByTestId('day-tag')).toHaveText('班');
  await page.getByRole('button', { name: '上个月', exact: true }).click();
  await expect(page.getByTestId('records-month-label')).toHaveText('2027 年 1 月');
  await expect(page.getByTestId('records-month-line')).toContainText('当前查看 2027 年 1 月：');
  await expect(dayCell(page, '2027-01-01')).toHaveAttribute('title', '2027-01-01 · 法定假日：元旦');
  await expect(dayCell(page, '2027-01-15').getByTestId('day-tag')).toHaveText('腊八');
  await screenshot(page, 'finance-records-january-2027');
});

test('a viewer sees the calendar without booking or row actions; a cashier cannot write the ledger', async ({ page, service }) => {
  test.setTimeout(90_000);
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  const role = await createRole(service, owner, '财务查看', ['finance:view', 'dashboard:view']);
  await createAccount(service, owner, { username: 'chakan', name: '赵查看', role, password: 'chakan-pass-1' });
  await createAccount(service, owner, { username: 'shouyin', name: '王收银', role: 'cashier', password: 'shouyin-pass-1' });
  const seeded = { id: 'fr_seed_1', date: '2026-03-05', kind: 'expense', category: '固定运营', item: '电费', amount: 88, account: 'company' };
  expect((await service.api('POST', '/sync/finance', owner, { records: [seeded], deleted: [] })).refused).toEqual([]);

  await signInAndReload(page, service, 'chakan', 'chakan-pass-1');
  await openRecords(page, '2026-03-01', '2026-03-31');
  await expect(dayCell(page, '2026-03-05').getByTestId('day-expense')).toHaveText('支-88');
  await expect(page.getByRole('button', { name: '记一笔' })).toHaveCount(0);
  await expect(page.getByRole('button', { name: '操作日志' })).toHaveCount(0);
  await expect(page.getByRole('button', { name: '导出 Excel' })).toBeVisible();
  await dayCell(page, '2026-03-05').click();
  await expect(sections(page)).toHaveText(['支出 · 1 笔']);
  await recordRow(page, '-88.00').hover();
  await expect(dayDialog(page).getByRole('button', { name: '编辑这条记录' })).toHaveCount(0);
  await expect(dayDialog(page).getByRole('button', { name: '删除这条记录' })).toHaveCount(0);
  await expect(dayDialog(page)).not.toContainText('鼠标移到记录上');

  const cashier = await tokenOf(service, 'shouyin', 'shouyin-pass-1');
  const attempt = { id: 'fr_cash_1', date: '2026-03-06', kind: 'expense', category: '固定运营', item: '水费', amount: 10, account: 'company' };
  const answer = await service.api('POST', '/sync/finance', cashier, { records: [attempt], deleted: [seeded.id] });
  expect(answer.ok).toBe(true);
  expect(answer.refused).toEqual(['fr_cash_1']);
  expect(answer.blocked).toEqual([seeded.id]);
  expect((await serviceRecords(service, owner)).map((r) => r.id)).toEqual([seeded.id]);
});
