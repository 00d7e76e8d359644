// The schedule tab of the staff screen against the real data service, on a fixed clock in October
// 2026: a manager schedules the month by menu and wheel, restores the initial schedule, works
// while the data service is down, and two browsers editing one schedule do not undo each other.

import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Locator, Page } from '@playwright/test';
import { expect, openApp, screenshot, signInAs, SHOTS_DIR, test, type Service } from './shell-support';
import { createAccount, ownerToken } from './views-support';

const NOW = new Date('2026-10-08T10:00:00');
const MANAGER = { username: 'dianzhang', name: '周店长', role: 'manager', password: 'dianzhang-pass-1' };
const KEY = 'norvale.schedule.overrides';

const EMPLOYEES = [
  { id: 'e_zhang', code: 'A001', name: '张三', post: '网管', hireDate: '2024-03-01' },
  { id: 'e_li', code: 'A002', name: '李四', post: '收银员', hireDate: '2025-05-01' },
  { id: 'e_wang', code: 'A003', name: '王五', post: '收银员', hireDate: '2023-01-10' },
];

type Cell = { employeeId: string; date: string; shift: string };

/** Roles, the manager's account and the staff archive, straight through the data service. */
async function prepare(service: Service, cells: Cell[] = []): Promise<string> {
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  await service.api('POST', '/seed/config', owner);
  await createAccount(service, owner, MANAGER);
  for (const e of EMPLOYEES) {
    const answer = await service.api('POST', '/employees', owner, { ...e, dept: '营运部', store: 's1', baseSalary: 4000, phone: '', status: '在职', note: '' });
    expect(answer.ok, JSON.stringify(answer)).toBe(true);
  }
  if (cells.length > 0) {
    const answer = await service.api('POST', '/sync/schedules', owner, { items: cells, deleted: [] });
    expect(answer.refused, JSON.stringify(answer)).toEqual([]);
  }
  return owner;
}

async function serviceCells(service: Service, token: string): Promise<Cell[]> {
  const answer = (await service.api('GET', '/schedules', token)) as unknown;
  return (answer as Cell[]).map(({ employeeId, date, shift }) => ({ employeeId, date, shift }));
}

/** Signs in on the fixed clock, then reloads so that the start-up sync runs with the token. */
async function signInAndReload(page: Page, service: Service): Promise<void> {
  await page.clock.setFixedTime(NOW);
  await openApp(page, service);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, MANAGER.username, MANAGER.password);
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
}

async function openSchedule(page: Page): Promise<void> {
  const entry = page.getByTestId('sidebar').locator('[data-nav-entry="员工管理"]');
  const link = entry.getByRole('link', { name: '排班表', exact: true });
  if (await link.isHidden()) await entry.getByRole('button', { name: '展开员工管理' }).click();
  await link.click();
  await expect(page.getByTestId('schedule-tab')).toBeVisible();
  await expect(page.getByTestId('row-name')).toHaveCount(EMPLOYEES.length);
}

const cell = (page: Page, employeeId: string, date: string) => page.locator(`tr[data-employee="${employeeId}"] td[data-date="${date}"]`);
const menu = (page: Page) => page.getByTestId('shift-menu');
const onDuty = (page: Page, date: string) => page.getByTestId('on-duty-row').locator(`td[data-date="${date}"]`);
const hoursRow = (page: Page, employeeId: string) => page.getByTestId('hours-card').locator(`tr[data-employee="${employeeId}"]`);

async function choose(page: Page, target: Locator, shift: string): Promise<void> {
  await target.click();
  await expect(menu(page)).toBeVisible();
  await menu(page).getByRole('menuitem').filter({ hasText: shift }).click();
  await expect(menu(page)).toBeHidden();
}

/** A press outside the grid and the menu. */
async function outside(page: Page): Promise<void> {
  await page.getByText('按排班表自动汇总').click();
}

async function queued(page: Page): Promise<{ shifts: Record<string, unknown>; cleared: unknown[] }> {
  const text = await page.evaluate((key) => localStorage.getItem(key), KEY);
  const parsed = (text ? JSON.parse(text) : {}) as { shifts?: Record<string, unknown>; cleared?: unknown[] };
  return { shifts: parsed.shifts ?? {}, cleared: parsed.cleared ?? [] };
}

async function shot(target: Locator, name: string): Promise<void> {
  mkdirSync(SHOTS_DIR, { recursive: true });
  await target.screenshot({ path: join(SHOTS_DIR, `${name}.png`) });
}

