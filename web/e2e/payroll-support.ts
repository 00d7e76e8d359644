// Steps of the payroll journeys: accounts and the archive straight in the data service, signing
// in on a fixed clock, the payslips and the ledger as the data service holds them, and locating
// rows and cells of the payroll table.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Browser, type Locator, type Page } from '@playwright/test';
import { signInOnClockAs, type Service } from './shell-support';
import { openStaffTab, STAFF_SHOTS_DIR } from './staff-support';
import { prepareAsOwner } from './views-support';

/** The browsers' clock: 15 February 2028 (a leap February), 10:00 local time. */
export const PAYROLL_NOW = new Date('2028-02-15T10:00:00');
export const PAYROLL_KEY = 'norvale.payroll.overrides';

export const ACCOUNTANT = { username: 'kuaiji', name: '钱会计', role: 'accountant', password: 'kuaiji-pass-1' };
export const MANAGER = { username: 'dianzhang', name: '周店长', role: 'manager', password: 'dianzhang-pass-1' };
export type Person = typeof ACCOUNTANT;

export interface PayrollEmployee {
  id: string;
  code: string;
  name: string;
  post: string;
  hireDate: string;
  baseSalary: number;
  status: string;
  leaveDate?: string;
}

/** Roles, configuration, the two accounts of people, a bank account and the archive, as the owner. */
export async function preparePayroll(service: Service, employees: PayrollEmployee[]): Promise<string> {
  const owner = await prepareAsOwner(service, [ACCOUNTANT, MANAGER]);
  const rows = employees.map((e) => ({ dept: '营运部', store: 's1', phone: '', note: '', ...e }));
  const answer = await service.api('POST', '/sync/employees', owner, { employees: rows, deleted: [] });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  return owner;
}

/** Signs in on the fixed clock, then reloads so that the start-up sync runs with the token. */
export async function signInOnClock(page: Page, service: Service, person: Person): Promise<void> {
  await signInOnClockAs(page, service, PAYROLL_NOW, person.username, person.password);
}

/** A second browser (its own storage) signed in as `person` on the payroll tab. */
export async function payrollPage(browser: Browser, service: Service, person: Person): Promise<Page> {
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript((apiBase) => {
    if (!localStorage.getItem('norvale.api.base')) localStorage.setItem('norvale.api.base', apiBase);
  }, `${service.origin}/api`);
  await signInOnClock(page, service, person);
  await openPayroll(page);
  return page;
}

export async function openPayroll(page: Page): Promise<void> {
  await openStaffTab(page, '工资表');
  await expect(page.getByTestId('payroll-tab')).toBeVisible();
}

/** Reloads the page and opens the payroll tab again (what another person sees when they look). */
export async function reopenPayroll(page: Page): Promise<void> {
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await openPayroll(page);
}

export const slipRow = (page: Page, employeeId: string): Locator => page.getByTestId('payroll-table').locator(`tr[data-employee="${employeeId}"]`);

export const amountCell = (page: Page, employeeId: string, key: 'base' | 'fullAttendance' | 'overtime' | 'deduction' | 'note'): Locator =>
  slipRow(page, employeeId).locator(`td[data-amount="${key}"]`);

/** Types into an amount input and leaves it with Enter or Tab. */
export async function typeAmount(page: Page, employeeId: string, key: 'base' | 'fullAttendance' | 'overtime' | 'deduction', text: string, leave: 'Enter' | 'Tab' = 'Enter'): Promise<void> {
  const input = amountCell(page, employeeId, key).locator('input');
  await input.click();
  await input.fill(text);
  await input.press(leave);
}

export interface ServicePayslip {
  id: string;
  month: string;
  employeeId: string;
  status: string;
  base: number;
  fullAttendance: number;
  overtime: number;
  deduction: number;
  net: number;
  note: string;
  reviewedBy: string;
  submittedBy: string;
  paidBy: string;
  accountId: string;
  financeRecordId: string;
  [field: string]: unknown;
}

/** The payslips as the data service holds them (read as the owner), by id. */
export async function servicePayslips(service: Service, token: string): Promise<Record<string, ServicePayslip>> {
  const response = await fetch(`${service.origin}/api/payslips`, { headers: { Authorization: `Bearer ${token}` } });
  const list = (await response.json()) as ServicePayslip[];
  return Object.fromEntries(list.map((s) => [s.id, s]));
}

/** The payroll overrides record as the page holds it. */
export async function payrollQueue(page: Page): Promise<{ pending: Record<string, unknown>; deleted: unknown[] }> {
  const text = await page.evaluate((key) => localStorage.getItem(key), PAYROLL_KEY);
  const parsed = (text ? JSON.parse(text) : {}) as { pending?: Record<string, unknown>; deleted?: unknown[] };
  return { pending: parsed.pending ?? {}, deleted: parsed.deleted ?? [] };
}

/** Saves a screenshot of the whole page for people to look at. */
export async function payrollShot(page: Page, name: string): Promise<void> {
  mkdirSync(STAFF_SHOTS_DIR, { recursive: true });
  await page.screenshot({ path: join(STAFF_SHOTS_DIR, `${name}.png`), fullPage: true });
}
