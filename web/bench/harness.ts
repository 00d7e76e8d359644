// What the benchmarks share: a fresh data service serving web/dist and seeded with the venue
// generator's data, the page's instruments (long tasks, requests in flight), the timing of one
// input to the next frame, waiting for a quiet page, and the printed tables.

import { expect, type Locator, type Page, test } from '@playwright/test';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { freshDataDir, publishWebUi, removeDataDir, SERVICE_AVAILABLE, SERVICE_BIN, startDataService } from '../testing/dataServiceProcess';
import type { Venue } from '../testing/venue';
import { seedVenue, signInToService } from '../testing/venue/seed';

const WEB = path.resolve(import.meta.dirname, '..');
const DIST = path.join(WEB, 'dist');
export const SEED = Number(process.env.NORVALE_BENCH_SEED ?? 1);
/** NORVALE_BENCH_END=YYYY-MM: the venue's last month. */
export const END_MONTH = process.env.NORVALE_BENCH_END || undefined;
/** NORVALE_BENCH_VERBOSE=1 tells more of what the page does. */
export const VERBOSE = process.env.NORVALE_BENCH_VERBOSE === '1';
const SETTLE_LIMIT_MS = 30_000;

/** A step whose control or function is not there: the table says so and the bench goes on. */
export class Skip extends Error {}

// ---- the data service ---------------------------------------------------------------------

export interface BenchService {
  origin: string;
  ownerPassword: string;
  stop(): Promise<void>;
}

/**
 * A fresh data service with web/dist published into it and an owner of a password of its own;
 * skips the bench when there is no data service, fails it when the web UI is not built.
 */
export async function startBenchService(): Promise<BenchService> {
  test.skip(!SERVICE_AVAILABLE, `数据服务不存在: ${SERVICE_BIN || '(NORVALE_SERVICE_BIN 未设置)'}`);
  expect(existsSync(path.join(DIST, 'index.html')), `先构建界面: npm --prefix web run build (${DIST})`).toBe(true);
  const ownerPassword = `bench-${Math.random().toString(36).slice(2, 12)}`;
  const dataDir = freshDataDir();
  publishWebUi(DIST, dataDir);
  const service = await startDataService({ dataDir, ownerPassword });
  return {
    origin: service.origin,
    ownerPassword,
    stop: async () => {
      await service.stop();
      removeDataDir(dataDir);
    },
  };
}

/** Signs in to the data service as the owner and writes the venue through its ordinary resources. */
export async function seedBenchVenue(service: BenchService, venue: Venue) {
  const session = await signInToService(`${service.origin}/api`, 'admin', service.ownerPassword);
  const report = await seedVenue(session, venue, () => undefined);
  return { session, report };
}

/** What the data service did not take, for the heading: empty when it took everything. */
export function seedProblems(report: { refused: unknown[]; errors: string[] }, detail = false): string {
  if (report.refused.length + report.errors.length === 0) return '';
  return `；拒收 ${report.refused.length} 条，错误 ${report.errors.length} 个` + (detail ? `：${report.errors.slice(0, 3).join('；')}` : '');
}

// ---- the page -----------------------------------------------------------------------------

declare global {
  interface Window {
    __bench?: { longtasks: { start: number; duration: number }[]; pending: number; lastNet: number };
  }
}

