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
import { generateVenue } from '../testing/venue';
import {
  buildProbe,
  clickToFrame,
  echoPageConsole,
  fillSignIn,
  firstVisible as findVisible,
  preparePage,
  printStepTable,
  SEED,
  seedBenchVenue,
  seedProblems,
  startBenchService,
  type StepRow,
  stepRunner,
  submitSignIn,
  typeToFrame,
} from './harness';

const PROBE_MODULES = { purchasing: 'operations/purchasing/purchasing.ts', settlement: 'money/settlement/settlement.ts' } as const;
const MEASURES = ['purchase:fetch-apply', 'receivable:fetch-apply', 'finance:fetch-apply'];

type ProbeModule = Record<string, unknown>;

declare global {
  interface Window {
    __purchasingProbe?: { purchasing?: ProbeModule; settlement?: ProbeModule };
  }
}

/** The first visible element among the candidates, waiting up to `limit` ms (6 s unless told). */
const firstVisible = (page: Page, candidates: Locator[], what: string, limit = 6_000) => findVisible(page, candidates, what, limit);

test('purchasing and the receivables and payables with three years of a venue', async ({ page }) => {
  const rows: StepRow[] = [];
  const service = await startBenchService();
  let heading = '';
  try {
    let started = Date.now();
    const probe = await buildProbe('purchasing', PROBE_MODULES);
    const probeBuilt = Date.now() - started;
    started = Date.now();
    const venue = generateVenue({ seed: SEED });
    const generated = Date.now() - started;
    started = Date.now();
    const { session, report } = await seedBenchVenue(service, venue);
    const suppliers = venue.suppliers?.length ?? 0;
    const orders = venue.purchases?.length ?? 0;
    const receivables = venue.receivables?.length ?? 0;
    heading =
      `[bench] 种子 ${SEED}：${suppliers} 家供应商、${orders} 张进货单、${receivables} 笔应收、${venue.payslips.length} 张工资单、${venue.finance.length} 条财务记录；` +
      `生成 ${generated} ms，写入 ${Date.now() - started} ms` +
      seedProblems(report);
    console.log(heading);
    // One receivable not yet received, for the receiving step.
    const today = new Date();
    const day = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}-${String(today.getDate()).padStart(2, '0')}`;
    const open = { id: 'ar_bench_open', partner: '美团', bill: 'AR-BENCH-001', amount: 1234.5, date: day, terms: 'T+7', source: '平台结算', incomeItem: '网费收入', settled: false };
    await fetch(`${service.origin}/api/receivables`, { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${session.token}` }, body: JSON.stringify(open) });

    echoPageConsole(page);
    await preparePage(page, service);
    const content = page.getByTestId('page');

    const { skip, step, fn } = stepRunner(page, rows, MEASURES);

    const signedIn = await step(
      '登录并重新载入',
      async () => {
        await submitSignIn(page, { reload: true });
        return null;
      },
      { navigates: true, prepare: () => fillSignIn(page, service) },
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
    if ('error' in probe) {
      for (const name of ['loadPurchases', 'purchaseStats', 'listSettlements + settlementStats']) skip(`函数 ${name}`, `没能构建店铺模块: ${probe.error}`);
    } else {
      console.log(`[bench] 页内函数用的模块副本构建了 ${probeBuilt} ms`);
      await page.addScriptTag({ content: probe.script });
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
    printStepTable(rows, heading, '说明与跳过的步骤:');
    await service.stop();
  }
});
