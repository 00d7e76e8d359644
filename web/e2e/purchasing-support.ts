// Steps of the purchasing journeys: people and a bank account in the data service, signing in on a
// fixed clock, opening a tab of the purchasing screen, the orders and the ledger as the data service
// holds them, and the cards and orders of the screen.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Locator, type Page } from '@playwright/test';
import { followSidebarLink, signInOnClockAs, type Service } from './shell-support';
import { prepareAsOwner } from './views-support';

export { cardValue, confirmWith } from './views-support';

/** The browsers' clock: 10 October 2026, 10:00 local time (after the built-in orders). */
export const PURCHASE_NOW = new Date('2026-10-10T10:00:00');
export const PURCHASE_DAY = '20261010';
export const PURCHASE_KEY = 'norvale.purchase.overrides';
export const SHOTS = process.env.NORVALE_PURCHASE_SHOTS_DIR ?? '/tmp/shots';

export const MANAGER = { username: 'dianzhang', name: '周店长', role: 'manager', password: 'dianzhang-pass-1' };
export const ACCOUNTANT = { username: 'kuaiji', name: '钱会计', role: 'accountant', password: 'kuaiji-pass-1' };
export const CASHIER = { username: 'shouyin', name: '孙收银', role: 'cashier', password: 'shouyin-pass-1' };
export type Person = typeof MANAGER;

/** Roles, configuration, the people and a bank account, as the owner; answers the owner's token. */
export async function preparePurchasing(service: Service, people: Person[]): Promise<string> {
  return prepareAsOwner(service, people);
}

/** Signs in on the fixed clock, then reloads so that the start-up sync runs with the token. */
export async function signInOnClock(page: Page, service: Service, person: Person): Promise<void> {
  await signInOnClockAs(page, service, PURCHASE_NOW, person.username, person.password);
}

/** Opens a tab of the purchasing screen through the sidebar. */
export async function openPurchaseTab(page: Page, tab: '进货单' | '供应商' | '进货统计' = '进货单'): Promise<void> {
  await followSidebarLink(page, '进货管理', tab);
  await expect(page.getByTestId('purchase-view')).toBeVisible();
  await expect(page.getByTestId('purchase-view').getByRole('tab', { name: tab, exact: true })).toHaveAttribute('data-state', 'active');
}

export const orderCard = (page: Page, code: string): Locator => page.locator(`[data-testid="order-card"][data-code="${code}"]`);

/** Opens the details of an order (when closed). */
export async function openOrder(page: Page, code: string): Promise<Locator> {
  const card = orderCard(page, code);
  const toggle = card.getByRole('button', { name: '明细', exact: true });
  if (await toggle.isVisible()) await toggle.click();
  await expect(card.getByTestId('order-details')).toBeVisible();
  return card;
}

export interface StoredOrder {
  id: string;
  code: string;
  status: string;
  settleStatus?: string;
  total: number;
  financeRecordId?: string | null;
  [field: string]: unknown;
}

export async function serviceOrders(service: Service, token: string): Promise<StoredOrder[]> {
  const response = await fetch(`${service.origin}/api/purchases`, { headers: { Authorization: `Bearer ${token}` } });
  return (await response.json()) as StoredOrder[];
}

export async function serviceSuppliers(service: Service, token: string): Promise<Array<{ id: string; name: string }>> {
  const response = await fetch(`${service.origin}/api/suppliers`, { headers: { Authorization: `Bearer ${token}` } });
  return (await response.json()) as Array<{ id: string; name: string }>;
}

/** The expenses of the ledger on the data service whose note starts with an order number. */
export async function expensesOf(service: Service, token: string, code: string): Promise<Array<{ amount: number; note: string; account: string }>> {
  const response = await fetch(`${service.origin}/api/finance`, { headers: { Authorization: `Bearer ${token}` } });
  const body = (await response.json()) as unknown;
  const list = (Array.isArray(body) ? body : (body as { records: unknown[] }).records) as Array<{ kind: string; amount: number; note: string; account: string }>;
  return list.filter((r) => r.kind === 'expense' && typeof r.note === 'string' && r.note.startsWith(code));
}

/** A supplier and orders straight in the data service (as the owner). */
export async function seedOrders(service: Service, token: string, suppliers: object[], orders: object[]): Promise<void> {
  const answer = await service.api('POST', '/sync/purchase', token, { suppliers, purchases: orders, deletedPurchases: [], deletedSuppliers: [] });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  expect(answer.refused ?? [], JSON.stringify(answer)).toEqual([]);
}

/** A stocked-in order in the wire form. */
export function stockedOrder(id: string, code: string, supplierId: string, lines: Array<[string, number, number]>, fields: object = {}): object {
  const items = lines.map(([name, qty, price]) => ({ name, qty, unit: '箱', price, subtotal: Math.round(qty * price * 100) / 100 }));
  const total = Math.round(items.reduce((s, l) => s + l.subtotal * 100, 0)) / 100;
  return {
    id,
    code,
    date: '2026-10-09',
    supplierId,
    items,
    total,
    status: '已入库',
    settleStatus: '未结账',
    note: '',
    createdBy: '老板',
    createdAt: '2026/10/9 09:00:00',
    confirmedBy: '老板',
    confirmedAt: '2026/10/9 09:30:00',
    settledBy: null,
    settledAt: null,
    settleAccountId: null,
    financeRecordId: null,
    ...fields,
  };
}

export async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `purchasing-${name}.png`) });
}
