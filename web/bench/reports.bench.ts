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

import { expect, test } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import type { FinanceAccount } from '../money/accounts';
import { normalizeFinanceRecord, type FinanceRecord } from '../money/record';
import { balanceSheet, cashFlowStatement, groupLedger, incomeStatement, monthlyList, statementsOf } from '../money/statements/statements';
import { presetRange } from '../shell/dateRange';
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
  timed,
} from './harness';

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

/** The first column and the last (the other measures) align to the left. */
const printTable = (title: string, lines: string[][]) => console.log(['', title, ...tableLines(lines, [0, lines[0]!.length - 1]), ''].join('\n'));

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
  const service = await startBenchService();
  const rows: Row[] = [];
  let pure: string[][] = [];
  try {
    const venue = generateVenue({ seed: SEED });
    const { report } = await seedBenchVenue(service, venue);
    console.log(
      `[bench] 种子 ${SEED}：${venue.finance.length} 条财务记录、${venue.accounts.length} 个账户、${venue.purchases.length} 张进货单、${venue.receivables.length} 笔应收` +
        seedProblems(report),
    );
    const records = venue.finance.map((r) => normalizeFinanceRecord(r)).filter((r): r is FinanceRecord => r !== null);
    pure = pureFigures(records, venue.accounts);

    await preparePage(page, service);
    await fillSignIn(page, service);
    await submitSignIn(page, { reload: true });
    await settle(page);

    const step = async (name: string, act: () => Promise<void>, prepare?: () => Promise<void>) => {
      try {
        await prepare?.();
        const since = await nowInPage(page);
        const started = Date.now();
        await act();
        await settle(page);
        const wall = Date.now() - started;
        const { longest, durations } = await figuresSince(page, since, [MEASURE, ...OTHERS]);
        rows.push({ step: name, longest, wall, passes: durations[MEASURE]!.map((d) => d.toFixed(0)).join('/'), others: measuresText(durations, OTHERS) });
      } catch (error) {
        rows.push({ step: name, longest: null, wall: null, passes: '', others: '', note: firstLine(error) });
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
    printTable('界面（最长任务：主线程上最长的一次任务；遍历：页面里 reports:ledger-pass 的耗时）', [
      ['步骤', '最长任务 ms', '用时 ms', '遍历 ms', '其他模块 ms'],
      ...rows.map((r) => [r.step, longestCell(r.longest, '跳过'), r.wall === null ? '' : String(r.wall), r.note ?? r.passes, r.others]),
    ]);
    if (pure.length > 0) printTable('纯计算（本进程，中位数）', pure);
    await service.stop();
  }
});
