// The staff archive and the shift schedule with three years of a venue (60 employees, about
// 62,000 schedule cells). Run with `npm --prefix web run bench:staff`. It prints one table:
//
//   - the data service's GET /api/schedules (and /api/employees) timed from Node;
//   - screen steps in the built web UI (opening the archive and the schedule, stepping months,
//     setting a cell by menu and by wheel): the longest main-thread task (PerformanceObserver
//     "longtask"), the time from the click to the next frame, and the stores' performance
//     measures ("schedule:fetch-apply", "schedule:index", "employee:fetch-apply");
//   - the store functions themselves, called in the page: a forced load and merge of every cell
//     (also with a month of local changes queued), `listEmployees`, `shiftStats` for all rows and
//     `setShiftRange` over 60 × 31 cells.
//
// The functions run in a second copy of the store modules, built for the bench with Vite
// (production mode) and added to the signed-in page: the app's bundle exposes nothing. That copy
// shares the page's storage and token, so it loads and pushes like the app would.
//
// It starts a fresh data service (NORVALE_SERVICE_BIN, else build/service/…), publishes web/dist
// into it and seeds the generated venue. A step whose control or function is not there is
// skipped with a note, so the script runs against whatever part of the staff screen exists.

import { expect, type Locator, test } from '@playwright/test';
import { generateVenue, type Venue } from '../testing/venue';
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
  settle,
  Skip,
  startBenchService,
  type StepRow,
  stepRunner,
  submitSignIn,
  VERBOSE,
} from './harness';

/** The store modules the in-page figures need, relative to web/. */
const PROBE_MODULES = { schedule: 'operations/schedule.ts', employees: 'operations/employees.ts' } as const;

type ProbeModule = Record<string, unknown>;

declare global {
  interface Window {
    __staffProbe?: { schedule?: ProbeModule; employees?: ProbeModule };
  }
}

const MEASURES = ['schedule:fetch-apply', 'schedule:index', 'employee:fetch-apply'];

/** The month the venue ends with, its days and the employees the grid lists (not resigned). */
function benchMonth(venue: Venue): { month: string; first: string; last: string; days: number; listed: string[]; all: string[] } {
  const month = venue.months[venue.months.length - 1];
  const [y, m] = month.split('-').map(Number);
  const days = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return {
    month,
    first: `${month}-01`,
    last: `${month}-${String(days).padStart(2, '0')}`,
    days,
    listed: venue.employees.filter((e) => e.status !== '离职').map((e) => e.id),
    all: venue.employees.map((e) => e.id),
  };
}

