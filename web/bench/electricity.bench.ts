// The electricity screen with three years of a venue: about 25,000 finance records and about 1,000
// meter readings and bills with their balance entries from the venue generator, and a meter of
// the bench's own with 300 owing bills. Run with
// `npm --prefix web run bench:electric`. It prints one table of screen steps in the built web UI:
// opening the screen, switching tabs, typing in the readings search, a top-up paying the 300
// owing bills (booking into the ledger) and its revocation, each with the longest main-thread
// task (PerformanceObserver "longtask") and the time from the input to the next frame.
//
// A fresh data service (NORVALE_SERVICE_BIN, else build/service/…) serves web/dist.

import { expect, type Locator, type Page, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { freshDataDir, publishWebUi, removeDataDir, SERVICE_AVAILABLE, SERVICE_BIN, startDataService } from '../testing/dataServiceProcess';
import { generateVenue } from '../testing/venue';
import { seedVenue, signInToService } from '../testing/venue/seed';

const DIST = path.join(path.resolve(import.meta.dirname, '..'), 'dist');
const SEED = Number(process.env.NORVALE_BENCH_SEED ?? 1);
const OWING = 300;

interface Row {
  step: string;
  own: number | null;
  longest: number | null;
  wall?: number;
  measures?: string;
  note?: string;
}

const MEASURES = ['electric:fetch-apply', 'finance:fetch-apply'];

declare global {
  interface Window {
    __bench?: { longtasks: { start: number; duration: number }[]; pending: number; lastNet: number };
  }
}

function instrument(): void {
  const bench = { longtasks: [] as { start: number; duration: number }[], pending: 0, lastNet: 0 };
  Object.assign(window, { __bench: bench });
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) bench.longtasks.push({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch {
    // a browser without long-task timing reports none
  }
  const original = window.fetch.bind(window);
  window.fetch = async (...args: Parameters<typeof fetch>) => {
    bench.pending++;
    try {
      return await original(...args);
    } finally {
      bench.pending--;
      bench.lastNet = performance.now();
    }
  };
}

/** Waits until no request is open, 300 ms after the last answer and 500 ms after the last long task. */
async function settle(page: Page): Promise<void> {
  await page
    .waitForFunction(
      () => {
        const bench = window.__bench;
        if (!bench) return true;
        const now = performance.now();
        const lastTask = bench.longtasks.reduce((end, t) => Math.max(end, t.start + t.duration), 0);
        return bench.pending === 0 && now - bench.lastNet > 300 && now - lastTask > 500;
      },
      undefined,
      { timeout: 30_000, polling: 100 },
    )
    .catch(() => undefined);
}

/** The longest task since `since` and the stores' own measures ("electric:fetch-apply" …). */
const figuresSince = (page: Page, since: number) =>
  page.evaluate(
    ({ since, names }) => ({
      longest: (window.__bench?.longtasks ?? []).filter((t) => t.start + t.duration >= since).reduce((max, t) => Math.max(max, t.duration), 0),
      measures: names
        .map((name) => [name, performance.getEntriesByName(name).filter((e) => e.startTime >= since)] as const)
        .filter(([, list]) => list.length > 0)
        .map(([name, list]) => `${name} ${list.map((e) => e.duration.toFixed(0)).join('/')}`)
        .join('，'),
    }),
    { since, names: MEASURES },
  );

/** Presses the element from inside the page and answers the ms until the frame after. */
async function clickToFrame(element: Locator): Promise<number> {
  await element.scrollIntoViewIfNeeded();
  return element.evaluate(
    (el) =>
      new Promise<number>((resolve) => {
        const box = el.getBoundingClientRect();
        const at = { bubbles: true, cancelable: true, composed: true, button: 0, clientX: box.x + box.width / 2, clientY: box.y + box.height / 2 };
        const started = performance.now();
        el.dispatchEvent(new PointerEvent('pointerdown', { ...at, buttons: 1, pointerType: 'mouse', isPrimary: true }));
        el.dispatchEvent(new MouseEvent('mousedown', { ...at, buttons: 1 }));
        el.dispatchEvent(new PointerEvent('pointerup', { ...at, pointerType: 'mouse', isPrimary: true }));
        el.dispatchEvent(new MouseEvent('mouseup', at));
        el.dispatchEvent(new MouseEvent('click', at));
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
      }),
  );
}

/** Sets an input's text (as a key press does) and answers the ms until the frame after. */
async function typeToFrame(input: Locator, text: string): Promise<number> {
  return input.evaluate(
    (el, text) =>
      new Promise<number>((resolve) => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        const started = performance.now();
        setter.call(el, text);
        el.dispatchEvent(new Event('input', { bubbles: true }));
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
      }),
    text,
  );
}

/** Picks an option of one of our Select controls. */
async function choose(scope: Locator, control: string, option: string): Promise<void> {
  await scope.getByRole('combobox', { name: control }).click();
  await scope.page().getByRole('option', { name: option, exact: true }).click();
}

const pad = (n: number) => String(n).padStart(2, '0');
const dateText = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const fen = (yuan: number) => Math.round(yuan * 100);

/** A meter of its own with 300 readings over the last 300 days, each bill owing in full, no balance entries. */
function owingMeter() {
  const meter = { id: 'mtr_bench_owing', name: '三楼机房', serial: '3300100200399', location: '三楼', ratio: 40, price: 0.66, active: true, openingBalance: 0, note: '' };
  const readings: object[] = [];
  const bills: object[] = [];
  let value = 1000;
  for (let i = 0; i < OWING; i += 1) {
    const day = new Date();
    day.setDate(day.getDate() - (OWING - i));
    const date = dateText(day);
    const prev = value;
    value += 20 + ((i * 7) % 30);
    const usage = (value - prev) * meter.ratio;
    const amount = fen(usage * meter.price) / 100;
    readings.push({ id: `rd_bench_${i}`, meterId: meter.id, date, value, ratio: meter.ratio, price: meter.price, readBy: '周店长', note: '' });
    bills.push({
      id: `bl_bench_${i}`,
      code: `EL-${date.replaceAll('-', '')}-09`,
      meterId: meter.id,
      readingId: `rd_bench_${i}`,
      date,
      prevValue: prev,
      currValue: value,
      ratio: meter.ratio,
      price: meter.price,
      usage,
      amount,
      deducted: 0,
      dueAmount: amount,
      status: '欠费',
      createdBy: '周店长',
      createdAt: `${date.replaceAll('-', '/')} 09:00:00`,
      clearedAt: '',
      note: '',
    });
  }
  return { meters: [meter], readings, bills, entries: [] };
}

function printTable(rows: Row[], heading: string): void {
  const ms = (v: number | null | undefined) => (v === null || v === undefined ? '—' : v.toFixed(v < 10 ? 1 : 0));
  const lines = [
    ['步骤', '本身 ms', '最长任务 ms', '用时 ms', '测量 ms'],
    ...rows.map((r) => [r.step, ms(r.own), r.longest === null ? '—' : r.longest === 0 ? '< 50' : r.longest.toFixed(0), r.wall === undefined ? '' : String(r.wall), r.measures ?? '']),
  ];
  const width = (t: string) => [...t].reduce((w, ch) => w + (/[\u2e80-\uffff]/.test(ch) ? 2 : 1), 0);
  const widths = lines[0].map((_, c) => Math.max(...lines.map((l) => width(l[c]))));
  const out = lines.map((l) => l.map((t, c) => (c === 0 || c === 4 ? t + ' '.repeat(widths[c] - width(t)) : ' '.repeat(widths[c] - width(t)) + t)).join('  ').trimEnd());
  out.splice(1, 0, widths.map((w) => '-'.repeat(w)).join('  '));
  const notes = rows.filter((r) => r.note).map((r) => `  · ${r.step}: ${r.note}`);
  console.log(['', heading, '', ...out, ...(notes.length ? ['', '说明:', ...notes] : []), ''].join('\n'));
}

test('the electricity screen with three years of a venue', async ({ page }) => {
  test.skip(!SERVICE_AVAILABLE, `数据服务不存在: ${SERVICE_BIN || '(NORVALE_SERVICE_BIN 未设置)'}`);
  expect(existsSync(path.join(DIST, 'index.html')), `先构建界面: npm --prefix web run build (${DIST})`).toBe(true);
  const rows: Row[] = [];
  const ownerPassword = `bench-${Math.random().toString(36).slice(2, 12)}`;
  const dataDir = freshDataDir();
  publishWebUi(DIST, dataDir);
  const service = await startDataService({ dataDir, ownerPassword });
  let heading = '';
  try {
    let started = Date.now();
    const venue = generateVenue({ seed: SEED });
    const session = await signInToService(`${service.origin}/api`, 'admin', ownerPassword);
    const report = await seedVenue(session, venue, () => undefined);
    const api = async (method: string, resource: string, body?: unknown) => {
      const response = await fetch(`${service.origin}/api${resource}`, { method, headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${session.token}` }, body: body === undefined ? undefined : JSON.stringify(body) });
      return (await response.json()) as Record<string, unknown>;
    };
    const answer = await api('POST', '/sync/electric', { ...owingMeter(), deletedMeters: [], deletedReadings: [], deletedBills: [] });
    expect(answer.ok, JSON.stringify(answer).slice(0, 300)).toBe(true);
    const readings = ((await api('GET', '/meter-readings')) as unknown as unknown[]).length;
    const logs = ((await api('GET', '/electric-balance')).logs as unknown[]).length;
    heading =
      `[bench] 种子 ${SEED}：${readings} 期抄表与电费单、${logs} 条余额流水（其中「三楼机房」${OWING} 张欠费单为本基准所加）、${venue.finance.length} 条财务记录；写入 ${Date.now() - started} ms` +
      (report.refused.length + report.errors.length > 0 ? `；拒收 ${report.refused.length} 条，错误 ${report.errors.length} 个` : '');
    console.log(heading);

    await page.addInitScript(instrument);
    await page.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${service.origin}/api`);
    await page.goto(`${service.origin}/`);
    await expect(page.getByTestId('login-checking')).toBeHidden();
    await page.getByPlaceholder('账号', { exact: true }).fill('admin');
    await page.getByPlaceholder('密码', { exact: true }).fill(ownerPassword);
    started = Date.now();
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await expect(page.getByTestId('main-shell')).toBeVisible();
    await page.reload();
    await expect(page.getByTestId('main-shell')).toBeVisible();
    await settle(page);
    rows.push({ step: '登录并重新载入', own: null, ...(await figuresSince(page, 0)), wall: Date.now() - started });

    const step = async (name: string, act: () => Promise<number | null>, note?: string) => {
      try {
        const since = await page.evaluate(() => performance.now());
        const wallStart = Date.now();
        const own = await act();
        await settle(page);
        rows.push({ step: name, own, ...(await figuresSince(page, since)), wall: Date.now() - wallStart, note });
      } catch (error) {
        const shown = (await page.getByTestId('error-box').allTextContents().catch(() => [])).join('；');
        rows.push({ step: name, own: null, longest: null, note: `失败: ${(error as Error).message.split('\n')[0]}${shown ? `（界面：${shown}）` : ''}` });
        await page.keyboard.press('Escape').catch(() => undefined);
      }
    };
    const view = page.getByTestId('electric-view');
    const tab = (name: string) => view.getByRole('tab', { name, exact: true });

    await step('打开 电费管理（电费单）', async () => {
      const entry = page.getByTestId('sidebar').locator('[data-nav-entry="电费管理"]');
      const own = await clickToFrame(entry.getByRole('button', { name: '电费管理', exact: true }).or(entry.getByRole('link', { name: '电费单', exact: true })).first());
      await expect(view.getByTestId('bill-list')).toBeVisible({ timeout: 20_000 });
      return own;
    });
    await step('电费单 显示更多', () => clickToFrame(view.getByRole('button', { name: /^显示更多/ })));
    await step('标签 抄表记录', async () => {
      const own = await clickToFrame(tab('抄表记录'));
      await expect(view.getByTestId('reading-table')).toBeVisible();
      return own;
    });
    const search = view.getByRole('searchbox', { name: '搜索电表 / 日期 / 抄表人' });
    for (const text of ['一', '一楼', '2025', '']) await step(`抄表记录 搜索「${text || '（清空）'}」`, () => typeToFrame(search, text));
    await step('标签 用电统计', async () => {
      const own = await clickToFrame(tab('用电统计'));
      await expect(view.getByTestId('month-list')).toBeVisible();
      return own;
    });
    await step('标签 电表设置', async () => {
      const own = await clickToFrame(tab('电表设置'));
      await expect(view.getByTestId('balance-ledger')).toBeVisible();
      return own;
    });
    await step('标签 电费单', async () => {
      const own = await clickToFrame(tab('电费单'));
      await expect(view.getByTestId('bill-list')).toBeVisible();
      return own;
    });
    await step(
      `充值付清 ${OWING} 笔欠费（账目 ${venue.finance.length} 条）`,
      async () => {
        await view.getByTestId('electric-actions').getByRole('button', { name: '充值', exact: true }).click();
        const dialog = page.getByTestId('topup-dialog');
        await choose(dialog, '电表', '三楼机房');
        await dialog.getByLabel('充值金额').fill('1000000');
        await expect(dialog.getByTestId('topup-preview')).toContainText('欠费全部结清');
        const own = await clickToFrame(dialog.getByRole('button', { name: '确认充值' }));
        await expect(dialog).toBeHidden({ timeout: 30_000 });
        return own;
      },
    );
    await step('撤销这笔充值', async () => {
      await tab('电表设置').click();
      // The top-up sits under its 300 arrears payments: draw pages until it shows.
      const row = view.locator('[data-testid="balance-entry"][data-kind="充值"]').first();
      for (let i = 0; i < 10 && (await row.count()) === 0; i += 1) await view.getByRole('button', { name: /^显示更多（还有 \d+ 条）/ }).last().click({ timeout: 10_000 });
      await settle(page);
      await row.waitFor({ timeout: 20_000 });
      const id = await row.getAttribute('data-entry');
      const own = await clickToFrame(row.getByRole('button', { name: '撤销' }));
      const refusal = view.getByTestId('error-box');
      // The revocation's own movements come first in the ledger: draw pages until the revoked top-up shows.
      const revoked = view.locator(`[data-entry="${id}"][data-revoked="true"]`);
      const more = view.getByRole('button', { name: /^显示更多（还有 \d+ 条）/ }).last();
      const until = Date.now() + 30_000;
      while (Date.now() < until && (await revoked.count()) === 0 && !(await refusal.isVisible())) {
        if (await more.isVisible()) await more.click();
        else await page.waitForTimeout(200);
      }
      if (await refusal.isVisible()) throw new Error((await refusal.textContent()) ?? '');
      await expect(revoked).toBeVisible();
      return own;
    });
  } finally {
    printTable(rows, heading);
    await service.stop();
    removeDataDir(dataDir);
  }
});
