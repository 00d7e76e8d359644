// Purchasing and the receivables/payables with three years of a venue (40 suppliers, about 1,500
// purchase orders, about 500 receivables, the payslips and about 25,000 finance records). Run
// with `npm --prefix web run bench:purchasing`. It prints one table:
//
//   - screen steps in the built web UI: opening each purchasing tab and the settlement tab,
//     typing in their search boxes, changing their filters, settling an order through the
//     dialog: the longest main-thread task (PerformanceObserver "longtask"), the time from the
//     input to the next frame, and the stores' measures ("purchase:fetch-apply" …);
//   - the store functions, called in the page: a forced load and merge of every order and
//     supplier, `purchaseStats` over every order, and `listSettlements` + `settlementStats`.
//
// The functions run in a second copy of the store modules, built for the bench with Vite
// (production mode) and added to the signed-in page; it shares the page's storage and token.
// A fresh data service (NORVALE_SERVICE_BIN, else build/service/…) serves web/dist and is seeded
// with the generated venue through /sync/purchase and /sync/receivables.

import { expect, type Locator, type Page, test } from '@playwright/test';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { freshDataDir, publishWebUi, removeDataDir, SERVICE_AVAILABLE, SERVICE_BIN, startDataService } from '../testing/dataServiceProcess';
import { generateVenue } from '../testing/venue';
import { seedVenue, signInToService } from '../testing/venue/seed';

const WEB = path.resolve(import.meta.dirname, '..');
const DIST = path.join(WEB, 'dist');
const SEED = Number(process.env.NORVALE_BENCH_SEED ?? 1);
const VERBOSE = process.env.NORVALE_BENCH_VERBOSE === '1';
const SETTLE_LIMIT_MS = 30_000;
const FIND_LIMIT_MS = 6_000;
const PROBE_MODULES = { purchasing: 'operations/purchasing/purchasing.ts', settlement: 'money/settlement/settlement.ts' } as const;
const MEASURES = ['purchase:fetch-apply', 'receivable:fetch-apply', 'finance:fetch-apply'];

interface Row {
  step: string;
  own: number | null;
  longest: number | null;
  measures?: string;
  wall?: number | null;
  note?: string;
  skipped?: boolean;
}

class Skip extends Error {}

type ProbeModule = Record<string, unknown>;

declare global {
  interface Window {
    __bench?: { longtasks: { start: number; duration: number }[]; pending: number; lastNet: number };
    __purchasingProbe?: { purchasing?: ProbeModule; settlement?: ProbeModule };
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
      { timeout: SETTLE_LIMIT_MS, polling: 100 },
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

async function firstVisible(page: Page, candidates: Locator[], what: string, limit = FIND_LIMIT_MS): Promise<Locator> {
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

/** Types one character more into an input (as a key press does) and answers the ms until the frame after. */
async function typeToFrame(input: Locator, text: string): Promise<number> {
  return input.evaluate(
    (el, text) =>
      new Promise<number>((resolve) => {
        const field = el as HTMLInputElement;
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        const started = performance.now();
        setter.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
      }),
    text,
  );
}

async function buildProbe(outDir: string): Promise<{ file: string } | { error: string }> {
  const missing = Object.values(PROBE_MODULES).filter((file) => !existsSync(path.join(WEB, file)));
  if (missing.length > 0) return { error: `没有 ${missing.join('、')}` };
  const entry = path.join(outDir, 'probe-entry.ts');
  writeFileSync(
    entry,
    Object.entries(PROBE_MODULES)
      .map(([name, file]) => `import * as ${name} from ${JSON.stringify(path.join(WEB, file))};`)
      .join('\n') + `\nObject.assign(window, { __purchasingProbe: { ${Object.keys(PROBE_MODULES).join(', ')} } });\n`,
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
        lib: { entry, formats: ['iife'], name: 'norvalePurchasingProbe', fileName: () => 'probe.js' },
      },
    });
    return { file: path.join(outDir, 'out', 'probe.js') };
  } catch (error) {
    return { error: (error as Error).message.split('\n')[0] };
  }
}