// Installed before the page's own scripts on every load: long tasks (buffered, so those of the
// first script count too) and the number of requests in flight.
function instrument(readBodies: boolean): void {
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
      // Count the body's download as part of the request (the copy keeps it for the caller).
      if (readBodies)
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

/**
 * Instruments every page load and points the app at the bench's data service. With `readBodies`
 * false a request counts as done when its answer's headers arrive.
 */
export async function preparePage(page: Page, service: BenchService, { readBodies = true } = {}): Promise<void> {
  await page.addInitScript(instrument, readBodies);
  await page.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${service.origin}/api`);
}

/** Prints the page's errors (all its messages with NORVALE_BENCH_VERBOSE=1). */
export function echoPageConsole(page: Page): void {
  page.on('console', (message) => {
    // Failed requests are expected: a bench may hold some back and stops the service at the end.
    if (VERBOSE || (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))) console.log(`[page] ${message.type()}: ${message.text()}`);
  });
}

/** Opens the app and fills the sign-in form with the owner's name and password. */
export async function fillSignIn(page: Page, service: BenchService): Promise<void> {
  await page.goto(`${service.origin}/`);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await page.getByPlaceholder('账号', { exact: true }).fill('admin');
  await page.getByPlaceholder('密码', { exact: true }).fill(service.ownerPassword);
}

/** Presses 「登录」 and waits for the shell; with `reload`, loads the page again and waits for the shell. */
export async function submitSignIn(page: Page, { reload = false } = {}): Promise<void> {
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  if (reload) {
    await page.reload();
    await expect(page.getByTestId('main-shell')).toBeVisible();
  }
}

/** Waits until no request is in flight, 300 ms after the last answer and 500 ms after the last long task. */
export async function settle(page: Page): Promise<void> {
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
      { timeout: SETTLE_LIMIT_MS, polling: 100 },
    )
    .catch(() => undefined);
}

/** The page's clock, for `figuresSince`. */
export const nowInPage = (page: Page): Promise<number> => page.evaluate(() => performance.now());

interface Figures {
  /** Longest main-thread task in ms, 0 when none reached 50 ms. */
  longest: number;
  /** The durations of each named performance measure, in the order taken. */
  durations: Record<string, number[]>;
  /** The named measures that were taken, "name ms/ms，name ms". */
  measures: string;
}

/** The longest task and the named performance measures ("finance:fetch-apply" …) since `since` (page time). */
export async function figuresSince(page: Page, since: number, names: readonly string[]): Promise<Figures> {
  const { longest, durations } = await page.evaluate(
    ({ since, names }) => ({
      longest: (window.__bench?.longtasks ?? []).filter((t) => t.start + t.duration >= since).reduce((max, t) => Math.max(max, t.duration), 0),
      durations: Object.fromEntries(names.map((name) => [name, performance.getEntriesByName(name).filter((e) => e.startTime >= since).map((e) => e.duration)])),
    }),
    { since, names: [...names] },
  );
  return { longest, durations, measures: measuresText(durations, names) };
}

/** The named measures that were taken, "name ms/ms，name ms". */
export function measuresText(durations: Record<string, number[]>, names: readonly string[]): string {
  return names
    .filter((name) => (durations[name] ?? []).length > 0)
    .map((name) => `${name} ${durations[name]!.map((d) => d.toFixed(0)).join('/')}`)
    .join('，');
}

/** The first visible element among the candidates, waiting up to `limit` ms for one to appear; else `Skip`. */
export async function firstVisible(page: Page, candidates: Locator[], what: string, limit = 4_000): Promise<Locator> {
  const deadline = Date.now() + limit;
  for (;;) {
    for (const candidate of candidates) {
      const count = await candidate.count().catch(() => 0);
      for (let i = 0; i < count; i++) {
        const element = candidate.nth(i);
        if (await element.isVisible().catch(() => false)) return element;
      }
    }
    if (Date.now() > deadline) throw new Skip(`找不到${what}`);
    await page.waitForTimeout(150);
  }
}

/**
 * Presses the element from inside the page (pointer and mouse down and up, then click: tab
 * triggers act on the press, buttons on the click) and answers the ms until the frame after.
 */
export async function clickToFrame(element: Locator): Promise<number> {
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
export async function typeToFrame(input: Locator, text: string): Promise<number> {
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

// ---- a second copy of the store modules ------------------------------------------------------

/**
 * Builds the store modules (paths relative to web/) with Vite, in production mode, into one
 * script that puts them on `window.__{key}Probe`: the app's bundle exposes nothing, and the copy
 * added to the signed-in page shares its storage and token. Without `partial`, every module must
 * exist; with it, those that exist are built and the others answered in `missing`.
 */
export async function buildProbe(
  key: string,
  modules: Record<string, string>,
  { partial = false } = {},
): Promise<{ script: string; missing: string[] } | { error: string }> {
  const present = Object.entries(modules).filter(([, file]) => existsSync(path.join(WEB, file)));
  const missing = Object.values(modules).filter((file) => !existsSync(path.join(WEB, file)));
  if (present.length === 0 || (!partial && missing.length > 0)) return { error: `没有 ${missing.join('、')}` };
  const outDir = mkdtempSync(path.join(tmpdir(), `norvale-${key}-probe-`));
  const entry = path.join(outDir, 'probe-entry.ts');
  writeFileSync(
    entry,
    present.map(([name, file]) => `import * as ${name} from ${JSON.stringify(path.join(WEB, file))};`).join('\n') +
      `\nObject.assign(window, { __${key}Probe: { ${present.map(([name]) => name).join(', ')} } });\n`,
  );
  try {
    const { build } = await import('vite');
    const { default: react } = await import('@vitejs/plugin-react');
    await build({
      configFile: false,
      root: WEB,
      logLevel: 'warn',
      mode: 'production',
      plugins: [react()],
      define: { 'process.env.NODE_ENV': JSON.stringify('production') },
      build: {
        outDir: path.join(outDir, 'out'),
        emptyOutDir: true,
        target: 'es2022',
        minify: true,
        lib: { entry, formats: ['iife'], name: `norvale${key[0]!.toUpperCase()}${key.slice(1)}Probe`, fileName: () => 'probe.js' },
      },
    });
    return { script: readFileSync(path.join(outDir, 'out', 'probe.js'), 'utf8'), missing };
  } catch (error) {
    return { error: (error as Error).message.split('\n')[0]! };
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

// ---- figures and tables ----------------------------------------------------------------------

export const median = (values: number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

/** The median ms of `runs` calls of `work`, in this process. */
export function timed(work: () => unknown, runs = 7): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    work();
    times.push(performance.now() - started);
  }
  return median(times);
}

/** Columns in a terminal: a Chinese character takes two. */
const textWidth = (text: string) => [...text].reduce((w, ch) => w + (/[\u2e80-\uffff]/.test(ch) ? 2 : 1), 0);

/**
 * The lines of a table: each column padded to its widest cell, the first line (the header)
 * underlined; the columns in `left` align to the left, the others to the right.
 */
export function tableLines(lines: string[][], left: readonly number[]): string[] {
  const widths = lines[0]!.map((_, c) => Math.max(...lines.map((line) => textWidth(line[c] ?? ''))));
  const fit = (text: string, c: number) => {
    const pad = ' '.repeat(widths[c]! - textWidth(text));
    return left.includes(c) ? text + pad : pad + text;
  };
  const out = lines.map((line) => line.map(fit).join('  ').trimEnd());
  out.splice(1, 0, widths.map((w) => '-'.repeat(w)).join('  '));
  return out;
}

/** The rows' notes under `title` (and a blank line), none when no row has one. */
export function noteLines(rows: readonly { step: string; note?: string }[], title?: string): string[] {
  const notes = rows.filter((r) => r.note).map((r) => `  · ${r.step}: ${r.note}`);
  return notes.length > 0 ? ['', ...(title ? [title] : []), ...notes] : [];
}

/** A row of the step tables: a screen step, a function called in the page or a request from Node. */
export interface StepRow {
  step: string;
  /** The step's own figure in ms: in-page time of the call or the input to the next frame, a request from Node. */
  own: number | null;
  /** Longest main-thread task in ms, 0 when none reached 50 ms; null when not observed. */
  longest: number | null;
  /** Store measures taken during the step, "name ms". */
  measures?: string;
  /** From the action to a quiet page (screen steps) in ms. */
  wall?: number | null;
  note?: string;
  skipped?: boolean;
}

const longestText = (longest: number | null) => (longest === null ? '—' : longest === 0 ? '< 50' : longest.toFixed(0));

/** Prints the steps: own figure, longest task, time to a quiet page, measures; then the notes under `notesTitle`. */
export function printStepTable(rows: readonly StepRow[], heading: string, notesTitle: string): void {
  const ms = (value: number | null | undefined) => (value === null || value === undefined ? '—' : value.toFixed(value < 10 ? 1 : 0));
  const lines = [
    ['步骤', '本身 ms', '最长任务 ms', '用时 ms', '测量 ms'],
    ...rows.map((r) =>
      r.skipped ? [r.step, '跳过', '', '', ''] : [r.step, ms(r.own), longestText(r.longest), r.wall === undefined || r.wall === null ? '' : String(r.wall), r.measures ?? ''],
    ),
  ];
  console.log(['', heading, '', ...tableLines(lines, [0, 4]), ...noteLines(rows, notesTitle), ''].join('\n'));
}

/** The longest-task cell of a table: "< 50" when no task reached 50 ms, `none` for a step that did not run. */
export const longestCell = (longest: number | null, none = '—'): string => (longest === null ? none : longestText(longest));

/** The message of an error, its first line. */
export const firstLine = (error: unknown): string => (error as Error).message.split('\n')[0]!;

/**
 * Runs steps into `rows`. `step`: `prepare` (not timed: filling a form, opening a menu), then
 * `act` (answering its own figure), then waits for a quiet page and takes the figures since `act`
 * began (since the page's start when it `navigates`); answers whether it ran. `fn`: a function
 * called in the page, answering its figure or why it was skipped. A step that fails or is not
 * there is skipped with a note (with `failureShots` and NORVALE_BENCH_VERBOSE=1, and a picture).
 */
export function stepRunner(page: Page, rows: StepRow[], measures: readonly string[], { failureShots }: { failureShots?: string } = {}) {
  const skip = (step: string, note: string) => rows.push({ step, own: null, longest: null, skipped: true, note });
  const step = async (name: string, act: () => Promise<number | null>, options: { prepare?: () => Promise<void>; navigates?: boolean } = {}): Promise<boolean> => {
    try {
      await options.prepare?.();
      const since = options.navigates ? 0 : await nowInPage(page);
      const wallStart = Date.now();
      const own = await act();
      await settle(page);
      const wall = Date.now() - wallStart;
      const figures = await figuresSince(page, since, measures);
      rows.push({ step: name, own, longest: figures.longest, measures: figures.measures, wall });
      return true;
    } catch (error) {
      let note = error instanceof Skip ? error.message : `失败: ${firstLine(error)}`;
      if (VERBOSE && failureShots) {
        const shot = path.join(tmpdir(), `norvale-${failureShots}-bench-${rows.length}.png`);
        await page.screenshot({ path: shot }).catch(() => undefined);
        note += `（截图 ${shot}）`;
      }
      skip(name, note);
      await page.keyboard.press('Escape').catch(() => undefined);
      return false;
    }
  };
  const fn = async (name: string, run: () => Promise<{ own: number; note?: string } | string>): Promise<void> => {
    try {
      const since = await nowInPage(page);
      const result = await run();
      if (typeof result === 'string') {
        skip(name, result);
        return;
      }
      await settle(page);
      const figures = await figuresSince(page, since, measures);
      rows.push({ step: name, own: result.own, longest: figures.longest, measures: figures.measures, note: result.note });
    } catch (error) {
      skip(name, `失败: ${firstLine(error)}`);
    }
  };
  return { skip, step, fn };
}
