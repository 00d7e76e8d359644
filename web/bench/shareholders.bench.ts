// The shareholders screen with three years of a venue (20 shareholders, 200 equity movements and
// the yearly dividends, beside about 25,000 finance records). Run with
// `npm --prefix web run bench:shareholders`. It prints one table:
//
//   - screen steps in the built web UI: opening the screen and each of its four tabs, a ledger
//     filter chip, typing a profit into the dividend trial, opening the dividend dialog: the
//     longest main-thread task (PerformanceObserver "longtask"), the time from the input to the
//     next frame, and the store's measure ("shareholder:fetch-apply");
//   - the pure computations over the seeded data (in Node, the same modules): the per-shareholder
//     figures, the dividend split, the ratio sum and the transfer list text.
//
// A fresh data service (NORVALE_SERVICE_BIN, else build/service/…) serves web/dist and is seeded
// with the generated venue through its ordinary resources.

import { expect, type Locator, type Page, test } from '@playwright/test';
import { existsSync } from 'node:fs';
import path from 'node:path';
import {
  figuresByShareholder,
  normalizeEntry,
  normalizeShareholder,
  ratioSum,
  splitDividend,
  transferItems,
  transferListText,
  type EquityEntry,
  type Shareholder,
} from '../money/shareholders/shareholderModel';
import { freshDataDir, publishWebUi, removeDataDir, SERVICE_AVAILABLE, SERVICE_BIN, startDataService } from '../testing/dataServiceProcess';
import { generateVenue } from '../testing/venue';
import { seedVenue, signInToService } from '../testing/venue/seed';

const DIST = path.resolve(import.meta.dirname, '..', 'dist');
const SEED = Number(process.env.NORVALE_BENCH_SEED ?? 1);
const MEASURES = ['shareholder:fetch-apply', 'payout:fetch-apply'];

interface Row {
  step: string;
  own: number | null;
  longest: number | null;
  measures?: string;
  note?: string;
}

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
      const response = await original(...args);
      await response
        .clone()
        .arrayBuffer()
        .catch(() => null);
      return response;
    } finally {
      bench.pending--;
      bench.lastNet = performance.now();
    }
  };
}

/** Waits until no request is open, the network has been quiet for 300 ms and no task ran for 500 ms. */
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

async function figuresSince(page: Page, since: number): Promise<{ longest: number; measures: string }> {
  return page.evaluate(
    ({ since, names }) => {
      const longest = (window.__bench?.longtasks ?? []).filter((t) => t.start + t.duration >= since).reduce((max, t) => Math.max(max, t.duration), 0);
      const parts: string[] = [];
      for (const name of names) {
        const entries = performance.getEntriesByName(name).filter((e) => e.startTime >= since);
        if (entries.length > 0) parts.push(`${name} ${entries.map((e) => e.duration.toFixed(0)).join('/')}`);
      }
      return { longest, measures: parts.join('，') };
    },
    { since, names: MEASURES },
  );
}

/** Presses the element from inside the page and answers the ms until the frame after. */
async function clickToFrame(element: Locator): Promise<number> {
  await element.scrollIntoViewIfNeeded();
  return element.evaluate(
    (el) =>
      new Promise<number>((resolve) => {
        const started = performance.now();
        el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, buttons: 1, pointerType: 'mouse', isPrimary: true }));
        el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, buttons: 1 }));
        el.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, button: 0, pointerType: 'mouse', isPrimary: true }));
        el.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0 }));
        el.dispatchEvent(new MouseEvent('click', { bubbles: true, button: 0 }));
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
      }),
  );
}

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

/** The median ms of `runs` calls. */
function timed(run: () => unknown, runs = 50): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    run();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)];
}

function printTable(rows: Row[], heading: string): void {
  const ms = (value: number | null) => (value === null ? '—' : value.toFixed(value < 10 ? 2 : 0));
  const lines = [['步骤', '本身 ms', '最长任务 ms', '测量 ms'], ...rows.map((r) => [r.step, ms(r.own), r.longest === null ? '—' : r.longest === 0 ? '< 50' : r.longest.toFixed(0), r.measures ?? ''])];
  const width = (text: string) => [...text].reduce((w, ch) => w + (/[\u2e80-\uffff]/.test(ch) ? 2 : 1), 0);
  const widths = lines[0].map((_, c) => Math.max(...lines.map((line) => width(line[c]))));
  const fit = (text: string, c: number) => (c === 0 || c === 3 ? text + ' '.repeat(widths[c] - width(text)) : ' '.repeat(widths[c] - width(text)) + text);
  const out = lines.map((line) => line.map(fit).join('  ').trimEnd());
  out.splice(1, 0, widths.map((w) => '-'.repeat(w)).join('  '));
  const notes = rows.filter((r) => r.note).map((r) => `  · ${r.step}: ${r.note}`);
  console.log(['', heading, '', ...out, ...(notes.length ? ['', ...notes] : []), ''].join('\n'));
}