function printTable(rows: Row[], heading: string): void {
  const ms = (value: number | null | undefined) => (value === null || value === undefined ? '—' : value.toFixed(value < 10 ? 1 : 0));
  const lines: string[][] = [['步骤', '本身 ms', '最长任务 ms', '用时 ms', '测量 ms']];
  for (const row of rows) {
    if (row.skipped) {
      lines.push([row.step, '跳过', '', '', '']);
      continue;
    }
    lines.push([row.step, ms(row.own), row.longest === null ? '—' : row.longest === 0 ? '< 50' : row.longest.toFixed(0), row.wall === undefined || row.wall === null ? '' : String(row.wall), row.measures ?? '']);
  }
  const width = (text: string) => [...text].reduce((w, ch) => w + (/[\u2e80-\uffff]/.test(ch) ? 2 : 1), 0);
  const widths = lines[0].map((_, c) => Math.max(...lines.map((line) => width(line[c]))));
  const fit = (text: string, c: number) => (c === 0 || c === 4 ? text + ' '.repeat(widths[c] - width(text)) : ' '.repeat(widths[c] - width(text)) + text);
  const out = lines.map((line) => line.map(fit).join('  ').trimEnd());
  out.splice(1, 0, widths.map((w) => '-'.repeat(w)).join('  '));
  const notes = rows.filter((r) => r.note).map((r) => `  · ${r.step}: ${r.note}`);
  console.log(['', heading, '', ...out, ...(notes.length > 0 ? ['', '说明与跳过的步骤:', ...notes] : []), ''].join('\n'));
}

