// Payroll with three years of a venue (60 employees, some 2,160 payslips, about 25,000 finance
// records). Run with `npm --prefix web run bench:payroll`. It prints one table:
//
//   - the data service's GET /api/payslips timed from Node;
//   - screen steps in the built web UI (opening the payroll tab, stepping months, generating the
//     current month, editing an amount, submitting, approving and paying through the dialogs): the
//     longest main-thread task (PerformanceObserver "longtask"), the time from the click to the
//     next frame, and the stores' measures ("payroll:fetch-apply", "payroll:index",
//     "finance:fetch-apply");
//   - the store functions, called in the page: a forced load and merge of every payslip,
//     `payrollStats` for every month (the "其他月份" list, cold and warm), `generateMonth` for the
//     whole archive, and `payAll` end to end (reading afresh, booking through `addRecord` over
//     the whole ledger, pushing the payslips).
//
// The functions run in a second copy of the store modules, built for the bench with Vite
// (production mode) and added to the signed-in page: the app's bundle exposes nothing. That copy
// shares the page's storage and token, so it loads and pushes like the app would.
//
// It starts a fresh data service (NORVALE_SERVICE_BIN, else build/service/…), publishes web/dist
// into it and seeds the generated venue. A step whose control or function is not there is
// skipped with a note.

import { expect, test } from '@playwright/test';
import { generateVenue } from '../testing/venue';
import {
  buildProbe,
  clickToFrame,
  echoPageConsole,
  END_MONTH,
  fillSignIn,
  firstVisible,
  median,
  preparePage,
  printStepTable,
  SEED,
  seedBenchVenue,
  seedProblems,
  startBenchService,
  type StepRow,
  stepRunner,
  submitSignIn,
} from './harness';

const PROBE_MODULES = { payroll: 'operations/payroll.ts', employees: 'operations/employees.ts', ledger: 'money/ledger.ts' } as const;
const MEASURES = ['payroll:fetch-apply', 'payroll:index', 'finance:fetch-apply', 'employee:fetch-apply'];

type ProbeModule = Record<string, unknown>;

declare global {
  interface Window {
    __payrollProbe?: { payroll?: ProbeModule; employees?: ProbeModule; ledger?: ProbeModule };
  }
}

/** The month before `month` ("YYYY-MM"). */
function previousMonth(month: string): string {
  const [y, m] = month.split('-').map(Number);
  return m === 1 ? `${y - 1}-12` : `${y}-${String(m - 1).padStart(2, '0')}`;
}

/** The month after `month` ("YYYY-MM"). */
function nextMonth(month: string): string {
  const [y, m] = month.split('-').map(Number);
  return m === 12 ? `${y + 1}-01` : `${y}-${String(m + 1).padStart(2, '0')}`;
}