test('a manager schedules October 2026 by menu and wheel and restores the initial schedule', async ({ page, service }) => {
  test.setTimeout(120_000);
  const owner = await prepare(service, [{ employeeId: 'e_wang', date: '2026-10-09', shift: 'night' }]);
  await signInAndReload(page, service);
  await openSchedule(page);

  await expect(page.getByTestId('schedule-month')).toHaveText('2026 年 10 月');
  await expect(page.getByTestId('schedule-description')).toHaveText('2026 年 10 月 · 3 名在职员工 · 点击格子选择班次；选中后可用滚轮快速切换');
  // Rows by position (收银员 before 网管), then hire date.
  await expect(page.getByTestId('row-name')).toHaveText(['王五', '李四', '张三']);
  const tags = page.getByTestId('holiday-tag');
  await expect(tags.filter({ hasText: '国庆' })).toHaveCount(7);
  await expect(tags.first()).toHaveAttribute('title', '法定假日：国庆');
  await expect(page.locator('th[data-today="true"]')).toHaveAttribute('data-day', '2026-10-08');
  await expect(onDuty(page, '2026-10-09')).toHaveText('1');

  await choose(page, cell(page, 'e_zhang', '2026-10-09'), '早班');
  await choose(page, cell(page, 'e_li', '2026-10-09'), '中班');
  await choose(page, cell(page, 'e_zhang', '2026-10-10'), '休息');
  await expect(cell(page, 'e_zhang', '2026-10-09')).toHaveAttribute('data-shift', 'morning');
  await expect(onDuty(page, '2026-10-09')).toHaveText('3');
  await expect(onDuty(page, '2026-10-10')).toHaveText('0');
  await expect(hoursRow(page, 'e_zhang').locator('td')).toHaveText(['张三', '网管', '1 天', '1 天', '8 h', '8.0 h']);

  // The menu over the grid, for people to look at.
  await cell(page, 'e_li', '2026-10-06').click();
  await expect(menu(page)).toBeVisible();
  await expect(menu(page).getByRole('menuitem')).toHaveText(['早早班8h', '中中班8h', '晚晚班8h', '休休息0h', '×清空']);
  await screenshot(page, 'staff-schedule-grid-menu');
  await page.keyboard.press('Escape');
  await expect(menu(page)).toBeHidden();

  // The wheel over the selected cell switches it.
  const zhang9 = cell(page, 'e_zhang', '2026-10-09');
  await zhang9.click();
  await page.keyboard.press('Escape');
  await zhang9.click();
  await outside(page);
  await expect(zhang9).not.toHaveAttribute('data-selected', 'true');
  await choose(page, zhang9, '早班');
  await expect(zhang9).toHaveAttribute('data-selected', 'true');
  await zhang9.hover();
  await page.mouse.wheel(0, 100);
  await expect(zhang9).toHaveAttribute('data-shift', 'middle');
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100);
  await expect(zhang9).toHaveAttribute('data-shift', 'off');
  await expect(onDuty(page, '2026-10-09')).toHaveText('2');

  // Clearing one.
  await choose(page, cell(page, 'e_wang', '2026-10-09'), '清空');
  await expect(cell(page, 'e_wang', '2026-10-09')).toHaveAttribute('data-shift', '');
  await expect(onDuty(page, '2026-10-09')).toHaveText('1');
  await expect(hoursRow(page, 'e_zhang').locator('td')).toHaveText(['张三', '网管', '0 天', '2 天', '0 h', '0.0 h']);
  await expect(hoursRow(page, 'e_li').locator('td')).toHaveText(['李四', '收银员', '1 天', '0 天', '8 h', '8.0 h']);
  await outside(page);
  await screenshot(page, 'staff-schedule-grid');
  await shot(page.getByTestId('hours-card'), 'staff-schedule-hours');

  await expect.poll(() => queued(page), { timeout: 15_000 }).toEqual({ shifts: {}, cleared: [] });
  await expect
    .poll(async () => (await serviceCells(service, owner)).filter((c) => c.date === '2026-10-09' || c.date === '2026-10-10').sort((a, b) => (a.date + a.employeeId).localeCompare(b.date + b.employeeId)))
    .toEqual([
      { employeeId: 'e_li', date: '2026-10-09', shift: 'middle' },
      { employeeId: 'e_zhang', date: '2026-10-09', shift: 'off' },
      { employeeId: 'e_zhang', date: '2026-10-10', shift: 'off' },
    ]);
  await expect(page.getByText('恢复初始')).toHaveCount(0);

  // A change that does not reach the data service stays queued until "恢复初始" drops it.
  await page.route('**/api/schedules', (route) => (route.request().method() === 'POST' ? route.abort() : route.continue()));
  await page.route('**/api/sync/schedules', (route) => route.abort());
  await choose(page, cell(page, 'e_li', '2026-10-20'), '晚班');
  await page.getByText('恢复初始').click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('恢复初始排班');
  await expect(dialog).toContainText('将清除本机的所有排班改动，恢复到初始数据。');
  await dialog.getByRole('button', { name: '恢复', exact: true }).click();
  await expect(cell(page, 'e_li', '2026-10-20')).toHaveAttribute('data-shift', '');
  await expect(page.getByText('恢复初始')).toHaveCount(0);
  expect(await queued(page)).toEqual({ shifts: {}, cleared: [] });
  await expect(cell(page, 'e_li', '2026-10-09')).toHaveAttribute('data-shift', 'middle');

  // The menu closes on a change of month.
  await cell(page, 'e_li', '2026-10-21').click();
  await expect(menu(page)).toBeVisible();
  await page.getByTitle('下个月').click();
  await expect(menu(page)).toBeHidden();
  await expect(page.getByTestId('schedule-month')).toHaveText('2026 年 11 月');
});

