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

import { expect, test } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { accountBalance, buildDateIndex, homeModel, lastSevenDays, rangeTotals, type HomeModules } from '../home/homeFigures';
import type { FinanceAccount } from '../money/accounts';
import { normalizeFinanceRecord, type FinanceRecord } from '../money/record';
import { deriveRevenue, revenueFigures } from '../money/revenue/revenueFigures';
import { presetRange, todayText } from '../shell/dateRange';
import { generateVenue } from '../testing/venue';
import {
  figuresSince,
  fillSignIn,
  firstLine,
  longestCell,
  measuresText,
  nowInPage,
  preparePage,
  SEED,
  seedBenchVenue,
  seedProblems,
  settle,
  startBenchService,
  submitSignIn,
  tableLines,
  timed as timedMs,
} from './harness';

const OWN = ['home:index', 'revenue:figures'];
const OTHERS = ['finance:fetch-apply', 'purchase:fetch-apply', 'electric:fetch-apply', 'staff:fetch-apply', 'receivable:fetch-apply', 'settlement:list'];
const SHOTS = path.join(process.env.NORVALE_SHOTS ?? '/tmp/shots', 'home');

/** Median of `runs` timings of `work`, in ms. */
const timed = (work: () => unknown, runs = 7): string => timedMs(work, runs).toFixed(2);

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

/** The first column and the last two (the measures) align to the left. */
const printTable = (title: string, lines: string[][]) => console.log(['', title, ...tableLines(lines, [0, lines[0]!.length - 2, lines[0]!.length - 1]), ''].join('\n'));

test('home overview and revenue view with three years of a venue', async ({ page }) => {
  const service = await startBenchService();
  const rows: Row[] = [];
  let pure: string[][] = [];
  try {
    const venue = generateVenue({ seed: SEED });
    const { report } = await seedBenchVenue(service, venue);
    const electric = venue.electricity;
    console.log(
      `[bench] 种子 ${SEED}：${venue.finance.length} 条财务记录、${venue.accounts.length} 个账户、${venue.employees.length} 名员工、${venue.payslips.length} 张工资单、` +
        `${venue.purchases.length} 张进货单、${venue.receivables.length} 笔应收、${electric.meters.length} 块电表 ${electric.readings.length} 次抄表与电费单` +
        seedProblems(report),
    );
    const records = venue.finance.map((r) => normalizeFinanceRecord(r)).filter((r): r is FinanceRecord => r !== null);
    pure = pureFigures(records, venue.accounts);

    await preparePage(page, service);
    await fillSignIn(page, service);
    await submitSignIn(page);
    await settle(page);

    // A step that loads the page again counts from the new page's start.
    const step = async (name: string, act: () => Promise<void>, reloads = false) => {
      try {
        const since = reloads ? 0 : await nowInPage(page);
        const started = Date.now();
        await act();
        await settle(page);
        const wall = Date.now() - started;
        const { longest, durations } = await figuresSince(page, since, [...OWN, ...OTHERS]);
        rows.push({ step: name, longest, wall, own: measuresText(durations, OWN), others: measuresText(durations, OTHERS) });
      } catch (error) {
        rows.push({ step: name, longest: null, wall: null, own: firstLine(error), others: '' });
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
    printTable('界面（最长任务：主线程上最长的一次任务；本视图：页面里本视图的计算耗时）', [
      ['步骤', '最长任务 ms', '用时 ms', '本视图 ms', '其他模块 ms'],
      ...rows.map((r) => [r.step, longestCell(r.longest, '跳过'), r.wall === null ? '' : String(r.wall), r.own, r.others]),
    ]);
    if (pure.length > 0) printTable('纯计算（本进程，中位数）', pure);
    await service.stop();
  }
});
