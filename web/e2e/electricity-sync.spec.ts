// Prepaid balances that stay right across machines and outages, against the real data service:
// a top-up made while the data service is down pays the bill once and reaches the data service
// with its one expense; two browsers topping up and reading in turn end on the same balance as
// the data service.

import type { Page } from '@playwright/test';
import { expect, test, type Service } from './shell-support';
import {
  billRow,
  cardValue,
  electricityExpenses,
  MANAGER,
  METER,
  openElectricTab,
  prepareElectricity,
  serviceBalance,
  serviceBills,
  signInOnClock,
  takeReading,
  topUp,
} from './electricity-support';

async function secondBrowser(page: Page, service: Service): Promise<Page> {
  const context = await page.context().browser()!.newContext();
  await context.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${service.origin}/api`);
  return context.newPage();
}

test('offline: a top-up pays the bill once, reaches the data service with one expense, and a later top-up pays nothing twice', async ({ page, service }) => {
  test.setTimeout(240_000);
  const owner = await prepareElectricity(service, [MANAGER]);
  await signInOnClock(page, service, MANAGER);
  await openElectricTab(page, '电费单');
  await takeReading(page, 500);
  await expect.poll(async () => (await serviceBills(service, owner)).map((b) => b.status), { timeout: 15_000 }).toEqual(['欠费']);

  await service.stop();
  await topUp(page, 800);
  await expect(billRow(page, 'EL-20261010-01')).toHaveAttribute('data-status', '已抵扣');
  expect(await cardValue(page, 'card-balance')).toBe(272);

  await service.start();
  await page.reload();
  await openElectricTab(page, '电费单');
  await expect.poll(async () => (await serviceBills(service, owner)).map((b) => [b.deducted, b.status]), { timeout: 20_000 }).toEqual([[528, '已抵扣']]);
  await expect.poll(() => serviceBalance(service, owner, METER.id), { timeout: 20_000 }).toBe(272);
  await expect.poll(() => electricityExpenses(service, owner), { timeout: 20_000 }).toEqual([expect.objectContaining({ amount: 800 })]);
  await expect(billRow(page, 'EL-20261010-01')).toHaveAttribute('data-status', '已抵扣');
  await expect.poll(() => cardValue(page, 'card-balance')).toBe(272);

  await topUp(page, 100);
  await expect.poll(() => cardValue(page, 'card-balance')).toBe(372);
  await expect.poll(() => serviceBalance(service, owner, METER.id), { timeout: 20_000 }).toBe(372);
  expect((await serviceBills(service, owner)).map((b) => b.deducted)).toEqual([528]);
  await expect.poll(async () => (await electricityExpenses(service, owner)).map((r) => r.amount).sort(), { timeout: 20_000 }).toEqual([100, 800]);
});

test('two browsers: top-up here, reading there, top-up here; after reloads both agree with the data service', async ({ page, service }) => {
  test.setTimeout(240_000);
  const owner = await prepareElectricity(service, [MANAGER]);
  await signInOnClock(page, service, MANAGER);
  const other = await secondBrowser(page, service);
  await signInOnClock(other, service, MANAGER);

  await openElectricTab(page, '电费单');
  await topUp(page, 1000);
  await expect.poll(() => serviceBalance(service, owner, METER.id), { timeout: 20_000 }).toBe(1000);

  await openElectricTab(other, '电费单');
  await takeReading(other, 500);
  await expect.poll(async () => (await serviceBills(service, owner)).length, { timeout: 20_000 }).toBe(1);

  await topUp(page, 100);
  await expect.poll(() => serviceBalance(service, owner, METER.id), { timeout: 20_000 }).toBe(572);

  for (const p of [page, other]) {
    await p.reload();
    await openElectricTab(p, '电费单');
    await expect.poll(() => cardValue(p, 'card-balance')).toBe(572);
    await expect(billRow(p, 'EL-20261010-01')).toHaveAttribute('data-status', '已抵扣');
  }
  expect((await serviceBills(service, owner)).map((b) => [b.deducted, b.status])).toEqual([[528, '已抵扣']]);
  expect((await electricityExpenses(service, owner)).map((r) => r.amount).sort((a, b) => a - b)).toEqual([100, 1000]);
  await other.context().close();
});