test('cells set while the data service is down reach it after a restart and a reload', async ({ page, service }) => {
  test.setTimeout(120_000);
  const owner = await prepare(service, [{ employeeId: 'e_li', date: '2026-10-12', shift: 'morning' }]);
  await signInAndReload(page, service);
  await openSchedule(page);
  await expect(cell(page, 'e_li', '2026-10-12')).toHaveAttribute('data-shift', 'morning');

  await service.stop();
  await choose(page, cell(page, 'e_zhang', '2026-10-12'), '晚班');
  await choose(page, cell(page, 'e_wang', '2026-10-13'), '早班');
  await choose(page, cell(page, 'e_li', '2026-10-12'), '清空');
  await expect(onDuty(page, '2026-10-12')).toHaveText('1');
  await expect.poll(() => queued(page)).toEqual({
    shifts: { '2026-10-12': { e_zhang: 'night' }, '2026-10-13': { e_wang: 'morning' } },
    cleared: ['2026-10-12|e_li'],
  });
  await service.start();
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await expect.poll(() => queued(page), { timeout: 15_000 }).toEqual({ shifts: {}, cleared: [] });
  expect((await serviceCells(service, owner)).sort((a, b) => (a.date + a.employeeId).localeCompare(b.date + b.employeeId))).toEqual([
    { employeeId: 'e_zhang', date: '2026-10-12', shift: 'night' },
    { employeeId: 'e_wang', date: '2026-10-13', shift: 'morning' },
  ]);
  await openSchedule(page);
  await expect(cell(page, 'e_wang', '2026-10-13')).toHaveAttribute('data-shift', 'morning');
});

async function managerPage(browser: Browser, service: Service): Promise<Page> {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript((apiBase) => {
    if (!localStorage.getItem('norvale.api.base')) localStorage.setItem('norvale.api.base', apiBase);
  }, `${service.origin}/api`);
  await signInAndReload(page, service);
  await openSchedule(page);
  return page;
}

