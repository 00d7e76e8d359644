// The small venue of the home and revenue journeys, stored over HTTP before the first start (so
// that the start-up purchasing and electricity seeds are skipped): a ledger around September and
// October 2026, a bank account with an opening balance, four employees, three purchase orders, a
// meter with an owed bill and an overdue receivable. Signing in on a fixed clock in Shanghai.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Page } from '@playwright/test';
import { signInOnClockAs, type Service } from './shell-support';
import { prepareAsOwner } from './views-support';

export const HOME_NOW = new Date('2026-10-10T10:00:00+08:00');
export const CASHIER = { username: 'shouyin', name: '孙收银', role: 'cashier', password: 'shouyin-pass-1' };
export const SHOTS = process.env.NORVALE_SHOTS ?? '/tmp/shots';

let seq = 0;
const record = (date: string, kind: 'income' | 'expense', item: string, amount: number, account: string, category?: string) => ({
  id: `fr_home_${String(++seq).padStart(2, '0')}`,
  date,
  kind,
  item,
  amount,
  account,
  ...(category ? { category } : {}),
});

/** Range 2026-09-01 ~ 2026-10-10 (40 days); its previous period is 2026-07-23 ~ 2026-08-31. */
export const LEDGER = [
  record('2026-07-22', 'income', '网费收入', 999, 'company'),
  record('2026-08-15', 'income', '网费收入', 1000, 'company'),
  record('2026-09-05', 'income', '网费收入', 1500.5, 'company'),
  record('2026-10-08', 'income', '商品零售', 800, 'acc_cmb'),
  record('2026-10-09', 'expense', '电费', 300.25, 'acc_cmb', '固定运营'),
  record('2026-10-10', 'income', '网费收入', 200, 'company'),
];

const SUPPLIER = { id: 'sup_home', name: '鑫盛烟草批发', contact: '刘经理', phone: '13800000000', settlement: '月结30天', note: '' };
const order = (id: string, code: string, date: string, total: number, status: string) => ({
  id,
  code,
  date,
  supplierId: SUPPLIER.id,
  items: [{ name: '香烟', qty: 1, unit: '条', price: total, subtotal: total }],
  total,
  status,
  settleStatus: '未结账',
  note: '',
  createdBy: '老板',
  createdAt: `${date.replaceAll('-', '/')} 09:00:00`,
  confirmedBy: status === '已入库' ? '老板' : null,
  confirmedAt: status === '已入库' ? `${date.replaceAll('-', '/')} 09:30:00` : null,
  settledBy: null,
  settledAt: null,
  settleAccountId: null,
  financeRecordId: null,
});
const ORDERS = [
  order('po_home_1', 'PO-20261009-01', '2026-10-09', 860.4, '已入库'),
  order('po_home_2', 'PO-20261009-02', '2026-10-09', 100, '已取消'),
  order('po_home_3', 'PO-20261010-01', '2026-10-10', 50, '草稿'),
];

const METER = { id: 'mtr_hall', name: '一楼大厅', serial: '3300112233445', location: '一楼配电箱', ratio: 8, price: 0.66, active: true, openingBalance: 100, note: '' };
const READINGS = [
  { id: 'rd_hall_0', meterId: METER.id, date: '2026-10-01', value: 400, ratio: 8, price: 0.66, readBy: '老板', note: '' },
  { id: 'rd_hall_1', meterId: METER.id, date: '2026-10-05', value: 500, ratio: 8, price: 0.66, readBy: '老板', note: '' },
];
const BILL = {
  id: 'bl_hall_1',
  code: 'EL-20261005-01',
  meterId: METER.id,
  readingId: 'rd_hall_1',
  date: '2026-10-05',
  prevValue: 400,
  currValue: 500,
  ratio: 8,
  price: 0.66,
  usage: 800,
  amount: 528,
  deducted: 0,
  dueAmount: 528,
  status: '欠费',
  createdBy: '老板',
  createdAt: '2026/10/5 09:00:00',
  clearedAt: '',
  note: '',
};

const RECEIVABLE = { id: 'ar_home_1', partner: '美团', bill: 'AR-2026-021', amount: 1200, date: '2026-09-01', terms: '月结30天', source: '平台结算', incomeItem: '美团收入', settled: false };

const employee = (id: string, name: string, status: string) => ({ id, code: id.toUpperCase(), name, post: '网管', dept: '营运部', store: 's1', hireDate: '2025-03-01', baseSalary: 4000, phone: '', status, note: '' });
const EMPLOYEES = [employee('e_h1', '张一', '在职'), employee('e_h2', '李二', '在职'), employee('e_h3', '王三', '试用'), employee('e_h4', '赵四', '离职')];

async function push(service: Service, token: string, path: string, body: object): Promise<void> {
  const answer = await service.api('POST', path, token, body);
  expect(answer.ok, `${path} ${JSON.stringify(answer)}`).toBe(true);
  expect(answer.refused ?? [], `${path} ${JSON.stringify(answer)}`).toEqual([]);
}

/** Roles, configuration, the cashier, the bank account and the venue, as the owner. */
export async function prepareVenue(service: Service): Promise<void> {
  const owner = await prepareAsOwner(service, [CASHIER], 5000);
  await push(service, owner, '/sync/finance', { records: LEDGER, deleted: [] });
  await push(service, owner, '/sync/purchase', { suppliers: [SUPPLIER], purchases: ORDERS, deletedPurchases: [], deletedSuppliers: [] });
  await push(service, owner, '/sync/electric', { meters: [METER], readings: READINGS, bills: [BILL], deletedMeters: [], deletedReadings: [], deletedBills: [] });
  await push(service, owner, '/sync/receivables', { receivables: [RECEIVABLE], deleted: [] });
  await push(service, owner, '/sync/employees', { employees: EMPLOYEES, deleted: [] });
}

/** Signs in on the fixed clock, then reloads so that the start-up sync runs with the token. */
export async function signInOnClock(page: Page, service: Service, username: string, password: string): Promise<void> {
  await signInOnClockAs(page, service, HOME_NOW, username, password);
}

/** Opens the home overview through the sidebar. */
export async function openHome(page: Page): Promise<void> {
  await page.getByTestId('sidebar').locator('[data-nav-entry="仪表盘"]').getByRole('button', { name: '仪表盘', exact: true }).click();
  await expect(page.getByTestId('home-view')).toBeVisible();
}

export async function shot(page: Page, area: string, name: string): Promise<void> {
  mkdirSync(join(SHOTS, area), { recursive: true });
  await page.screenshot({ path: join(SHOTS, area, `${name}.png`), fullPage: true });
}

/** The rows of a summary card as "label value" texts. */
export async function summaryRows(page: Page, key: string): Promise<string[]> {
  const rows = page.getByTestId(`summary-${key}`).getByTestId('summary-row');
  return (await rows.allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
}