test('purchasing and the receivables and payables with three years of a venue', async ({ page }) => {
  test.skip(!SERVICE_AVAILABLE, `数据服务不存在: ${SERVICE_BIN || '(NORVALE_SERVICE_BIN 未设置)'}`);
  expect(existsSync(path.join(DIST, 'index.html')), `先构建界面: npm --prefix web run build (${DIST})`).toBe(true);

  const rows: Row[] = [];
  const skip = (step: string, note: string) => rows.push({ step, own: null, longest: null, skipped: true, note });
  const probeDir = mkdtempSync(path.join(tmpdir(), 'norvale-purchasing-probe-'));
  let started = Date.now();
  const probe = await buildProbe(probeDir);
  const probeBuilt = Date.now() - started;

  const ownerPassword = `bench-${Math.random().toString(36).slice(2, 12)}`;
  const dataDir = freshDataDir();
  publishWebUi(DIST, dataDir);
  const service = await startDataService({ dataDir, ownerPassword });
  let heading = '';
  try {
    started = Date.now();
    const venue = generateVenue({ seed: SEED });
    const generated = Date.now() - started;
    started = Date.now();
    const session = await signInToService(`${service.origin}/api`, 'admin', ownerPassword);
    const report = await seedVenue(session, venue, () => undefined);
    const suppliers = venue.suppliers?.length ?? 0;
    const orders = venue.purchases?.length ?? 0;
    const receivables = venue.receivables?.length ?? 0;
    heading =
      `[bench] 种子 ${SEED}：${suppliers} 家供应商、${orders} 张进货单、${receivables} 笔应收、${venue.payslips.length} 张工资单、${venue.finance.length} 条财务记录；` +
      `生成 ${generated} ms，写入 ${Date.now() - started} ms` +
      (report.refused.length + report.errors.length > 0 ? `；拒收 ${report.refused.length} 条，错误 ${report.errors.length} 个` : '');
    console.log(heading);
    // One receivable not yet received, for the receiving step.
    const today = new Date();
    const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
    const open = { id: 'ar_bench_open', partner: '美团', bill: 'AR-BENCH-001', amount: 1234.5, date: day, terms: 'T+7', source: '平台结算', incomeItem: '网费收入', settled: false };
    await fetch(`${service.origin}/api/receivables`, { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${session.token}` }, body: JSON.stringify(open) });

    page.on('console', (message) => {
      if (VERBOSE || (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))) console.log(`[page] ${message.type()}: ${message.text()}`);
    });
    await page.addInitScript(instrument);
    await page.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${service.origin}/api`);
    const content = page.getByTestId('page');

    const step = async (name: string, act: () => Promise<number | null>, options: { prepare?: () => Promise<void>; navigates?: boolean } = {}): Promise<boolean> => {
      try {
        await options.prepare?.();
        const since = options.navigates ? 0 : await page.evaluate(() => performance.now());
        const wallStart = Date.now();
        const own = await act();
        await settle(page);
        const wall = Date.now() - wallStart;
        const figures = await figuresSince(page, since);
        rows.push({ step: name, own, longest: figures.longest, measures: figures.measures, wall });
        return true;
      } catch (error) {
        skip(name, error instanceof Skip ? error.message : `失败: ${(error as Error).message.split('\n')[0]}`);
        await page.keyboard.press('Escape').catch(() => undefined);
        return false;
      }
    };

    const signedIn = await step(
      '登录并重新载入',
      async () => {
        await page.getByRole('button', { name: '登录', exact: true }).click();
        await expect(page.getByTestId('main-shell')).toBeVisible();
        await page.reload();
        await expect(page.getByTestId('main-shell')).toBeVisible();
        return null;
      },
      {
        navigates: true,
        prepare: async () => {
          await page.goto(`${service.origin}/`);
          await expect(page.getByTestId('login-checking')).toBeHidden();
          await page.getByPlaceholder('账号', { exact: true }).fill('admin');
          await page.getByPlaceholder('密码', { exact: true }).fill(ownerPassword);
        },
      },
    );
    if (!signedIn) throw new Error('没能登录');

    const nav = page.getByTestId('sidebar');
    const view = page.getByTestId('purchase-view');
    await step('打开 进货管理（进货单）', async () => {
      const entry = nav.locator('[data-nav-entry="进货管理"]');
      const own = await clickToFrame(await firstVisible(page, [entry.getByRole('button', { name: '进货管理', exact: true }), entry.getByRole('link', { name: '进货单', exact: true })], '侧栏的「进货管理」'));
      await firstVisible(page, [view.getByTestId('order-list')], '进货单列表', 20_000);
      return own;
    });
    const search = view.getByRole('searchbox', { name: '搜索单号 / 供应商 / 商品' });
    for (const text of ['P', 'PO-2', '香']) {
      await step(`进货单 搜索输入「${text}」`, async () => typeToFrame(await firstVisible(page, [search], '进货单搜索框'), text));
    }
    await step('进货单 清空搜索', async () => typeToFrame(search, ''));
    const pick = async (control: string, option: string) => {
      await (await firstVisible(page, [view.getByRole('combobox', { name: control })], `「${control}」`)).click();
      return clickToFrame(await firstVisible(page, [page.getByRole('option', { name: option, exact: true })], `「${option}」`));
    };
    await step('进货单 状态筛选「已入库」', () => pick('状态', '已入库'));
    await step('进货单 供应商筛选（第一家）', async () => {
      await (await firstVisible(page, [view.getByRole('combobox', { name: '供应商筛选' })], '供应商筛选')).click();
      const options = page.getByRole('option');
      return clickToFrame(await firstVisible(page, [options.nth(1)], '第一家供应商'));
    });
    await step('进货单 筛选复原', async () => {
      await pick('供应商筛选', '全部供应商');
      return pick('状态', '全部状态');
    });
    await step('进货单 显示更多', async () => clickToFrame(await firstVisible(page, [view.getByRole('button', { name: /^显示更多/ })], '「显示更多」')));
    await step(`结账一张进货单（账目 ${venue.finance.length} 条）`, async () => {
      await pick('状态', '已入库');
      const unsettled = view.getByTestId('order-card').filter({ hasText: '未结账' }).first();
      await (await firstVisible(page, [unsettled.getByRole('button', { name: '明细', exact: true })], '未结账的进货单')).click();
      await (await firstVisible(page, [unsettled.getByRole('button', { name: '结账', exact: true })], '「结账」')).click();
      const own = await clickToFrame(await firstVisible(page, [page.getByTestId('settle-dialog').getByRole('button', { name: '确认付款' })], '「确认付款」'));
      await expect(page.getByTestId('settle-dialog')).toBeHidden({ timeout: 15_000 });
      return own;
    });
    await step('标签 供应商', async () => {
      const own = await clickToFrame(await firstVisible(page, [view.getByRole('tab', { name: '供应商', exact: true })], '标签「供应商」'));
      await firstVisible(page, [view.getByTestId('supplier-list')], '供应商列表');
      return own;
    });
    await step('标签 进货统计', async () => {
      const own = await clickToFrame(await firstVisible(page, [view.getByRole('tab', { name: '进货统计', exact: true })], '标签「进货统计」'));
      await firstVisible(page, [view.getByTestId('supplier-ranking')], '供应商排行');
      return own;
    });

    const finance = page.getByTestId('finance-view');
    await step('打开 财务信息 → 应收应付', async () => {
      const entry = nav.locator('[data-nav-entry="财务信息"]');
      const link = entry.getByRole('link', { name: '应收应付', exact: true });
      if (await link.isHidden()) await entry.getByRole('button', { name: '展开财务信息' }).click();
      const own = await clickToFrame(await firstVisible(page, [link], '「应收应付」'));
      await firstVisible(page, [finance.getByTestId('settlement-card')], '往来账单', 20_000);
      return own;
    });
    const billSearch = content.getByRole('searchbox', { name: '搜索往来单位 / 单据号' });
    for (const text of ['美', '美团']) {
      await step(`应收应付 搜索输入「${text}」`, async () => typeToFrame(await firstVisible(page, [billSearch], '往来搜索框'), text));
    }
    await step('应收应付 清空搜索', async () => typeToFrame(billSearch, ''));
    for (const label of ['逾期', '应付', '应收', '全部']) {
      await step(`应收应付 筛选「${label}」`, async () => clickToFrame(await firstVisible(page, [content.getByRole('group', { name: '筛选' }).getByRole('button', { name: label, exact: true })], `筛选「${label}」`)));
    }

    await step(`收款一笔应收（账目 ${venue.finance.length} 条）`, async () => {
      await typeToFrame(await firstVisible(page, [billSearch], '往来搜索框'), 'AR-BENCH-001');
      await (await firstVisible(page, [content.getByRole('button', { name: '收款', exact: true })], '「收款」')).click();
      const dialog = page.getByTestId('receive-dialog');
      const own = await clickToFrame(await firstVisible(page, [dialog.getByRole('button', { name: /^确认收款/ })], '「确认收款」'));
      await expect(dialog).toBeHidden({ timeout: 15_000 });
      await typeToFrame(billSearch, '');
      return own;
    });

    // ---- the store functions in the page ---------------------------------------------------------
    const fn = async (name: string, run: () => Promise<{ own: number; note?: string } | string>) => {
      try {
        const since = await page.evaluate(() => performance.now());
        const result = await run();
        if (typeof result === 'string') {
          skip(name, result);
          return;
        }
        await settle(page);
        const figures = await figuresSince(page, since);
        rows.push({ step: name, own: result.own, longest: figures.longest, measures: figures.measures, note: result.note });
      } catch (error) {
        skip(name, `失败: ${(error as Error).message.split('\n')[0]}`);
      }
    };
    if ('error' in probe) {
      for (const name of ['loadPurchases', 'purchaseStats', 'listSettlements + settlementStats']) skip(`函数 ${name}`, `没能构建店铺模块: ${probe.error}`);
    } else {
      console.log(`[bench] 页内函数用的模块副本构建了 ${probeBuilt} ms`);
      await page.addScriptTag({ content: readFileSync(probe.file, 'utf8') });
      type Fn = (...args: unknown[]) => unknown;
      await fn(`函数 loadPurchases(true) 载入并合并 ${orders} 张`, () =>
        page.evaluate(async () => {
          const p = window.__purchasingProbe!.purchasing!;
          const t0 = performance.now();
          const result = (await (p.loadPurchases as Fn)(true)) as { ok: boolean; error?: string };
          const apply = performance.getEntriesByName('purchase:fetch-apply').at(-1)?.duration;
          return { own: performance.now() - t0, note: `含请求与解析；合并 ${apply === undefined ? '—' : apply.toFixed(1)} ms${result.ok ? '' : `；${result.error}`}` };
        }),
      );
      await fn('函数 purchaseStats（全部进货单）', () =>
        page.evaluate(async () => {
          const p = window.__purchasingProbe!.purchasing!;
          const list = (p.listPurchases as Fn)() as unknown[];
          const t0 = performance.now();
          const stats = (p.purchaseStats as Fn)(list) as { count: number; payable: number };
          return { own: performance.now() - t0, note: `${stats.count} 张，应付未结 ¥${stats.payable}` };
        }),
      );
      await fn('函数 listSettlements + settlementStats', () =>
        page.evaluate(async () => {
          const s = window.__purchasingProbe!.settlement!;
          await (s.loadSettlement as Fn)(true);
          const t0 = performance.now();
          const list = (s.listSettlements as Fn)() as unknown[];
          (s.settlementStats as Fn)(list);
          return { own: performance.now() - t0, note: `${list.length} 笔（模块副本：进货单已由上一步载入）` };
        }),
      );
    }
  } finally {
    printTable(rows, heading);
    await service.stop();
    removeDataDir(dataDir);
    rmSync(probeDir, { recursive: true, force: true });
  }
});
