// The finance view's reports tab with three years of a venue (about 25,000 finance records, ten
// accounts, the purchase orders, payslips and receivables behind the balance sheet). Run with
// `npm --prefix web run bench:reports`. It prints two tables:
//
//   - screen steps in the built web UI: opening the tab, switching its three sub-tabs, changing
//     the range (presets and a custom range) on each sub-tab, opening the records behind a figure:
//     the longest main-thread task (PerformanceObserver "longtask"), the time to a quiet page and
//     the page's own "reports:ledger-pass" measures (the one walk over the ledger per range);
//   - the pure statement functions over the same records in this process (same engine): the pass
//     per range, the assembly of each statement, and a memoised call.
//
// A fresh data service (NORVALE_SERVICE_BIN, else build/service/…) serves web/dist and is seeded
// with the generated venue.

import { expect, type Page, test } from '@playwright/test';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import type { FinanceAccount } from '../money/accounts';
import { normalizeFinanceRecord, type FinanceRecord } from '../money/record';
import { balanceSheet, cashFlowStatement, groupLedger, incomeStatement, monthlyList, statementsOf } from '../money/statements/statements';
import { presetRange } from '../shell/dateRange';
import { freshDataDir, publishWebUi, removeDataDir, SERVICE_AVAILABLE, SERVICE_BIN, startDataService } from '../testing/dataServiceProcess';
import { generateVenue } from '../testing/venue';
import { seedVenue, signInToService } from '../testing/venue/seed';

const DIST = path.resolve(import.meta.dirname, '..', 'dist');
const SEED = Number(process.env.NORVALE_BENCH_SEED ?? 1);
const SETTLE_LIMIT_MS = 30_000;
const MEASURE = 'reports:ledger-pass';
/** Pictures of the three statements of this year with the venue, for a look at real figures. */
const SHOTS = path.join(process.env.NORVALE_SHOTS ?? '/tmp/shots', 'reports');
/** The other stores' work that opening the tab may start (the balance sheet reads the settlement list). */
const OTHERS = ['finance:fetch-apply', 'receivable:fetch-apply', 'purchase:fetch-apply', 'payroll:fetch-apply', 'payroll:index', 'settlement:list'];

interface Row {
  step: string;
  longest: number | null;
  wall: number | null;
  passes: string;
  others: string;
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
  const fit = (text: string, c: number) => (c === 0 || c === widths.length - 1 ? text + ' '.repeat(widths[c]! - width(text)) : ' '.repeat(widths[c]! - width(text)) + text);
  const out = lines.map((line) => line.map(fit).join('  '));
  out.splice(1, 0, widths.map((w) => '-'.repeat(w)).join('  '));
  console.log(['', title, ...out, ''].join('\n'));
}

/** Median of `runs` timings of `work`, in ms. */
function timed(work: () => unknown, runs = 7): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    work();
    times.push(performance.now() - started);
  }
  return times.sort((a, b) => a - b)[Math.floor(runs / 2)]!;
}

function pureFigures(records: FinanceRecord[], accounts: FinanceAccount[]): string[][] {
  const lines: string[][] = [['计算', 'ms']];
  for (const preset of ['thisMonth', 'thisYear', 'lastYear']) {
    const { from, to } = presetRange(preset);
    lines.push([`一次遍历（${preset}）`, timed(() => groupLedger(records, from, to)).toFixed(2)]);
  }
  const { from, to } = presetRange('thisYear');
  const months = new Map();
  const groups = groupLedger(records, from, to, months);
  const monthly = monthlyList(months);
  lines.push(['一次遍历 + 全部月份', timed(() => groupLedger(records, from, to, new Map())).toFixed(2)]);
  lines.push(['利润表', timed(() => incomeStatement(groups)).toFixed(3)]);
  const flow = cashFlowStatement(groups, accounts, monthly);
  lines.push(['现金流量表', timed(() => cashFlowStatement(groups, accounts, monthly)).toFixed(3)]);
  lines.push(['资产负债简表', timed(() => balanceSheet(flow, { receivable: 1, payable: 2 })).toFixed(3)]);
  const snapshot = { records };
  lines.push(['statementsOf 首次（新快照）', timed(() => statementsOf({ records }, accounts, from, to)).toFixed(2)]);
  statementsOf(snapshot, accounts, from, to);
  lines.push(['statementsOf 同快照同范围', timed(() => statementsOf(snapshot, accounts, from, to)).toFixed(4)]);
  return lines;
}

