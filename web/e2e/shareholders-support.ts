// Steps of the shareholder journeys: signing in on a fixed clock, opening a tab of the shareholders
// screen, its forms, and the equity ledger and the books as the data service holds them.

import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, type Locator, type Page } from '@playwright/test';
import { followSidebarLink, signInOnClockAs, type Service } from './shell-support';
import { choose } from './views-support';

/** The browsers' clock: 10 October 2026, 10:00 local time (before the data service's own today). */
export const SHAREHOLDER_NOW = new Date('2026-10-10T10:00:00');
export const SHAREHOLDER_TODAY = '2026-10-10';
export const SHOTS = join(process.env.NORVALE_SHAREHOLDER_SHOTS_DIR ?? '/tmp/shots', 'shareholders');

export async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

export async function signInOnClock(page: Page, service: Service, username: string, password: string): Promise<void> {
  await signInOnClockAs(page, service, SHAREHOLDER_NOW, username, password, false);
}

export type ShareholderTab = '股东总览' | '股东档案' | '往来台账' | '分红';

/** Opens a tab of the shareholders screen through the sidebar. */
export async function openShareholderTab(page: Page, tab: ShareholderTab): Promise<Locator> {
  await followSidebarLink(page, '股东管理', tab);
  const view = page.getByTestId('shareholder-view');
  await expect(view).toBeVisible();
  await expect(view.getByRole('tab', { name: tab, exact: true })).toHaveAttribute('data-state', 'active');
  return view;
}

export const holderCard = (page: Page, name: string): Locator => page.getByTestId('holder-card').filter({ hasText: name });

export async function addHolder(page: Page, name: string, phone = ''): Promise<void> {
  await page.getByRole('button', { name: '新增股东' }).click();
  const form = page.getByTestId('holder-form');
  await form.getByRole('textbox', { name: '姓名' }).fill(name);
  if (phone) await form.getByRole('textbox', { name: '联系电话' }).fill(phone);
  await form.getByRole('button', { name: '保存' }).click();
  await expect(form).toBeHidden();
}

/** Sets a ratio from the shareholder's card on the overview. */
export async function setRatio(page: Page, name: string, ratio: string, capital = ''): Promise<void> {
  await holderCard(page, name).getByRole('button', { name: '设置持股比例' }).click();
  const form = page.getByTestId('ratio-form');
  await expect(form).toContainText(`设置持股比例 · ${name}`);
  await form.getByRole('textbox', { name: '持股比例（%）' }).fill(ratio);
  if (capital) await form.getByRole('textbox', { name: '出资额（元）' }).fill(capital);
  await form.getByRole('button', { name: '保存' }).click();
  await expect(form).toBeHidden();
}

/** Records an entry from the shareholder's card ("记预支", "记还款", "记出资"). */
export async function recordEntry(page: Page, name: string, button: '记预支' | '记还款' | '记出资', amount: string, note = ''): Promise<void> {
  await holderCard(page, name).getByRole('button', { name: button }).click();
  const form = page.getByTestId('entry-form');
  await form.getByRole('textbox', { name: '金额（元）' }).fill(amount);
  if (note) await form.getByRole('textbox', { name: '备注' }).fill(note);
  await form.getByRole('button', { name: '保存' }).click();
  await expect(form).toBeHidden();
}

/** Registers the default payout account through the profile's edit form. */
export async function registerPayoutAccount(page: Page, name: string, channel: string, accountNo: string, accountName: string): Promise<void> {
  const row = page.getByTestId('profile-table').getByRole('row').filter({ hasText: name });
  await row.getByRole('button', { name: '编辑' }).click();
  const form = page.getByTestId('holder-form');
  await choose(page, form, '收款方式', channel);
  await form.getByRole('textbox', { name: '收款账号' }).fill(accountNo);
  await form.getByRole('textbox', { name: '收款人' }).fill(accountName);
  await form.getByRole('button', { name: '保存' }).click();
  await expect(form).toBeHidden();
}

async function getList<T>(service: Service, token: string, path: string): Promise<T[]> {
  const response = await fetch(`${service.origin}/api${path}`, { headers: { Authorization: `Bearer ${token}` } });
  const body = (await response.json()) as unknown;
  if (Array.isArray(body)) return body as T[];
  const wrapped = (body as { records?: unknown }).records;
  return (Array.isArray(wrapped) ? wrapped : []) as T[];
}

export const equityLedger = (service: Service, token: string) => getList<{ kind: string; amount: number; shareholderId: string; batchId?: string }>(service, token, '/equity-ledger');
export const financeRecords = (service: Service, token: string) => getList<{ id: string }>(service, token, '/finance');
export const payoutRecords = (service: Service, token: string) => getList<{ id: string; status: string; ownerId: string; amount: number }>(service, token, '/payout-records?limit=500');
