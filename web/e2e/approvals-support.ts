// Steps shared by the approvals journeys: a page per person on the fixed clock, signing in with a
// built-in role under a display name, filing applications through the form, and reading what the
// data service holds.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Browser, type Locator, type Page } from '@playwright/test';
import { openApp, signInAs, signInAsOwner, type Service } from './shell-support';
import { openStaffTab, STAFF_SHOTS_DIR } from './staff-support';
import { createAccount, ownerToken } from './views-support';

/** The browser clock of the journeys: 15 February 2028 (a leap year), in the morning. */
export const NOW = new Date('2028-02-15T09:30:00');

export async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(STAFF_SHOTS_DIR, { recursive: true });
  await page.screenshot({ path: join(STAFF_SHOTS_DIR, `approvals-${name}.png`) });
}

/** A page of its own (a separate browser context) that knows the data service and the clock. */
export async function newPersonPage(browser: Browser, service: Service): Promise<Page> {
  const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  await page.addInitScript((apiBase) => {
    if (!localStorage.getItem('norvale.api.base')) localStorage.setItem('norvale.api.base', apiBase);
  }, `${service.origin}/api`);
  await page.clock.install({ time: NOW });
  return page;
}

/** Creates an account with a built-in role and a display name, signs in and reloads. */
export async function signInAsPerson(page: Page, service: Service, person: { username: string; name: string; role: string }): Promise<string> {
  const password = `${person.username}-pass-1`;
  await createAccount(service, await ownerToken(service), { ...person, password });
  await openApp(page, service);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, person.username, password);
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  return password;
}

/** Signs in as the first owner, reloads, and opens the approvals tab. */
export async function ownerOnApprovals(page: Page, service: Service): Promise<void> {
  await signInAsOwner(page, service);
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await openApprovals(page);
}

export async function openApprovals(page: Page): Promise<void> {
  await openStaffTab(page, '审批');
  await expect(page.getByTestId('staff-approvals')).toBeVisible();
}

/** The list item of the application about `name` (or of the reimbursement whose amount shows). */
export function approvalItem(page: Page, text: string): Locator {
  return page.getByTestId('approvals-list').getByTestId('approval-item').filter({ hasText: text });
}

/** Opens the application form on a type. */
export async function openForm(page: Page, type: '入职' | '离职' | '复职' | '调岗' | '报销'): Promise<Locator> {
  await page.getByTestId('approvals-card').getByRole('button', { name: '发起申请' }).click();
  const form = page.getByTestId('application-form');
  await expect(form).toBeVisible();
  await form.getByRole('group', { name: '申请类型' }).getByRole('button', { name: type, exact: true }).click();
  await expect(form.getByRole('group', { name: '申请类型' }).getByRole('button', { name: type, exact: true })).toHaveAttribute('aria-pressed', 'true');
  return form;
}

/** Approves through the confirmation; answers the message box's text and closes it. */
export async function approveThrough(page: Page, item: Locator, question: string[]): Promise<string> {
  await item.getByRole('button', { name: '通过', exact: true }).click();
  const dialog = page.getByTestId('confirm-dialog');
  for (const line of question) await expect(dialog).toContainText(line);
  await dialog.getByRole('button', { name: '通过', exact: true }).click();
  const box = page.getByTestId('approval-message');
  await expect(box).toBeVisible({ timeout: 20_000 });
  const text = (await box.getByTestId('approval-message-text').innerText()).trim();
  await box.getByRole('button', { name: '知道了' }).click();
  await expect(box).toBeHidden();
  return text;
}

export interface ServiceApproval {
  id: string;
  type: string;
  status: string;
  applicant?: string;
  reviewer?: string;
  payload: Record<string, unknown>;
  [field: string]: unknown;
}

/** The applications as the data service holds them (read with the given token, the owner's by default). */
export async function serviceApprovals(service: Service, token?: string): Promise<ServiceApproval[]> {
  const answer = (await service.api('GET', '/approvals', token ?? (await ownerToken(service)))) as unknown;
  return answer as ServiceApproval[];
}

export async function userIdOf(service: Service, username: string): Promise<string> {
  const users = (await service.api('GET', '/users', await ownerToken(service))) as unknown as Array<{ id: string; username: string }>;
  const user = users.find((u) => u.username === username);
  if (!user) throw new Error(`no account ${username}`);
  return user.id;
}
