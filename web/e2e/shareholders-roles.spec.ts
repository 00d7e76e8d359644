// Who sees what of the shareholders, against the real data service: a role with view and edit but
// not distribute keeps the profiles and gets no "执行分红" (and the data service refuses its
// dividend whatever operator the body names); a store manager has no "股东管理" at all.

import { createRole, tokenOf } from './finance-support';
import { expect, OWNER_PASSWORD, test } from './shell-support';
import { createAccount, ownerToken } from './views-support';
import { addHolder, openShareholderTab, recordEntry, setRatio, signInOnClock } from './shareholders-support';

const CLERK = { username: 'gudong', name: '冯助理', password: 'gudong-pass-1' };
const MANAGER = { username: 'dianzhang', name: '周店长', role: 'manager', password: 'dianzhang-pass-1' };

test('a role with view and edit but not distribute keeps the profiles and cannot execute a dividend', async ({ page, service }) => {
  test.setTimeout(120_000);
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  const role = await createRole(service, owner, '股东助理', ['shareholder:view', 'shareholder:edit']);
  await createAccount(service, owner, { ...CLERK, role });
  const signedIn = await service.api('POST', '/auth/login', undefined, { username: 'admin', password: OWNER_PASSWORD });
  const ownerId = String((signedIn.user as { id?: unknown }).id);

  await signInOnClock(page, service, CLERK.username, CLERK.password);
  await openShareholderTab(page, '股东总览');
  await addHolder(page, '陈静');
  await setRatio(page, '陈静', '100');
  await recordEntry(page, '陈静', '记预支', '800');

  const view = await openShareholderTab(page, '分红');
  await view.getByRole('textbox', { name: '可分配利润（元）' }).fill('900');
  await expect(view.getByTestId('trial-table')).toContainText('¥900.00');
  await expect(view.getByRole('button', { name: '执行分红' })).toHaveCount(0);

  const clerk = await tokenOf(service, CLERK.username, CLERK.password);
  const refused = await service.api('POST', '/equity-distribute', clerk, { storeId: 's1', total: 900, operatorId: ownerId });
  expect(refused.ok).toBe(false);
  const ledger = (await service.api('GET', '/equity-ledger', owner)) as unknown as Array<{ kind: string }>;
  expect(ledger.map((e) => e.kind)).toEqual(['draw']);
});

test('a store manager has no shareholders screen', async ({ page, service }) => {
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  await createAccount(service, owner, MANAGER);
  await signInOnClock(page, service, MANAGER.username, MANAGER.password);
  const sidebar = page.getByTestId('sidebar');
  await expect(sidebar.locator('[data-nav-entry="进货管理"]')).toBeVisible();
  await expect(sidebar.locator('[data-nav-entry="股东管理"]')).toHaveCount(0);
  await expect(sidebar).not.toContainText('股东');
});
