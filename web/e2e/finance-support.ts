// Steps shared by the finance journeys: opening a tab of the finance view, choosing a custom date
// range through the range picker, booking through the record form, and reading the ledger and its
// overrides record.

import { expect, type Locator, type Page } from '@playwright/test';
import { followSidebarLink, type Service } from './shell-support';
import { choose } from './views-support';

export const FINANCE_OVERRIDES_KEY = 'norvale.finance.overrides';

/** Opens a tab of the finance view through the sidebar. */
export async function openFinanceTab(page: Page, tab: '财务概览' | '收支明细' | '支出分类' | '账户管理' | '应收应付' | '财务报表'): Promise<void> {
  await followSidebarLink(page, '财务信息', tab);
  await expect(page.getByTestId('finance-view')).toBeVisible();
}

/** Sets a date picker (the trigger named `label` inside `scope`) to a date, moving its month grid there. */
export async function pickDate(page: Page, scope: Locator | Page, label: string, date: string): Promise<void> {
  await scope.getByRole('button', { name: label, exact: true }).click();
  const panel = page.getByTestId('date-picker-panel').last();
  await expect(panel).toBeVisible();
  const [year, month] = date.split('-').map(Number) as [number, number];
  for (let guard = 0; guard < 240; guard += 1) {
    const heading = (await panel.textContent()) ?? '';
    const match = /(\d{4}) 年 (\d{1,2})月/.exec(heading);
    if (!match) throw new Error(`date picker heading not understood: ${heading.slice(0, 40)}`);
    const delta = (year - Number(match[1])) * 12 + (month - Number(match[2]));
    if (delta === 0) break;
    await panel.getByRole('button', { name: delta > 0 ? '下个月' : '上个月', exact: true }).click();
  }
  await panel.locator(`button[data-date="${date}"]`).click();
  await expect(panel).toBeHidden();
}

/** Applies a custom range through the finance header's range picker. */
export async function setCustomRange(page: Page, from: string, to: string): Promise<void> {
  await page.getByTestId('finance-view').getByRole('button', { name: /天\)$/ }).click();
  const panel = page.getByRole('dialog').filter({ hasText: '自定义区间' });
  await expect(panel).toBeVisible();
  await pickDate(page, panel, '开始日期', from);
  await pickDate(page, panel, '结束日期', to);
  await panel.getByRole('button', { name: '应用', exact: true }).click();
  await expect(page.getByTestId('finance-view').getByRole('button', { name: `${from} ~ ${to}`, exact: false })).toBeVisible();
}

export interface Booking {
  date: string;
  kind: 'income' | 'expense';
  category?: string;
  item: string;
  amount: string;
  note?: string;
}

/** Fills the open record form and saves it; waits for the form to close. */
export async function fillRecordForm(page: Page, booking: Booking): Promise<void> {
  const form = page.getByTestId('record-form');
  await expect(form).toBeVisible();
  await form.getByRole('group', { name: '收支类型' }).getByRole('button', { name: booking.kind === 'expense' ? '支出' : '收入', exact: true }).click();
  await pickDate(page, form, '日期', booking.date);
  if (booking.kind === 'expense' && booking.category) await choose(page, form, '大类', booking.category);
  await form.getByLabel('子项').fill(booking.item);
  await form.getByLabel('金额（元）').fill(booking.amount);
  await form.getByLabel('备注').fill(booking.note ?? '');
  await form.getByRole('button', { name: '保存', exact: true }).click();
  await expect(form).toBeHidden();
}

/** The overrides record of the ledger as the page holds it (empty lists when absent). */
export async function financeOverrides(page: Page): Promise<{ added: unknown[]; deleted: unknown[] }> {
  const text = await page.evaluate((key) => localStorage.getItem(key), FINANCE_OVERRIDES_KEY);
  const parsed = (text ? JSON.parse(text) : {}) as { added?: unknown[]; deleted?: unknown[] };
  return { added: parsed.added ?? [], deleted: parsed.deleted ?? [] };
}

export interface StoredRecord {
  id: string;
  date: string;
  kind: string;
  category?: string;
  item: string;
  amount: number;
  account?: string;
  note?: string;
}

/** The ledger as the data service holds it (read with the given token). */
export async function serviceRecords(service: Service, token: string): Promise<StoredRecord[]> {
  const response = await fetch(`${service.origin}/api/finance`, { headers: { Authorization: `Bearer ${token}` } });
  const body = (await response.json()) as StoredRecord[] | { records: StoredRecord[] };
  return Array.isArray(body) ? body : body.records;
}

/** Creates a role straight through the data service (as the owner); answers its id. */
export async function createRole(service: Service, token: string, name: string, perms: string[]): Promise<string> {
  const answer = await service.api('POST', '/roles', token, { name, desc: '', perms, store: null });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  return String(answer.id);
}

export async function tokenOf(service: Service, username: string, password: string): Promise<string> {
  const answer = await service.api('POST', '/auth/login', undefined, { username, password });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  return String(answer.token);
}
