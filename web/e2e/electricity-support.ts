// Steps of the electricity journeys: people, a bank account and a meter in the data service,
// signing in on a fixed clock, opening a tab of the electricity screen, taking a reading and
// topping up through the dialogs, and what the data service holds (meters, bills, balances and
// the electricity expenses of the ledger).

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Locator, type Page } from '@playwright/test';
import { pickDate } from './finance-support';
import { followSidebarLink, signInOnClockAs, type Service } from './shell-support';
import { choose, prepareAsOwner } from './views-support';

export { cardValue, confirmWith } from './views-support';

/** The browsers' clock: 10 October 2026, 10:00 local time. */
export const ELECTRIC_NOW = new Date('2026-10-10T10:00:00');
export const ELECTRIC_TODAY = '2026-10-10';
export const ELECTRIC_KEY = 'norvale.electric.overrides';
export const SHOTS = process.env.NORVALE_ELECTRIC_SHOTS_DIR ?? '/tmp/shots/electricity';

export const MANAGER = { username: 'dianzhang', name: '周店长', role: 'manager', password: 'dianzhang-pass-1' };
export const ACCOUNTANT = { username: 'kuaiji', name: '钱会计', role: 'accountant', password: 'kuaiji-pass-1' };
export const CASHIER = { username: 'shouyin', name: '孙收银', role: 'cashier', password: 'shouyin-pass-1' };
export type Person = typeof MANAGER;

/** The meter of the worked example: ratio 8, 0.66 yuan per kWh, last read at 400. */
export const METER = { id: 'mtr_hall', name: '一楼大厅', serial: '3300112233445', location: '一楼配电箱', ratio: 8, price: 0.66, active: true, openingBalance: 0, note: '' };
export const FIRST_READING = { id: 'rd_hall_0', meterId: METER.id, date: '2026-10-01', value: 400, ratio: 8, price: 0.66, readBy: '周店长', note: '' };

/** Roles, configuration, the people, a bank account and the meter with its first reading, as the owner. */
export async function prepareElectricity(service: Service, people: Person[], meters: object[] = [METER], readings: object[] = [FIRST_READING]): Promise<string> {
  const owner = await prepareAsOwner(service, people);
  const answer = await service.api('POST', '/sync/electric', owner, { meters, readings, bills: [], deletedMeters: [], deletedReadings: [], deletedBills: [] });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  expect(answer.refused ?? [], JSON.stringify(answer)).toEqual([]);
  return owner;
}

/** Signs in on the fixed clock, then reloads so that the start-up sync runs with the token. */
export async function signInOnClock(page: Page, service: Service, person: Person, now: Date = ELECTRIC_NOW): Promise<void> {
  await signInOnClockAs(page, service, now, person.username, person.password);
}

export type ElectricTab = '电费单' | '抄表记录' | '用电统计' | '电表设置';

/** Opens a tab of the electricity screen through the sidebar. */
export async function openElectricTab(page: Page, tab: ElectricTab = '电费单'): Promise<Locator> {
  await followSidebarLink(page, '电费管理', tab);
  const view = page.getByTestId('electric-view');
  await expect(view).toBeVisible();
  await expect(view.getByRole('tab', { name: tab, exact: true })).toHaveAttribute('data-state', 'active');
  return view;
}

/** Takes a reading through the dialog (of `meter` when given; on `date` when given, else today's default). */
export async function takeReading(page: Page, value: number, date?: string, meter?: string): Promise<void> {
  await page.getByTestId('electric-actions').getByRole('button', { name: '抄表', exact: true }).click();
  const dialog = page.getByTestId('reading-dialog');
  await expect(dialog).toBeVisible();
  if (meter) await choose(page, dialog, '电表', meter);
  if (date) await pickDate(page, dialog, '抄表日期', date);
  await dialog.getByLabel('本期读数（表盘数字）').fill(String(value));
  await dialog.getByRole('button', { name: '确认抄表' }).click();
  await expect(dialog).toBeHidden();
}

/** Tops up through the dialog, paying from the given account. */
export async function topUp(page: Page, amount: number, account = '招商银行'): Promise<void> {
  await page.getByTestId('electric-actions').getByRole('button', { name: '充值', exact: true }).click();
  const dialog = page.getByTestId('topup-dialog');
  await expect(dialog).toBeVisible();
  await dialog.getByLabel('充值金额').fill(String(amount));
  await dialog.getByRole('radio', { name: account }).check();
  await dialog.getByRole('button', { name: '确认充值' }).click();
  await expect(dialog).toBeHidden({ timeout: 15_000 });
}

export const meterCard = (page: Page, name: string): Locator => page.locator(`[data-testid="meter-card"][data-meter="${name}"]`);

/** Adds a meter through the meter dialog. */
export async function addMeterThroughDialog(page: Page, name: string, fields: { location?: string; serial?: string } = {}): Promise<void> {
  await page.getByRole('button', { name: '新增电表' }).click();
  const dialog = page.getByTestId('meter-dialog');
  await dialog.getByLabel('电表名称').fill(name);
  if (fields.location) await dialog.getByLabel('安装位置').fill(fields.location);
  if (fields.serial) await dialog.getByLabel('表号（供电局编号）').fill(fields.serial);
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(dialog).toBeHidden();
}

export const billRow = (page: Page, code: string): Locator => page.locator(`[data-testid="bill-row"][data-code="${code}"]`);

/** The status of every bill on the bills tab, by number. */
export async function billStates(page: Page): Promise<Record<string, string>> {
  const rows = page.getByTestId('bill-row');
  const out: Record<string, string> = {};
  for (let i = 0; i < (await rows.count()); i += 1) {
    const row = rows.nth(i);
    out[(await row.getAttribute('data-code')) ?? ''] = `${await row.getAttribute('data-status')} ${(await row.getByTestId('bill-state').textContent()) ?? ''}`;
  }
  return out;
}

async function get<T>(service: Service, token: string, path: string): Promise<T> {
  const response = await fetch(`${service.origin}/api${path}`, { headers: { Authorization: `Bearer ${token}` } });
  return (await response.json()) as T;
}

export interface StoredBill {
  id: string;
  code: string;
  meterId: string;
  amount: number;
  deducted: number;
  status: string;
}

export const serviceBills = (service: Service, token: string) => get<StoredBill[]>(service, token, '/electric-bills');
export const serviceMeters = (service: Service, token: string) => get<Array<{ id: string; name: string; ratio: number; price: number; active: boolean }>>(service, token, '/meters');

/** The data service's balance of a meter. */
export async function serviceBalance(service: Service, token: string, meterId: string): Promise<number | undefined> {
  const answer = await get<{ balances?: Record<string, number> }>(service, token, '/electric-balance');
  return answer.balances?.[meterId];
}

/** The "固定运营 · 电费" expenses of the ledger on the data service. */
export async function electricityExpenses(service: Service, token: string): Promise<Array<{ id: string; amount: number; note: string; account: string }>> {
  const body = await get<unknown>(service, token, '/finance');
  const list = (Array.isArray(body) ? body : (body as { records: unknown[] }).records) as Array<{ id: string; kind: string; category: string; item: string; amount: number; note: string; account: string }>;
  return list.filter((r) => r.kind === 'expense' && r.category === '固定运营' && r.item === '电费');
}

export async function shot(page: Page, name: string, fullPage = false): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `electricity-${name}.png`), fullPage });
}
