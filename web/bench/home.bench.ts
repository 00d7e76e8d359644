// The home overview and the revenue view with three years of a venue (about 25,000 finance
// records, ten accounts, 60 employees, 36 months of payslips, 1,500 purchase orders, receivables,
// meter readings with their bills). Run with `npm --prefix web run bench:home`.
// It prints two tables:
//
//   - screen steps in the built web UI: the home overview after sign-in, the revenue view,
//     changing the range in the finance header and returning to each view: the longest
//     main-thread task (PerformanceObserver "longtask"), the time to a quiet page and the page's
//     own measures of the two views ("home:index", "revenue:figures");
//   - the pure computations over the same records in this process (same engine).
//
// A fresh data service (NORVALE_SERVICE_BIN, else build/service/…) serves web/dist and is seeded
// with the generated venue.

import { expect, type Page, test } from '@playwright/test';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { accountBalance, buildDateIndex, homeModel, lastSevenDays, rangeTotals, type HomeModules } from '../home/homeFigures';
import type { FinanceAccount } from '../money/accounts';
import { normalizeFinanceRecord, type FinanceRecord } from '../money/record';
import { deriveRevenue, revenueFigures } from '../money/revenue/revenueFigures';
import { presetRange, todayText } from '../shell/dateRange';
import { freshDataDir, publishWebUi, removeDataDir, SERVICE_AVAILABLE, SERVICE_BIN, startDataService } from '../testing/dataServiceProcess';
import { generateVenue } from '../testing/venue';
import { seedVenue, signInToService } from '../testing/venue/seed';

const DIST = path.resolve(import.meta.dirname, '..', 'dist');
const SEED = Number(process.env.NORVALE_BENCH_SEED ?? 1);
const SETTLE_LIMIT_MS = 30_000;
const OWN = ['home:index', 'revenue:figures'];
const OTHERS = ['finance:fetch-apply', 'purchase:fetch-apply', 'electric:fetch-apply', 'staff:fetch-apply', 'receivable:fetch-apply', 'settlement:list'];
const SHOTS = path.join(process.env.NORVALE_SHOTS ?? '/tmp/shots', 'home');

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

const width = (text: string) => [...text].reduce((w, ch) => w + (/[\u2e80-\uffff]/.test(ch) ? 2 : 1), 0);

function printTable(title: string, lines: string[][]): void {
  const widths = lines[0]!.map((_, c) => Math.max(...lines.map((line) => width(line[c] ?? ''))));
  const fit = (text: string, c: number) => (c === 0 || c >= widths.length - 2 ? text + ' '.repeat(widths[c]! - width(text)) : ' '.repeat(widths[c]! - width(text)) + text);
  const out = lines.map((line) => line.map(fit).join('  ').trimEnd());
  out.splice(1, 0, widths.map((w) => '-'.repeat(w)).join('  '));
  console.log(['', title, ...out, ''].join('\n'));
}

/** Median of `runs` timings of `work`, in ms. */
function timed(work: () => unknown, runs = 7): string {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    work();
    times.push(performance.now() - started);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)]!.toFixed(2);
}

function pureFigures(records: FinanceRecord[], accounts: FinanceAccount[]): string[][] {
  const lines: string[][] = [['计算', 'ms']];
  const today = todayText();
  const index = buildDateIndex(records);
  lines.push(['日期索引（整本账一次遍历）', timed(() => buildDateIndex(records))]);
  lines.push(['账户余额参照（summarizeByAccount；视图从日期索引取）', timed(() => accountBalance(records, accounts))]);
  lines.push(['近 7 日（索引）', timed(() => lastSevenDays(index, today), 21)]);
  const quiet: HomeModules = {
    staff: () => [],
    purchase: () => ({ count: 0, total: 0, unsettled: 0, payable: 0 }),
    electric: () => ({ meters: 0, totalUsage: 0, balance: 0, owedCount: 0, owedAmount: 0 }),
    settlement: () => ({ receivable: 0, payable: 0, overdue: 0, overdueAmount: 0 }),
  };
  const snapshot = { records };
  for (const preset of ['thisMonth', 'thisYear', 'lastYear']) {
    const range = presetRange(preset);
    lines.push([`区间合计（索引，${preset}）`, timed(() => rangeTotals(index, range.from, range.to), 21)]);
    lines.push([`营收一次遍历（${preset}）`, timed(() => deriveRevenue(records, range.from, range.to))]);
    homeModel({ snapshot, accounts, range, today, online: true, can: () => true, modules: quiet });
    lines.push([`homeModel 同快照（${preset}）`, timed(() => homeModel({ snapshot, accounts, range, today, online: true, can: () => true, modules: quiet }), 21)]);
  }
  const year = presetRange('thisYear');
  revenueFigures(snapshot, year.from, year.to);
  lines.push(['revenueFigures 同快照同范围', timed(() => revenueFigures(snapshot, year.from, year.to), 21)]);
  return lines;
}

interface Row {
  step: string;
  longest: number | null;
  wall: number | null;
  own: string;
  others: string;
}

