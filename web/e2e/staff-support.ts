// Steps shared by the staff journeys: signing in with a role, opening a tab of the staff screen,
// seeding employees and schedule cells straight into the data service, and reading what the data
// service and the page hold.

import { expect, type Page } from '@playwright/test';
import { type Service, openApp, signInAs } from './shell-support';
import { createAccount, ownerToken } from './views-support';

export const STAFF_OVERRIDES_KEY = 'norvale.staff.overrides';
/** Where the staff screenshots go, for people to look at. */
export const STAFF_SHOTS_DIR = process.env.NORVALE_STAFF_SHOTS_DIR ?? '/tmp/shots';

export type StaffTab = '员工档案' | '排班表' | '工资表' | '审批';

/** Creates an account with a built-in role, signs in with it and reloads (as on a later visit). */
export async function signInWithRole(page: Page, service: Service, username: string, role: string): Promise<string> {
  const password = `${role}-pass-1`;
  await createAccount(service, await ownerToken(service), { username, name: `${username}`, role, password });
  await openApp(page, service);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, username, password);
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  return password;
}

/** Opens the staff screen through the sidebar, then one of its tabs. */
export async function openStaffTab(page: Page, tab: StaffTab = '员工档案'): Promise<void> {
  await page.getByTestId('sidebar').locator('[data-nav-entry="员工管理"]').getByRole('button', { name: '员工管理', exact: true }).click();
  const view = page.getByTestId('staff-view');
  await expect(view).toBeVisible();
  await view.getByRole('tab', { name: tab, exact: true }).click();
}

export interface SeedEmployee {
  id: string;
  code: string;
  name: string;
  post?: string;
  dept?: string;
  store?: string;
  hireDate?: string;
  baseSalary?: number;
  phone?: string;
  status?: string;
  userId?: string | null;
}

/** Stores employees straight in the data service (as the owner). */
export async function seedEmployees(service: Service, employees: SeedEmployee[]): Promise<void> {
  const rows = employees.map((e) => ({ post: '网管', dept: '营运部', store: 's1', hireDate: '2025-03-01', baseSalary: 4000, phone: '', status: '在职', note: '', ...e }));
  const answer = await service.api('POST', '/sync/employees', await ownerToken(service), { employees: rows, deleted: [] });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
  expect(answer.refused ?? [], JSON.stringify(answer)).toEqual([]);
}

/** Sets one schedule cell straight in the data service (as the owner). */
export async function seedCell(service: Service, employeeId: string, date: string, shift = 'morning'): Promise<void> {
  const answer = await service.api('POST', '/schedules', await ownerToken(service), { employeeId, date, shift });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
}

export interface ServiceEmployee {
  id: string;
  code: string;
  name: string;
  [field: string]: unknown;
}

/** The archive as the data service holds it (read as the owner). */
export async function serviceEmployees(service: Service): Promise<ServiceEmployee[]> {
  const response = await fetch(`${service.origin}/api/employees`, { headers: { Authorization: `Bearer ${await ownerToken(service)}` } });
  return (await response.json()) as ServiceEmployee[];
}

/** The employees overrides record as the page holds it (empty queues when absent). */
export async function staffOverrides(page: Page): Promise<{ added: unknown[]; updated: Record<string, unknown>; deleted: unknown[] }> {
  const text = await page.evaluate((key) => localStorage.getItem(key), STAFF_OVERRIDES_KEY);
  const parsed = (text ? JSON.parse(text) : {}) as { added?: unknown[]; updated?: Record<string, unknown>; deleted?: unknown[] };
  return { added: parsed.added ?? [], updated: parsed.updated ?? {}, deleted: parsed.deleted ?? [] };
}

/** The row of one staff number in the archive table. */
export function archiveRow(page: Page, code: string) {
  return page.getByTestId('archive-table').locator(`tr[data-code="${code}"]`);
}