test('reports tab with three years of a venue', async ({ page }) => {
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
    console.log(
      `[bench] 种子 ${SEED}：${venue.finance.length} 条财务记录、${venue.accounts.length} 个账户、${venue.purchases.length} 张进货单、${venue.receivables.length} 笔应收` +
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
    await page.reload();
    await expect(page.getByTestId('main-shell')).toBeVisible();
    await settle(page);

    const step = async (name: string, act: () => Promise<void>, prepare?: () => Promise<void>) => {
      try {
        await prepare?.();
        const since = await page.evaluate(() => performance.now());
        const started = Date.now();
        await act();
        await settle(page);
        const wall = Date.now() - started;
        const figures = await page.evaluate(
          ({ since, name, others }) => {
            const durations = (measure: string) =>
              performance
                .getEntriesByName(measure)
                .filter((e) => e.startTime >= since)
                .map((e) => e.duration.toFixed(0));
            return {
              longest: (window.__bench?.longtasks ?? []).filter((t) => t.start + t.duration >= since).reduce((max, t) => Math.max(max, t.duration), 0),
              passes: durations(name).join('/'),
              others: others
                .map((m) => [m, durations(m)] as const)
                .filter(([, d]) => d.length > 0)
                .map(([m, d]) => `${m} ${d.join('/')}`)
                .join('，'),
            };
          },
          { since, name: MEASURE, others: OTHERS },
        );
        rows.push({ step: name, longest: figures.longest, wall, passes: figures.passes, others: figures.others });
      } catch (error) {
        rows.push({ step: name, longest: null, wall: null, passes: '', others: '', note: (error as Error).message.split('\n')[0] });
        await page.keyboard.press('Escape').catch(() => undefined);
      }
    };

    const view = page.getByTestId('finance-view');
    const reports = page.getByTestId('finance-tab-reports');
    const subTabs = ['利润表', '资产负债简表', '现金流量概览'];
    const rangeButton = () => view.getByRole('button', { name: /天\)$/ });
    const preset = (label: string) =>
      step(
        `范围 ${label}`,
        async () => {
          await page.getByRole('dialog').filter({ hasText: '自定义区间' }).getByRole('button', { name: label, exact: true }).click();
          await expect(page.getByRole('dialog').filter({ hasText: '自定义区间' })).toBeHidden();
        },
        () => rangeButton().click(),
      );

    await step('打开 财务信息 · 财务概览', async () => {
      const entry = page.getByTestId('sidebar').locator('[data-nav-entry="财务信息"]');
      const link = entry.getByRole('link', { name: '财务概览', exact: true });
      if (await link.isHidden()) await entry.getByRole('button', { name: '展开财务信息' }).click();
      await link.click();
      await expect(view).toBeVisible();
    });
    await step('标签 财务报表', async () => {
      await view.getByRole('tab', { name: '财务报表', exact: true }).click();
      await expect(page.getByTestId('profit-table')).toBeVisible();
    });
    for (const label of [...subTabs.slice(1), subTabs[0]!]) {
      await step(`子标签 ${label}`, async () => {
        await reports.getByRole('tab', { name: label, exact: true }).click();
        await expect(reports.getByRole('tab', { name: label, exact: true })).toHaveAttribute('data-state', 'active');
      });
    }
    for (const label of subTabs) {
      await reports.getByRole('tab', { name: label, exact: true }).click();
      await settle(page);
      for (const name of ['今年', '去年', '近 3 个月', '本月']) {
        const before = rows.length;
        await preset(name);
        if (rows.length > before) rows[rows.length - 1]!.step = `${label} · 范围 ${name}`;
      }
    }
    await reports.getByRole('tab', { name: '利润表', exact: true }).click();
    await preset('今年');
    mkdirSync(SHOTS, { recursive: true });
    for (const label of subTabs) {
      await reports.getByRole('tab', { name: label, exact: true }).click();
      await settle(page);
      await page.mouse.move(0, 0);
      await page.screenshot({ path: path.join(SHOTS, `三年门店-${label}.png`) });
    }
    await reports.getByRole('tab', { name: '利润表', exact: true }).click();
    await settle(page);
    await step('利润表 打开「人力成本」的记录', async () => {
      await page.getByTestId('profit-table').getByRole('button', { name: '人力成本', exact: true }).click();
      await expect(page.getByTestId('trace-panel')).toBeVisible();
    });
    await page.keyboard.press('Escape');
    await reports.getByRole('tab', { name: '现金流量概览', exact: true }).click();
    await settle(page);
    await step('现金流量概览 打开第二个账户的记录', async () => {
      await page.getByTestId('cashflow-row').nth(1).getByRole('button').click();
      await expect(page.getByTestId('trace-panel')).toBeVisible();
    });
    await page.keyboard.press('Escape');
  } finally {
    const ms = (v: number | null) => (v === null ? '跳过' : v === 0 ? '< 50' : v.toFixed(0));
    printTable('界面（最长任务：主线程上最长的一次任务；遍历：页面里 reports:ledger-pass 的耗时）', [
      ['步骤', '最长任务 ms', '用时 ms', '遍历 ms', '其他模块 ms'],
      ...rows.map((r) => [r.step, ms(r.longest), r.wall === null ? '' : String(r.wall), r.note ?? r.passes, r.others]),
    ]);
    if (pure.length > 0) printTable('纯计算（本进程，中位数）', pure);
    await service.stop();
    removeDataDir(dataDir);
  }
});
