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

import { expect, test } from '@playwright/test';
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
import { generateVenue } from '../testing/venue';
import {
  clickToFrame,
  figuresSince,
  fillSignIn,
  firstLine,
  longestCell,
  noteLines,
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
  typeToFrame,
} from './harness';

const MEASURES = ['shareholder:fetch-apply', 'payout:fetch-apply'];

interface Row {
  step: string;
  own: number | null;
  longest: number | null;
  measures?: string;
  note?: string;
}

function printTable(rows: Row[], heading: string): void {
  const ms = (value: number | null) => (value === null ? '—' : value.toFixed(value < 10 ? 2 : 0));
  const lines = [['步骤', '本身 ms', '最长任务 ms', '测量 ms'], ...rows.map((r) => [r.step, ms(r.own), longestCell(r.longest), r.measures ?? ''])];
  console.log(['', heading, '', ...tableLines(lines, [0, 3]), ...noteLines(rows), ''].join('\n'));
}

test('the shareholders screen with three years of a venue', async ({ page }) => {
  const service = await startBenchService();
  const rows: Row[] = [];
  try {
    const started = Date.now();
    const venue = generateVenue({ seed: SEED });
    const { session, report } = await seedBenchVenue(service, venue);
    const heading =
      `[bench] 种子 ${SEED}：${report.shareholders} 位股东、${report.equity} 笔股东往来（含分红）、${venue.finance.length} 条财务记录；写入 ${Date.now() - started} ms` +
      seedProblems(report, true);
    console.log(heading);

    await preparePage(page, service);
    await fillSignIn(page, service);
    await submitSignIn(page);
    await settle(page);

    const view = page.getByTestId('shareholder-view');
    const step = async (name: string, act: () => Promise<number>) => {
      const since = await nowInPage(page);
      try {
        const own = await act();
        await settle(page);
        const { longest, measures } = await figuresSince(page, since, MEASURES);
        rows.push({ step: name, own, longest, measures });
      } catch (error) {
        rows.push({ step: name, own: null, longest: null, note: `失败: ${firstLine(error)}` });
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
    for (const [name, run] of pure) rows.push({ step: `函数 ${name}`, own: timed(run, 50), longest: null });
    printTable(rows, `${heading}\n函数行：Node 里 50 次调用的中位数`);
  } finally {
    await service.stop();
  }
});