test('staff archive and schedule with three years of a venue', async ({ page }) => {
  const rows: StepRow[] = [];
  const service = await startBenchService();
  let heading = '';
  try {
    let started = Date.now();
    const probe = await buildProbe('staff', PROBE_MODULES, { partial: true });
    const probeBuilt = Date.now() - started;
    // ---- data ----------------------------------------------------------------------------
    started = Date.now();
    const venue = generateVenue({ seed: SEED, endMonth: END_MONTH });
    const generated = Date.now() - started;
    started = Date.now();
    const { session, report } = await seedBenchVenue(service, venue);
    const month = benchMonth(venue);
    heading =
      `[bench] 种子 ${SEED}：${venue.employees.length} 名员工（排班表列出 ${month.listed.length} 人）、${venue.schedule.length} 个排班格、` +
      `${venue.finance.length} 条财务记录；生成 ${generated} ms，写入 ${Date.now() - started} ms` +
      seedProblems(report) +
      `；月份 ${month.month}（${month.days} 天）`;
    console.log(heading);

    // ---- the data service from Node ----------------------------------------------------------
    const timeGet = async (resource: string) => {
      const times: number[] = [];
      let bytes = 0;
      let count = 0;
      for (let i = 0; i < 5; i++) {
        const t0 = performance.now();
        const response = await fetch(`${service.origin}/api${resource}`, { headers: { Authorization: `Bearer ${session.token}` } });
        const text = await response.text();
        times.push(performance.now() - t0);
        bytes = text.length;
        if (i === 0) count = (JSON.parse(text) as unknown[]).length;
      }
      rows.push({ step: `GET /api${resource} 首次`, own: times[0], longest: null, note: undefined });
      rows.push({
        step: `GET /api${resource} 中位数（5 次）`,
        own: median(times),
        longest: null,
        note: `GET /api${resource}: ${count} 条，${(bytes / 1024 / 1024).toFixed(2)} MB（Node 计时，含读完回答）`,
      });
    };
    await timeGet('/schedules');
    await timeGet('/employees');

    // ---- the screens -----------------------------------------------------------------------------
    if (VERBOSE) {
      const t0 = Date.now();
      page.on('request', (r) => console.log(`[bench] +${Date.now() - t0} ms ${r.method()} ${r.url().replace(service.origin, '')}`));
    }
    echoPageConsole(page);
    await preparePage(page, service);
    const content = page.getByTestId('page');

    const { skip, step, fn } = stepRunner(page, rows, MEASURES, { failureShots: 'staff' });

    // Signing in and reloading run the start-up synchronisation, where the stores load first.
    const signedIn = await step(
      '登录（首次载入）',
      async () => {
        await submitSignIn(page);
        return null;
      },
      { navigates: true, prepare: () => fillSignIn(page, service) },
    );
    if (!signedIn) throw new Error('没能登录');
    await step(
      '重新载入',
      async () => {
        await page.reload();
        await expect(page.getByTestId('main-shell')).toBeVisible();
        return null;
      },
      { navigates: true },
    );

    const nav = page.getByRole('navigation', { name: '主导航' });
    const click = async (element: Locator) => clickToFrame(element);
    await step('打开 员工管理 · 员工档案', async () => {
      const group = await firstVisible(page, [nav.getByRole('button', { name: '员工管理', exact: true })], '侧栏的「员工管理」');
      if ((await nav.getByRole('button', { name: '员工档案', exact: true }).count()) === 0) await group.click();
      const entry = await firstVisible(page, [nav.getByRole('button', { name: '员工档案', exact: true }), nav.getByText('员工档案', { exact: true })], '侧栏的「员工档案」');
      const own = await click(entry);
      await expect(page.getByTestId('page-title')).toHaveText('员工管理');
      const first = venue.employees[0];
      await firstVisible(page, [content.getByText(first.name, { exact: true })], `档案里的「${first.name}」`, 10_000);
      return own;
    });

    const tab = (label: string) =>
      firstVisible(page, [content.getByRole('tab', { name: label, exact: true }), content.getByRole('button', { name: label, exact: true })], `标签「${label}」`);
    const monthButton = (title: string) =>
      firstVisible(page, [content.locator(`button[title="${title}"]`), content.getByRole('button', { name: title, exact: true })], `「${title}」按钮`);
    const [year, monthNo] = month.month.split('-').map(Number);
    const monthHeading = (y: number, m: number) => content.getByText(`${y} 年 ${m} 月`, { exact: true });
    /** A day cell of the grid: its tooltip begins with "{date} {name}". */
    const employeeName = venue.employees.find((e) => e.id === month.listed[Math.floor(month.listed.length / 2)])!.name;
    const cellDate = `${month.month}-15`;
    const gridCell = () =>
      firstVisible(page, [content.locator(`[title^="${cellDate} ${employeeName}"]`), content.locator(`[aria-label^="${cellDate} ${employeeName}"]`)], `${cellDate} ${employeeName} 的格子`);

    const scheduleOpened = await step(`标签 排班表（${month.days} 天 × ${month.listed.length} 行）`, async () => {
      const own = await click(await tab('排班表'));
      await firstVisible(page, [monthHeading(year, monthNo)], `「${year} 年 ${monthNo} 月」`, 10_000);
      await gridCell();
      return own;
    });
    if (!scheduleOpened) await tab('排班表').then((t) => t.click()).catch(() => undefined);

    // Back two months and forward again; the days of each month are in the step's name.
    const stepMonth = async (title: '上个月' | '下个月', index: number) => {
      const target = new Date(Date.UTC(year, monthNo - 1 + index, 1));
      const y = target.getUTCFullYear();
      const m = target.getUTCMonth() + 1;
      const days = new Date(Date.UTC(y, m, 0)).getUTCDate();
      await step(`排班 ${title}（${y}-${String(m).padStart(2, '0')}，${days} 天）`, async () => {
        const own = await click(await monthButton(title));
        await firstVisible(page, [monthHeading(y, m)], `「${y} 年 ${m} 月」`);
        return own;
      });
    };
    await stepMonth('上个月', -1);
    await stepMonth('上个月', -2);
    await stepMonth('下个月', -1);
    await stepMonth('下个月', 0);

    // One cell by the menu, then by the wheel.
    const shiftNames = ['早班', '中班', '晚班', '休息'];
    let option: Locator | null = null;
    await step('设一格（菜单）', async () => click(option!), {
      prepare: async () => {
        await settle(page);
        await (await gridCell()).click();
        const menu = page.getByRole('menu').or(page.locator('[role="listbox"]'));
        const current = (await (await gridCell()).getAttribute('title')) ?? '';
        const name = shiftNames.find((n) => !current.includes(` · ${n}`)) ?? shiftNames[0];
        option = await firstVisible(
          page,
          [menu.getByRole('menuitem').filter({ hasText: name }), menu.getByRole('option').filter({ hasText: name }), page.getByRole('button').filter({ hasText: name })],
          `菜单里的「${name}」`,
        );
      },
    });
    await step('换一格（滚轮）', async () => {
      // Selected (its menu opens too); the wheel turns over the selected cell only.
      const cell = await gridCell();
      await cell.click();
      const box = await cell.boundingBox();
      if (!box) throw new Skip('格子不可见');
      const before = await cell.getAttribute('title');
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      const t0 = await page.evaluate(() => performance.now());
      await page.mouse.wheel(0, 120);
      await page.waitForFunction(
        ({ title, before }) => document.querySelector(`[title^="${title}"]`)?.getAttribute('title') !== before,
        { title: `${cellDate} ${employeeName}`, before },
        { timeout: 2000 },
      ).catch(() => {
        throw new Skip('滚轮没有换班次');
      });
      return (await page.evaluate(() => performance.now())) - t0;
    });
    await page.keyboard.press('Escape').catch(() => undefined);
    await settle(page);

    // ---- the store functions in the page ---------------------------------------------------------
    if ('error' in probe) {
      for (const name of ['载入并合并', 'listEmployees', 'shiftStats', 'setShiftRange']) skip(`函数 ${name}`, `没能构建店铺模块: ${probe.error}`);
    } else {
      if (probe.missing.length > 0) console.log(`[bench] 尚无 ${probe.missing.join('、')}`);
      console.log(`[bench] 页内函数用的模块副本构建了 ${probeBuilt} ms`);
      await page.addScriptTag({ content: probe.script });
      const has = (module: 'schedule' | 'employees', exported: string) =>
        page.evaluate(({ module, exported }) => typeof window.__staffProbe?.[module]?.[exported] === 'function', { module, exported });
      type Fn = (...args: unknown[]) => unknown;
      type Done = { own: number; note?: string } | string;

      await fn(`函数 loadSchedule(true) 载入并合并 ${venue.schedule.length} 格`, async () => {
        if (!(await has('schedule', 'loadSchedule'))) return '没有 loadSchedule';
        return page.evaluate(async (): Promise<Done> => {
          const s = window.__staffProbe!.schedule!;
          const t0 = performance.now();
          const result = (await (s.loadSchedule as Fn)(true)) as { ok: boolean; error?: string };
          const own = performance.now() - t0;
          return { own, note: `本身含请求与解析；主线程见最长任务；月索引在第一次读时建（"schedule:index"）${result.ok ? '' : `；${result.error}`}` };
        });
      });

      await fn(`函数 listEmployees（${venue.employees.length} 人）`, async () => {
        if (!(await has('employees', 'listEmployees'))) return '没有 listEmployees';
        return page.evaluate(async (): Promise<Done> => {
          const e = window.__staffProbe!.employees!;
          if (typeof e.loadEmployees === 'function') await (e.loadEmployees as Fn)(true);
          const t0 = performance.now();
          const list = (e.listEmployees as Fn)() as unknown[];
          return { own: performance.now() - t0, note: `${list.length} 人` };
        });
      });

      await fn(`函数 shiftStats（${month.listed.length} 行，${month.month}）`, async () => {
        if (!(await has('schedule', 'shiftStats'))) return '没有 shiftStats';
        return page.evaluate(
          ({ ids, month }): Done => {
            const s = window.__staffProbe!.schedule!;
            const t0 = performance.now();
            let hours = 0;
            for (const id of ids) hours += ((s.shiftStats as Fn)(id, month) as { hours: number }).hours;
            return { own: performance.now() - t0, note: `合计 ${hours} h；建月索引的时间在测量栏` };
          },
          { ids: month.listed, month: month.month },
        );
      });

      // A month of local changes that never reaches the data service (its push is held back),
      // then a load that merges them, then "恢复初始" (resetAll) drops them again.
      const cells = month.all.length * month.days;
      await page.route('**/api/sync/schedules', (route) => route.abort());
      await page.route('**/api/schedules', (route) => (route.request().method() === 'GET' ? route.fallback() : route.abort()));
      await page.route('**/api/schedules/**', (route) => route.abort());
      await fn(`函数 setShiftRange（${month.all.length} × ${month.days} = ${cells} 格）`, async () => {
        if (!(await has('schedule', 'setShiftRange'))) return '没有 setShiftRange';
        return page.evaluate(
          ({ ids, first, last }): Done => {
            const s = window.__staffProbe!.schedule!;
            const t0 = performance.now();
            const result = (s.setShiftRange as Fn)(first, last, ids, 'night') as { ok: boolean; count?: number; error?: string };
            const own = performance.now() - t0;
            return { own, note: result.ok ? `${result.count} 格（推送被拦下，留在本机）` : `失败: ${result.error}` };
          },
          { ids: month.all, first: month.first, last: month.last },
        );
      });
      await fn(`函数 loadSchedule(true)，本机另有 ${cells} 格待合并`, async () => {
        if (!(await has('schedule', 'loadSchedule'))) return '没有 loadSchedule';
        return page.evaluate(async (): Promise<Done> => {
          const s = window.__staffProbe!.schedule!;
          const t0 = performance.now();
          await (s.loadSchedule as Fn)(true);
          const own = performance.now() - t0;
          const local = typeof s.hasLocalChanges === 'function' ? ((s.hasLocalChanges as Fn)() as boolean) : null;
          return { own, note: local === null ? undefined : local ? '本机改动仍在队列里' : '本机改动已不在队列里' };
        });
      });
      await fn('函数 resetAll（恢复初始）', async () => {
        if (!(await has('schedule', 'resetAll'))) return '没有 resetAll';
        return page.evaluate(async (): Promise<Done> => {
          const s = window.__staffProbe!.schedule!;
          const t0 = performance.now();
          await (s.resetAll as Fn)();
          return { own: performance.now() - t0 };
        });
      });
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    }

    // The data service still holds the seeded schedule (nothing of the bench's changes but the one cell).
    const after = (await (await fetch(`${service.origin}/api/schedules`, { headers: { Authorization: `Bearer ${session.token}` } })).json()) as {
      date: string;
      employeeId: string;
      shift: string;
    }[];
    const seeded = new Map(venue.schedule.map((c) => [`${c.date}|${c.employeeId}`, c.shift]));
    const changed = after.filter((c) => seeded.get(`${c.date}|${c.employeeId}`) !== c.shift).length;
    console.log(`[bench] 结束时数据服务有 ${after.length} 格，与种子不同的 ${changed} 格`);
  } finally {
    printStepTable(rows, heading, '说明与跳过的步骤:');
    await service.stop();
  }
});