test("a stale browser's push does not undo a cell set in another", async ({ browser, service }) => {
  test.setTimeout(120_000);
  const owner = await prepare(service, [
    { employeeId: 'e_zhang', date: '2026-10-14', shift: 'morning' },
    { employeeId: 'e_li', date: '2026-10-14', shift: 'middle' },
  ]);
  const first = await managerPage(browser, service);
  const stale = await managerPage(browser, service);
  await expect(cell(stale, 'e_zhang', '2026-10-14')).toHaveAttribute('data-shift', 'morning');

  // The first browser changes one cell and clears another; the second still shows the old ones.
  await choose(first, cell(first, 'e_zhang', '2026-10-14'), '晚班');
  await choose(first, cell(first, 'e_li', '2026-10-14'), '清空');
  await expect.poll(() => queued(first), { timeout: 15_000 }).toEqual({ shifts: {}, cleared: [] });
  await expect(cell(stale, 'e_zhang', '2026-10-14')).toHaveAttribute('data-shift', 'morning');

  // The stale browser's own write does not arrive, so its change goes with its debounced push.
  await stale.route('**/api/schedules', (route) => (route.request().method() === 'POST' ? route.abort() : route.continue()));
  const pushed = stale.waitForRequest((r) => r.url().endsWith('/api/sync/schedules'));
  await choose(stale, cell(stale, 'e_wang', '2026-10-15'), '早班');
  const body = (await pushed).postDataJSON() as { items: Cell[]; deleted: unknown[] };
  expect(body).toEqual({ items: [{ employeeId: 'e_wang', date: '2026-10-15', shift: 'morning' }], deleted: [] });
  await expect.poll(() => queued(stale), { timeout: 15_000 }).toEqual({ shifts: {}, cleared: [] });

  const held = (await serviceCells(service, owner)).filter((c) => c.date >= '2026-10-14');
  expect(held.sort((a, b) => (a.date + a.employeeId).localeCompare(b.date + b.employeeId))).toEqual([
    { employeeId: 'e_zhang', date: '2026-10-14', shift: 'night' },
    { employeeId: 'e_wang', date: '2026-10-15', shift: 'morning' },
  ]);
  await stale.reload();
  await openSchedule(stale);
  await expect(cell(stale, 'e_zhang', '2026-10-14')).toHaveAttribute('data-shift', 'night');
  await expect(cell(stale, 'e_li', '2026-10-14')).toHaveAttribute('data-shift', '');
  await first.context().close();
  await stale.context().close();
});

test('a manager copies last week onto a chosen week with one push, and exports the month', async ({ page, service }) => {
  test.setTimeout(120_000);
  const owner = await prepare(service, [
    { employeeId: 'e_zhang', date: '2026-10-05', shift: 'morning' },
    { employeeId: 'e_zhang', date: '2026-10-06', shift: 'night' },
    { employeeId: 'e_li', date: '2026-10-07', shift: 'off' },
    { employeeId: 'e_wang', date: '2026-10-14', shift: 'middle' },
  ]);
  await signInAndReload(page, service);
  await openSchedule(page);

  await page.getByRole('button', { name: '复制上周排班' }).click();
  const dialog = page.getByTestId('copy-week-dialog');
  await dialog.getByRole('combobox', { name: '复制到' }).click();
  await page.getByRole('option', { name: '10-12 ~ 10-18', exact: true }).click();
  // 王五 had nothing on Wednesday of the week before: his cell of 10-14 is cleared.
  await expect(dialog.getByTestId('copy-week-summary')).toHaveText(
    '将把上周（2026-10-05 至 2026-10-11）3 名员工的排班复制到 2026-10-12 至 2026-10-18，共改动 4 格，其中 1 格因上周未排班将被清空。',
  );
  await screenshot(page, 'staff-schedule-copy-week');
  const posts: string[] = [];
  page.on('request', (r) => {
    if (r.method() === 'POST' && /\/api\/(schedules|sync\/schedules)$/.test(r.url())) posts.push(new URL(r.url()).pathname);
  });
  const pushed = page.waitForRequest((r) => r.url().endsWith('/api/sync/schedules'));
  await dialog.getByRole('button', { name: '复制 4 格' }).click();
  await expect(page.getByTestId('schedule-notice')).toHaveText('已复制上周排班，共 4 格');
  await expect(cell(page, 'e_zhang', '2026-10-12')).toHaveAttribute('data-shift', 'morning');
  await expect(cell(page, 'e_li', '2026-10-14')).toHaveAttribute('data-shift', 'off');
  await expect(cell(page, 'e_wang', '2026-10-14')).toHaveAttribute('data-shift', '');
  const body = (await pushed).postDataJSON() as { items: Cell[]; deleted: unknown[] };
  expect(body.items).toHaveLength(3);
  expect(body.deleted).toEqual([{ employeeId: 'e_wang', date: '2026-10-14' }]);
  await expect.poll(() => queued(page), { timeout: 15_000 }).toEqual({ shifts: {}, cleared: [] });
  expect(posts.every((p) => p === '/api/sync/schedules')).toBe(true);
  expect((await serviceCells(service, owner)).filter((c) => c.date >= '2026-10-12')).toHaveLength(3);

  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: '导出 Excel' }).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe('排班表_2026-10.xlsx');
  const bytes = readFileSync(await file.path());
  expect(bytes.subarray(0, 2).toString()).toBe('PK');
  await expect(page.getByTestId('schedule-notice')).toHaveText('已导出「排班表_2026-10.xlsx」');
});
