// Steps of the settlement journey: a stocked-in purchase order and a bank account straight in the
// data service, signing in on a fixed clock, the receivables as the data service holds them, rows
// of the bills table and screenshots under /tmp/shots.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Locator, type Page } from '@playwright/test';
import { openFinanceTab } from './finance-support';
import { signInOnClockAs, type Service } from './shell-support';
import { prepareAsOwner } from './views-support';

/** 10:00 on 10 April 2026 in Shanghai. */
export const SETTLEMENT_NOW = new Date('2026-04-10T10:00:00+08:00');
export const ACCOUNTANT = { username: 'kuaiji', name: '钱会计', role: 'accountant', password: 'kuaiji-pass-1' };
export const SHOTS = process.env.NORVALE_SETTLEMENT_SHOTS ?? '/tmp/shots';

export const SUPPLIER = { id: 'sup_e2e', name: '鑫盛烟草批发', contact: '刘经理', phone: '13800000000', settlement: '月结30天', note: '' };

/** A stocked-in, unsettled order in wire form. */
export function stockedOrder(id: string, code: string, date: string, total: number): Record<string, unknown> {
  return {
    id,
    code,
    date,
    supplierId: SUPPLIER.id,
    items: [{ name: '香烟', qty: 2, unit: '条', price: total / 2, subtotal: total }],
    total,
    status: '已入库',
    settleStatus: '未结账',
    note: '',
    createdBy: '周店长',
    createdAt: `${date.replaceAll('-', '/')} 09:00:00`,
    confirmedBy: '周店长',
    confirmedAt: `${date.replaceAll('-', '/')} 10:00:00`,
    settledBy: null,
    settledAt: null,
    settleAccountId: null,
    financeRecordId: null,
  };
}

/** Roles, configuration, the accountant, a bank account and one stocked-in order, as the owner. */
export async function prepareSettlement(service: Service): Promise<string> {
  const owner = await prepareAsOwner(service, [ACCOUNTANT]);
  const pushed = await service.api('POST', '/sync/purchase', owner, {
    suppliers: [SUPPLIER],
    purchases: [stockedOrder('po_e2e_001', 'PO-20260301-01', '2026-03-01', 860.4)],
    deletedPurchases: [],
    deletedSuppliers: [],
  });
  expect(pushed.ok, JSON.stringify(pushed)).toBe(true);
  expect(pushed.refused ?? [], JSON.stringify(pushed)).toEqual([]);
  return owner;
}

/** Signs in on the fixed clock, reloads (start-up sync with the token) and opens 应收应付. */
export async function openSettlement(page: Page, service: Service): Promise<void> {
  await signInOnClockAs(page, service, SETTLEMENT_NOW, ACCOUNTANT.username, ACCOUNTANT.password);
  await openFinanceTab(page, '应收应付');
  await expect(page.getByTestId('finance-tab-settlement')).toBeVisible();
}

export interface StoredReceivable {
  id: string;
  partner: string;
  bill: string;
  amount: number;
  settled: boolean;
  [field: string]: unknown;
}

export async function serviceReceivables(service: Service, token: string): Promise<StoredReceivable[]> {
  const response = await fetch(`${service.origin}/api/receivables`, { headers: { Authorization: `Bearer ${token}` } });
  return (await response.json()) as StoredReceivable[];
}

/** The row of the bills table whose bill number is `bill`. */
export const billRow = (page: Page, bill: string): Locator =>
  page.getByTestId('settlement-row').filter({ has: page.getByTestId('row-bill').getByText(bill, { exact: true }) });

export async function settlementShot(page: Page, name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `settlement-${name}.png`), fullPage: true });
}