test('home overview and revenue view with three years of a venue', async ({ page }) => {
  test.skip(!SERVICE_AVAILABLE, `数据服务不存在: ${SERVICE_BIN || '(NORVALE_SERVICE_BIN 未设置)'}`);
  expect(existsSync(path.join(DIST, 'index.html')), `先构建界面: npm --prefix web run build (${DIST})`).toBe(true);

  const ownerPassword = `bench-${Math.random().toString(36).slice(2, 12)}`;
  const dataDir = freshDataDir();
  publishWebUi(DIST, dataDir);
  const service = await startDataService({ dataDir, ownerPassword });
  const rows: Row[] = [];
  let pure: string[][] = [];
  try {
    const venue = generateVenue({ seed: SEED });
    const session = await signInToService(`${service.origin}/api`, 'admin', ownerPassword);
    const report = await seedVenue(session, venue, () => undefined);
    const electric = venue.electricity;
    console.log(
      `[bench] 种子 ${SEED}：${venue.finance.length} 条财务记录、${venue.accounts.length} 个账户、${venue.employees.length} 名员工、${venue.payslips.length} 张工资单、` +
        `${venue.purchases.length} 张进货单、${venue.receivables.length} 笔应收、${electric.meters.length} 块电表 ${electric.readings.length} 次抄表与电费单` +
        (report.refused.length + report.errors.length > 0 ? `；拒收 ${report.refused.length} 条，错误 ${report.errors.length} 个` : ''),
    );
    const records = venue.finance.map((r) => normalizeFinanceRecord(r)).filter((r): r is FinanceRecord => r !== null);
    pure = pureFigures(records, venue.accounts);

    await page.addInitScript(instrument);
    await page.addInitScript((apiBase) => localStorage.setItem('norvale.api.base', apiBase), `${service.origin}/api`);
    await page.goto(`${service.origin}/`);
    await expect(page.getByTestId('login-checking')).toBeHidden();
    await page.getByPlaceholder('账号', { exact: true }).fill('admin');
    await page.getByPlaceholder('密码', { exact: true }).fill(ownerPassword);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await expect(page.getByTestId('main-shell')).toBeVisible();
    await settle(page);

    // A step that loads the page again counts from the new page's start.
    const step = async (name: string, act: () => Promise<void>, reloads = false) => {
      try {
        const since = reloads ? 0 : await page.evaluate(() => performance.now());
        const started = Date.now();
        await act();
        await settle(page);
        const wall = Date.now() - started;
        const figures = await page.evaluate(
          ({ since, own, others }) => {
            const list = (names: string[]) =>
              names
                .map((m) => [m, performance.getEntriesByName(m).filter((e) => e.startTime >= since)] as const)
                .filter(([, entries]) => entries.length > 0)
                .map(([m, entries]) => `${m} ${entries.map((e) => e.duration.toFixed(0)).join('/')}`)
                .join('，');
            return {
              longest: (window.__bench?.longtasks ?? []).filter((t) => t.start + t.duration >= since).reduce((max, t) => Math.max(max, t.duration), 0),
              own: list(own),
              others: list(others),
            };
          },
          { since, own: OWN, others: OTHERS },
        );
        rows.push({ step: name, wall, ...figures });
      } catch (error) {
        rows.push({ step: name, longest: null, wall: null, own: (error as Error).message.split('\n')[0]!, others: '' });
      }
    };

    const sidebar = page.getByTestId('sidebar');
    const home = () => sidebar.locator('[data-nav-entry="仪表盘"]').getByRole('button', { name: '仪表盘', exact: true }).click();
    const revenue = () => sidebar.locator('[data-nav-entry="仪表盘"]').getByRole('link', { name: '营收分析', exact: true }).click();
    const financeView = page.getByTestId('finance-view');

    await step('重新载入，打开 数据总览（启动同步 + 全部载入）', async () => {
      await page.reload();
      await expect(page.getByTestId('home-view')).toBeVisible();
      await expect(page.getByTestId('kpi-本期收入')).not.toHaveText('—');
    }, true);
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: path.join(SHOTS, '三年门店-数据总览.png') });
    await step('打开 营收分析', async () => {
      await revenue();
      await expect(page.getByTestId('revenue-view')).toBeVisible();
    });
    await step('回到 数据总览', async () => {
      await home();
      await expect(page.getByTestId('home-view')).toBeVisible();
    });
    await step('打开 财务信息', async () => {
      const entry = sidebar.locator('[data-nav-entry="财务信息"]');
      const link = entry.getByRole('link', { name: '财务概览', exact: true });
      if (await link.isHidden()) await entry.getByRole('button', { name: '展开财务信息' }).click();
      await link.click();
      await expect(financeView).toBeVisible();
    });
    for (const label of ['今年', '去年', '近 6 个月']) {
      await step(`财务表头 范围 ${label}`, async () => {
        await financeView.getByRole('button', { name: /天\)$/ }).click();
        const panel = page.getByRole('dialog').filter({ hasText: '自定义区间' });
        await panel.getByRole('button', { name: label, exact: true }).click();
        await expect(panel).toBeHidden();
      });
      await step(`${label} · 回到 数据总览`, async () => {
        await home();
        await expect(page.getByTestId('home-view')).toBeVisible();
      });
      await step(`${label} · 打开 营收分析`, async () => {
        await revenue();
        await expect(page.getByTestId('revenue-view')).toBeVisible();
      });
      await step(`${label} · 回到 财务信息`, async () => {
        await sidebar.locator('[data-nav-entry="财务信息"]').getByRole('link', { name: '财务概览', exact: true }).click();
        await expect(financeView).toBeVisible();
      });
    }
    await revenue();
    await settle(page);
    await page.screenshot({ path: path.join(SHOTS, '三年门店-营收分析.png') });
  } finally {
    const ms = (v: number | null) => (v === null ? '跳过' : v === 0 ? '< 50' : v.toFixed(0));
    printTable('界面（最长任务：主线程上最长的一次任务；本视图：页面里本视图的计算耗时）', [
      ['步骤', '最长任务 ms', '用时 ms', '本视图 ms', '其他模块 ms'],
      ...rows.map((r) => [r.step, ms(r.longest), r.wall === null ? '' : String(r.wall), r.own, r.others]),
    ]);
    if (pure.length > 0) printTable('纯计算（本进程，中位数）', pure);
    await service.stop();
    removeDataDir(dataDir);
  }
});