test('payroll with three years of a venue', async ({ page }) => {
  const rows: StepRow[] = [];
  const service = await startBenchService();
  let heading = '';
  try {
    let started = Date.now();
    const probe = await buildProbe('payroll', PROBE_MODULES);
    const probeBuilt = Date.now() - started;
    started = Date.now();
    // The venue ends with last month, so that this month is generated on screen (the page's clock
    // is left alone: a fixed clock would also stop the timings).
    const today = new Date();
    const thisMonth = `${today.getFullYear()}-${String(today.getMonth() + 1).padStart(2, '0')}`;
    const venue = generateVenue({ seed: SEED, endMonth: END_MONTH ?? previousMonth(thisMonth) });
    const generated = Date.now() - started;
    started = Date.now();
    const { session, report } = await seedBenchVenue(service, venue);
    const months = [...new Set(venue.payslips.map((p) => p.month))].sort();
    const lastMonth = venue.months[venue.months.length - 1];
    const screenMonth = nextMonth(lastMonth);
    heading =
      `[bench] 种子 ${SEED}：${venue.employees.length} 名员工、${venue.payslips.length} 张工资单（${months.length} 个月）、${venue.finance.length} 条财务记录；` +
      `生成 ${generated} ms，写入 ${Date.now() - started} ms` +
      seedProblems(report) +
      `；最后一个月 ${lastMonth}`;
    console.log(heading);

    // ---- the data service from Node ----------------------------------------------------------
    const times: number[] = [];
    let bytes = 0;
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      const text = await (await fetch(`${service.origin}/api/payslips`, { headers: { Authorization: `Bearer ${session.token}` } })).text();
      times.push(performance.now() - t0);
      bytes = text.length;
    }
    rows.push({ step: 'GET /api/payslips 首次', own: times[0], longest: null });
    rows.push({ step: 'GET /api/payslips 中位数（5 次）', own: median(times), longest: null, note: `${(bytes / 1024 / 1024).toFixed(2)} MB（Node 计时，含读完回答）` });

    // ---- the screens -----------------------------------------------------------------------------
    echoPageConsole(page);
    await preparePage(page, service);
    const content = page.getByTestId('page');
    const tab = page.getByTestId('payroll-tab');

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
    await step('打开 员工管理', async () => {
      const entry = await firstVisible(page, [nav.locator('[data-nav-entry="员工管理"]').getByRole('button', { name: '员工管理', exact: true })], '侧栏的「员工管理」');
      const own = await clickToFrame(entry);
      await firstVisible(page, [content.getByTestId('staff-view')], '员工管理页', 10_000);
      return own;
    });
    const newest = months[months.length - 1];
    await step(`标签 工资表（${newest} 等 ${months.length} 个月）`, async () => {
      const own = await clickToFrame(await firstVisible(page, [content.getByRole('tab', { name: '工资表', exact: true })], '标签「工资表」'));
      await firstVisible(page, [page.getByTestId('payroll-table')], '工资表', 15_000);
      return own;
    });
    for (const [title, label] of [
      ['上一个月份', '左箭头'],
      ['上一个月份', '左箭头'],
      ['下一个月份', '右箭头'],
    ] as const) {
      await step(`换月（${label}）`, async () => {
        const before = await tab.getAttribute('data-month');
        const own = await clickToFrame(await firstVisible(page, [tab.locator(`button[title="${title}"]`)], `「${title}」`));
        await expect(tab).not.toHaveAttribute('data-month', before ?? '');
        return own;
      });
    }

    if (screenMonth !== thisMonth) {
      skip('生成、改金额、审批与发放（界面）', `本月 ${thisMonth} 不紧接在场馆数据的最后一个月之后（NORVALE_BENCH_END）`);
    } else {
      await step(`选 ${screenMonth}（本月，尚未生成：其他月份列表）`, async () => {
        await (await firstVisible(page, [tab.getByRole('combobox', { name: '选择月份' })], '月份选择')).click();
        const own = await clickToFrame(await firstVisible(page, [page.getByRole('option', { name: screenMonth, exact: true })], `「${screenMonth}」`));
        await firstVisible(page, [page.getByTestId('other-months')], '「其他月份」');
        return own;
      });
      await step(`立即生成 ${screenMonth}`, async () => {
        const own = await clickToFrame(await firstVisible(page, [tab.getByRole('button', { name: '立即生成', exact: true })], '「立即生成」'));
        await firstVisible(page, [page.getByTestId('payroll-table')], '生成的工资表', 15_000);
        return own;
      });
      await step('改一个金额（回车提交）', async () => {
        const input = await firstVisible(page, [page.getByTestId('payroll-table').locator('td[data-amount="overtime"] input')], '加班费输入框');
        await input.click();
        await input.fill('123.45');
        const own = await input.evaluate(
          (el) =>
            new Promise<number>((resolve) => {
              const started = performance.now();
              el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started), 0));
            }),
        );
        return own;
      });
      await step('提交审批', async () => {
        const own = await clickToFrame(await firstVisible(page, [tab.getByRole('button', { name: '提交审批', exact: true })], '「提交审批」'));
        await expect(tab).toHaveAttribute('data-phase', 'pending', { timeout: 15_000 });
        return own;
      });
      await step('审批通过（确认框里的「通过」）', async () => {
        await (await firstVisible(page, [tab.getByRole('button', { name: '审批通过', exact: true })], '「审批通过」')).click();
        const own = await clickToFrame(await firstVisible(page, [page.getByTestId('confirm-dialog').getByRole('button', { name: '通过', exact: true })], '「通过」'));
        await expect(tab).toHaveAttribute('data-phase', 'approved', { timeout: 15_000 });
        return own;
      });
      await step(`确认发放（账目 ${venue.finance.length} 条）`, async () => {
        await (await firstVisible(page, [tab.getByRole('button', { name: '发放工资', exact: true })], '「发放工资」')).click();
        const own = await clickToFrame(await firstVisible(page, [page.getByTestId('pay-dialog').getByRole('button', { name: '确认发放', exact: true })], '「确认发放」'));
        await expect(tab).toHaveAttribute('data-phase', 'paid', { timeout: 15_000 });
        return own;
      });
    }

    // ---- the store functions in the page ---------------------------------------------------------
    if ('error' in probe) {
      for (const name of ['loadPayroll', 'payrollStats', 'generateMonth', 'payAll']) skip(`函数 ${name}`, `没能构建店铺模块: ${probe.error}`);
    } else {
      console.log(`[bench] 页内函数用的模块副本构建了 ${probeBuilt} ms`);
      await page.addScriptTag({ content: probe.script });
      type Fn = (...args: unknown[]) => unknown;
      type Done = { own: number; note?: string };

      await fn(`函数 loadPayroll(true) 载入并合并 ${venue.payslips.length} 张`, () =>
        page.evaluate(async (): Promise<Done> => {
          const p = window.__payrollProbe!.payroll!;
          const t0 = performance.now();
          const result = (await (p.loadPayroll as Fn)(true)) as { ok: boolean; error?: string };
          return { own: performance.now() - t0, note: `含请求与解析；月索引在第一次读时建（"payroll:index"）${result.ok ? '' : `；${result.error}`}` };
        }),
      );
      await fn('函数 payrollStats 每个月（其他月份列表，首次）', () =>
        page.evaluate(async (): Promise<Done> => {
          const p = window.__payrollProbe!.payroll!;
          const t0 = performance.now();
          const list = (p.payslipMonths as Fn)() as string[];
          let people = 0;
          for (const m of list) people += ((p.payrollStats as Fn)(m) as { count: number }).count;
          return { own: performance.now() - t0, note: `${list.length} 个月，共 ${people} 张；含建月索引` };
        }),
      );
      await fn('函数 payrollStats 每个月（再次）', () =>
        page.evaluate(async (): Promise<Done> => {
          const p = window.__payrollProbe!.payroll!;
          const t0 = performance.now();
          for (const m of (p.payslipMonths as Fn)() as string[]) (p.payrollStats as Fn)(m);
          return { own: performance.now() - t0 };
        }),
      );

      // A month after the venue's: generated, submitted, approved and paid by the store functions.
      const probeMonth = nextMonth(screenMonth);
      await fn(`函数 generateMonth（${probeMonth}，${venue.employees.length} 名员工的档案）`, () =>
        page.evaluate(async (month): Promise<Done> => {
          const { payroll: p, employees: e } = window.__payrollProbe!;
          await (e!.ensureEmployeesReady as Fn)();
          const t0 = performance.now();
          const result = (await (p!.generateMonth as Fn)(month)) as { ok: boolean; count?: number; error?: string };
          return { own: performance.now() - t0, note: result.ok ? `${result.count} 张；含先读一次工资单与推送新工资单` : `失败: ${result.error}` };
        }, probeMonth),
      );
      await fn(`函数 submitForApproval 与 approveAll（${probeMonth}）`, () =>
        page.evaluate(async (month): Promise<Done | string> => {
          const { payroll: p } = window.__payrollProbe!;
          const t0 = performance.now();
          const submitted = (await (p!.submitForApproval as Fn)(month, '财务')) as { ok: boolean; error?: string };
          const approved = (await (p!.approveAll as Fn)(month, '店长')) as { ok: boolean; error?: string };
          if (!submitted.ok || !approved.ok) return `没能提交或审批: ${submitted.error ?? approved.error}`;
          return { own: performance.now() - t0, note: '两次，各含先读一次与整月一次推送' };
        }, probeMonth),
      );
      await fn(`函数 reloadFinance（账目 ${venue.finance.length} 条，发放前）`, () =>
        page.evaluate(async (): Promise<Done> => {
          const { ledger: l } = window.__payrollProbe!;
          const t0 = performance.now();
          await (l!.reloadFinance as Fn)();
          return { own: performance.now() - t0, note: `账目模块本身的载入，${((l!.listAllRecords as Fn)() as unknown[]).length} 条` };
        }),
      );
      await fn(`函数 payAll（${probeMonth}，账目 ${venue.finance.length} 条）`, () =>
        page.evaluate(async (month): Promise<Done | string> => {
          const { payroll: p, ledger: l } = window.__payrollProbe!;
          const ledgerSize = ((l!.listAllRecords as Fn)() as unknown[]).length;
          const t0 = performance.now();
          const result = (await (p!.payAll as Fn)(month, '财务', 'company')) as { ok: boolean; count?: number; amount?: number; error?: string };
          const own = performance.now() - t0;
          return { own, note: result.ok ? `${result.count} 人，¥${result.amount}；账目 ${ledgerSize} 条；含先读一次、addRecord 与推送` : `失败: ${result.error}` };
        }, probeMonth),
      );
    }
  } finally {
    printStepTable(rows, heading, '说明与跳过的步骤:');
    await service.stop();
  }
});
