// Steps shared by the journeys through the users, permission management and configuration views.

import { createHash } from 'node:crypto';
import { expect, type Page } from '@playwright/test';
import { OWNER_PASSWORD, type Service } from './shell-support';

export const hashPassword = (password: string) => createHash('sha256').update(password, 'utf8').digest('hex');

export async function ownerToken(service: Service): Promise<string> {
  const answer = await service.api('POST', '/auth/login', undefined, { username: 'admin', password: OWNER_PASSWORD });
  return String(answer.token);
}

/** Creates an account straight through the data service (as the owner). */
export async function createAccount(
  service: Service,
  token: string,
  fields: { username: string; name: string; role: string; password: string; extraPerms?: string[]; store?: string },
): Promise<void> {
  const answer = await service.api('POST', '/users', token, {
    username: fields.username,
    name: fields.name,
    role: fields.role,
    store: fields.store ?? 's1',
    passwordHash: hashPassword(fields.password),
    extraPerms: fields.extraPerms ?? [],
  });
  expect(answer.ok, JSON.stringify(answer)).toBe(true);
}

/**
 * Roles, configuration, the people's accounts and the bank account 招商银行 (acc_cmb, with the
 * given opening balance), as the owner; answers the owner's token.
 */
export async function prepareAsOwner(service: Service, people: Array<Parameters<typeof createAccount>[2]>, bankOpening = 0): Promise<string> {
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  await service.api('POST', '/seed/config', owner);
  for (const p of people) await createAccount(service, owner, p);
  const bank = await service.api('POST', '/accounts', owner, { id: 'acc_cmb', name: '招商银行', kind: '银行账户', opening: bankOpening, enabled: true, sortOrder: 1 });
  expect(bank.ok, JSON.stringify(bank)).toBe(true);
  return owner;
}

/** Answers the confirmation dialog with its confirming button. */
export async function confirmWith(page: Page, button: string, message?: string): Promise<void> {
  const dialog = page.getByTestId('confirm-dialog');
  await expect(dialog).toBeVisible();
  if (message) await expect(dialog).toContainText(message);
  await dialog.getByRole('button', { name: button, exact: true }).click();
  await expect(dialog).toBeHidden();
}

/** The yuan figure of a card ("¥1,234.50" → 1234.5). */
export async function cardValue(page: Page, testId: string): Promise<number> {
  const text = (await page.getByTestId(`${testId}-value`).textContent()) ?? '';
  return Number(text.replace(/[¥,]/g, ''));
}

export async function openUsersView(page: Page): Promise<void> {
  await page.getByTestId('user-menu').click();
  await page.getByRole('menuitem', { name: '账户设置' }).click();
  await expect(page.getByTestId('users-view')).toBeVisible();
}

export async function openSecondary(page: Page, name: '门店配置' | '权限管理'): Promise<void> {
  await page.getByTestId('nav-secondary').getByRole('button', { name }).click();
  await expect(page.getByTestId('page-title')).toHaveText(name);
}

/** Picks an option of one of our Select controls by its accessible name. */
export async function choose(page: Page, scope: ReturnType<Page['locator']> | Page, control: string, option: string): Promise<void> {
  await scope.getByRole('combobox', { name: control }).click();
  await page.getByRole('option', { name: option, exact: true }).click();
}

/** Hovers an element and answers the text of the tooltip that opens. */
export async function tooltipOf(page: Page, target: ReturnType<Page['locator']>): Promise<string> {
  // A tooltip opens on the pointer entering: start from outside the target.
  await page.mouse.move(0, 0, { steps: 2 });
  await target.hover();
  const tip = page.getByRole('tooltip');
  await expect(tip).toBeVisible();
  const text = (await tip.textContent()) ?? '';
  await page.mouse.move(1, 1, { steps: 4 });
  await page.mouse.move(0, 0, { steps: 2 });
  await expect(tip).toHaveCount(0);
  return text;
}

export function userRow(page: Page, username: string) {
  return page.getByTestId('user-table').locator(`tr[data-username="${username}"]`);
}