test('the shareholders screen with three years of a venue', async ({ page }) => {
  test.skip(!SERVICE_AVAILABLE, `数据服务不存在: ${SERVICE_BIN || '(NORVALE_SERVICE_BIN 未设置)'}`);
  expect(existsSync(path.join(DIST, 'index.html')), `先构建界面: npm --prefix web run build (${DIST})`).toBe(true);
  const ownerPassword = `bench-${Math.random().toString(36).slice(2, 12)}`;
  const dataDir = freshDataDir();
  publishWebUi(DIST, dataDir);
  const service = await startDataService({ dataDir, ownerPassword });
  const rows: Row[] = [];
  try {
    const started = Date.now();
    const venue = generateVenue({ seed: SEED });
    const session = await signInToService(`${service.origin}/api`, 'admin', ownerPassword);
    const report = await seedVenue(session, venue, () => undefined);
    const heading =
      `[bench] 种子 ${SEED}：${report.shareholders} 位股东、${report.equity} 笔股东往来（含分红）、${venue.finance.length} 条财务记录；写入 ${Date.now() - started} ms` +
      (report.refused.length + report.errors.length > 0 ? `；拒收 ${report.refused.length} 条，错误 ${report.errors.length} 个：${report.errors.slice(0, 3).join('；')}` : '');
    console.log(heading);

    await page.addInitScript(instrument);
    await page.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${service.origin}/api`);
    await page.goto(`${service.origin}/`);
    await expect(page.getByTestId('login-checking')).toBeHidden();
    await page.getByPlaceholder('账号', { exact: true }).fill('admin');
    await page.getByPlaceholder('密码', { exact: true }).fill(ownerPassword);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await expect(page.getByTestId('main-shell')).toBeVisible();
    await settle(page);

    const view = page.getByTestId('shareholder-view');
    const step = async (name: string, act: () => Promise<number>) => {
      const since = await page.evaluate(() => performance.now());
      try {
        const own = await act();
        await settle(page);
        rows.push({ step: name, own, ...(await figuresSince(page, since)) });
      } catch (error) {
        rows.push({ step: name, own: null, longest: null, note: `失败: ${(error as Error).message.split('\n')[0]}` });
        await page.keyboard.press('Escape').catch(() => undefined);
      }
    };
    const tab = (name: string, ready: string) => async () => {
      const own = await clickToFrame(view.getByRole('tab', { name, exact: true }));
      await expect(view.getByTestId(ready)).toBeVisible();
      return own;
    };

    await step('打开 股东管理（股东总览）', async () => {
      const entry = page.getByTestId('sidebar').locator('[data-nav-entry="股东管理"]');
      const own = await clickToFrame(entry.getByRole('button', { name: '股东管理', exact: true }).or(entry.getByRole('link', { name: '股东总览', exact: true })).first());
      await expect(page.getByTestId('holder-card').first()).toBeVisible({ timeout: 20_000 });
      return own;
    });
    await step('标签 股东档案', tab('股东档案', 'profile-table'));
    await step('标签 往来台账', tab('往来台账', 'ledger-table'));
    await step('台账 筛选「预支」', () => clickToFrame(view.getByRole('button', { name: /^预支 \d+$/ })));
    await step('台账 筛选「全部」', () => clickToFrame(view.getByRole('button', { name: /^全部 \d+$/ })));
    await step('标签 分红', tab('分红', 'history-detail'));
    await step('分红试算 输入 896259.52', () => typeToFrame(view.getByRole('textbox', { name: '可分配利润（元）' }), '896259.52'));
    await step('打开「执行分红」（含预览）', async () => {
      const own = await clickToFrame(view.getByRole('button', { name: '执行分红' }));
      await expect(page.getByTestId('dividend-preview')).toBeVisible();
      await page.keyboard.press('Escape');
      return own;
    });
    await step('标签 股东总览', tab('股东总览', 'card-ratio'));

    // ---- the pure computations over what the data service holds --------------------------------
    const read = async (p: string) => (await (await fetch(`${service.origin}/api${p}`, { headers: { Authorization: `Bearer ${session.token}` } })).json()) as unknown[];
    const holders = (await read('/shareholders')).map(normalizeShareholder).filter((s): s is Shareholder => s !== null);
    const entries = (await read('/equity-ledger')).map(normalizeEntry).filter((e): e is EquityEntry => e !== null);
    const lines = splitDividend(holders, 896259.52);
    const booked = lines.map((l) => ({ shareholderId: l.shareholderId, name: l.name, amount: l.amount }));
    const pure: Array<[string, () => unknown]> = [
      [`figuresByShareholder（${entries.length} 笔）`, () => figuresByShareholder(entries)],
      [`splitDividend（${holders.length} 位）`, () => splitDividend(holders, 896259.52)],
      ['ratioSum（在职）', () => ratioSum(holders.filter((h) => h.enabled))],
      ['transferItems + transferListText', () => transferListText(transferItems(booked, []), '2026-04-08')],
    ];
    for (const [name, run] of pure) rows.push({ step: `函数 ${name}`, own: timed(run), longest: null });
    printTable(rows, `${heading}\n函数行：Node 里 50 次调用的中位数`);
  } finally {
    await service.stop();
    removeDataDir(dataDir);
  }
});
