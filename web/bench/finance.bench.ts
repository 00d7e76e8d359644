// Finance screens with three years of a venue (about 25,000 records): for each step, the longest
// main-thread task (PerformanceObserver "longtask") and the ledger's fetch-and-apply time (the
// performance measure "finance:fetch-apply"). Run with `npm --prefix web run bench:finance`.
//
// It starts a fresh data service (NORVALE_SERVICE_BIN, else build/service/…), publishes web/dist
// into it, seeds the generated venue, signs in as the owner and walks the finance view. A step
// whose control is not on the screen is skipped with a note, so the script runs against
// whatever part of the finance view exists.

import { expect, type Locator, test } from '@playwright/test';
import { generateVenue } from '../testing/venue';
import {
  END_MONTH,
  figuresSince,
  fillSignIn,
  firstLine,
  firstVisible,
  longestCell,
  noteLines,
  nowInPage,
  preparePage,
  SEED,
  seedBenchVenue,
  seedProblems,
  settle,
  Skip,
  startBenchService,
  submitSignIn,
  tableLines,
  VERBOSE,
} from './harness';

const FETCH_APPLY = 'finance:fetch-apply';

interface Row {
  step: string;
  /** Longest main-thread task in ms, 0 when none reached 50 ms; null when skipped. */
  longest: number | null;
  /** Latest "finance:fetch-apply" of the step in ms, null when there was none. */
  fetchApply: number | null;
  /** From the action to a quiet page. */
  wall: number | null;
  note?: string;
}

const pad = (n: number) => String(n).padStart(2, '0');
function localToday(): string {
  const now = new Date();
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

function printTable(rows: Row[]): void {
  const lines = [
    ['步骤', '最长任务 ms', 'fetch-apply ms', '用时 ms'],
    ...rows.map((row) => {
      const skipped = row.longest === null;
      return [row.step, longestCell(row.longest, '跳过'), skipped ? '' : row.fetchApply === null ? '—' : row.fetchApply.toFixed(0), skipped || row.wall === null ? '' : String(row.wall)];
    }),
  ];
  console.log(['', ...tableLines(lines, [0]), ...noteLines(rows, '跳过的步骤:'), ''].join('\n'));
}

test('finance screens with three years of a venue', async ({ page }) => {
  const service = await startBenchService();
  const rows: Row[] = [];
  try {
    // ---- data ----------------------------------------------------------------------------
    let started = Date.now();
    const venue = generateVenue({ seed: SEED, endMonth: END_MONTH });
    const generated = Date.now() - started;
    started = Date.now();
    const { session, report } = await seedBenchVenue(service, venue);
    console.log(
      `[bench] 种子 ${SEED}：${venue.finance.length} 条财务记录、${venue.accounts.length} 个账户；` +
        `生成 ${generated} ms，写入 ${Date.now() - started} ms` +
        seedProblems(report),
    );

    // ---- steps ---------------------------------------------------------------------------
    if (VERBOSE) {
      const t0 = Date.now();
      page.on('request', (r) => console.log(`[bench] +${Date.now() - t0} ms ${r.method()} ${r.url().replace(service.origin, '')}`));
      page.on('requestfinished', (r) => console.log(`[bench] +${Date.now() - t0} ms 完成 ${r.url().replace(service.origin, '')}`));
    }
    await preparePage(page, service);
    const content = page.getByTestId('page');
    const dialog = () => page.getByRole('dialog').last();

    /**
     * Runs one step: `prepare` (not timed: filling a form, opening a menu), then `act`, then
     * waits for a quiet page and takes the figures since `act` began.
     */
    const step = async (
      name: string,
      act: () => Promise<void>,
      options: { prepare?: () => Promise<void>; navigates?: boolean } = {},
    ): Promise<boolean> => {
      try {
        await options.prepare?.();
        const since = options.navigates ? 0 : await nowInPage(page);
        const wallStart = Date.now();
        await act();
        await settle(page);
        const wall = Date.now() - wallStart;
        if (VERBOSE) console.log(`[bench] ${name}: ${wall} ms`);
        const { longest, durations } = await figuresSince(page, since, [FETCH_APPLY]);
        rows.push({ step: name, longest, fetchApply: durations[FETCH_APPLY]!.at(-1) ?? null, wall });
        return true;
      } catch (error) {
        const note = error instanceof Skip ? error.message : `失败: ${firstLine(error)}`;
        rows.push({ step: name, longest: null, fetchApply: null, wall: null, note });
        await page.keyboard.press('Escape').catch(() => undefined);
        return false;
      }
    };

    await step(
      '登录',
      () => submitSignIn(page),
      { navigates: true, prepare: () => fillSignIn(page, service) },
    );
    await settle(page);
    await step(
      '重新载入',
      async () => {
        await page.reload();
        await expect(page.getByTestId('main-shell')).toBeVisible();
      },
      { navigates: true },
    );

    const nav = page.getByRole('navigation', { name: '主导航' });
    await step('打开 财务信息', async () => {
      const entry = await firstVisible(page, [nav.getByRole('button', { name: '财务信息', exact: true }), page.getByText('财务信息', { exact: true })], '侧栏的「财务信息」');
      await entry.click();
      await expect(page.getByTestId('page-title')).toHaveText('财务信息');
    });

    const tab = (label: string) =>
      firstVisible(page, [content.getByRole('tab', { name: label, exact: true }), content.getByRole('button', { name: label, exact: true })], `标签「${label}」`);
    for (const label of ['财务概览', '收支明细', '支出分类', '账户管理']) {
      await step(`标签 ${label}`, async () => (await tab(label)).click());
    }

    // The calendar of the records tab.
    const monthButton = (title: string) =>
      firstVisible(page, [content.locator(`button[title="${title}"]`), content.getByRole('button', { name: title, exact: true })], `「${title}」按钮`);
    const onRecords = async () => (await tab('收支明细')).click().then(() => settle(page));
    await step('收支明细 上个月', async () => (await monthButton('上个月')).click(), { prepare: onRecords });
    await step('收支明细 上个月（再）', async () => (await monthButton('上个月')).click());
    await step('收支明细 下个月', async () => (await monthButton('下个月')).click());

    // The header's range picker.
    const rangeTrigger = () => firstVisible(page, [page.getByRole('button', { name: /\(\d+ 天\)/ })], '范围选择按钮');
    const preset = (label: string) =>
      firstVisible(page, [page.getByRole('dialog').getByRole('button', { name: label, exact: true }), page.locator(`button[aria-pressed]`).filter({ hasText: label })], `范围「${label}」`);
    const choosePreset = async (label: string) => {
      let option: Locator | null = null;
      await step(`范围 ${label}`, async () => option!.click(), {
        prepare: async () => {
          await (await rangeTrigger()).click();
          option = await preset(label);
        },
      });
    };
    await choosePreset('本月');
    await choosePreset('今年');
    await choosePreset('近 3 个月');
    await step('范围 自定义', async () => (await firstVisible(page, [page.getByRole('button', { name: '应用', exact: true })], '「应用」按钮')).click(), {
      prepare: async () => {
        await (await rangeTrigger()).click();
        const panel = page.getByTestId('date-picker-panel');
        await (await firstVisible(page, [page.getByLabel('开始日期')], '开始日期')).click();
        for (let i = 0; i < 2; i++) await (await firstVisible(page, [panel.locator('button[title="上个月"]')], '日期面板的「上个月」')).click();
        await (await firstVisible(page, [panel.getByRole('button', { name: '1', exact: true })], '日期面板的 1 日')).click();
        await (await firstVisible(page, [page.getByLabel('结束日期')], '结束日期')).click();
        await (await firstVisible(page, [panel.getByRole('button', { name: '今天', exact: true })], '日期面板的「今天」')).click();
      },
    });
    await choosePreset('本月');

    // Book, edit and delete one record through the records tab.
    const note = `基准测试 ${Math.random().toString(36).slice(2, 8)}`;
    const today = localToday();
    const form = () => firstVisible(page, [page.getByRole('dialog').filter({ hasText: /记一笔|编辑财务记录/ })], '记账表单');
    const saveButton = async () => firstVisible(page, [(await form()).getByRole('button', { name: '保存', exact: true })], '「保存」按钮');
    const amountField = async () =>
      firstVisible(page, [(await form()).getByLabel(/金额/), (await form()).locator('input[type="number"]')], '金额输入框');

    const booked = await step('记一笔 保存', async () => {
      await (await saveButton()).click();
      await expect(page.getByRole('dialog').filter({ hasText: '记一笔' })).toHaveCount(0);
    }, {
      prepare: async () => {
        await onRecords();
        await (await firstVisible(page, [content.getByRole('button', { name: '记一笔' })], '「记一笔」按钮')).click();
        const f = await form();
        await (await firstVisible(page, [f.getByPlaceholder('选择或直接输入')], '子项输入框')).fill('网费收入');
        await (await amountField()).fill('88.88');
        await (await firstVisible(page, [f.getByPlaceholder('可选'), f.getByLabel('备注')], '备注输入框')).fill(note);
      },
    });

    // The day of the booking, then the booked line in it.
    const openToday = async () => {
      if (await page.getByRole('dialog').filter({ hasText: note }).count()) return;
      const cell = await firstVisible(page, [content.locator(`[title^="查看 ${today} "]`), content.locator(`[title^="${today}"]`)], `${today} 的日历格`);
      await cell.click();
    };
    const bookedLine = async () => {
      await openToday();
      const line = await firstVisible(page, [dialog().locator(`:is(li,div,tr):has-text("${note}"):has([title="编辑这条记录"])`).last()], '刚记的那一笔');
      await line.hover();
      return line;
    };
    /** The booked record as the data service has it (none, or one). */
    const onService = async () => {
      const response = await fetch(`${service.origin}/api/finance`, { headers: { Authorization: `Bearer ${session.token}` } });
      const list = (await response.json()) as { note?: string; amount?: number }[];
      return list.filter((r) => r.note === note);
    };
    let reachedService = false;
    for (let i = 0; booked && i < 20 && !reachedService; i++) {
      reachedService = (await onService()).length > 0;
      if (!reachedService) await page.waitForTimeout(500);
    }
    if (booked) {
      await step('编辑 保存', async () => {
        await (await saveButton()).click();
        await expect(page.getByRole('dialog').filter({ hasText: '编辑财务记录' })).toHaveCount(0);
      }, {
        prepare: async () => {
          await (await firstVisible(page, [(await bookedLine()).locator('[title="编辑这条记录"]')], '「编辑这条记录」按钮')).click();
          await (await amountField()).fill('99.99');
        },
      });
      let confirm: Locator | null = null;
      await step('删除 确认', async () => confirm!.click(), {
        prepare: async () => {
          await (await firstVisible(page, [(await bookedLine()).locator('[title="删除这条记录"]')], '「删除这条记录」按钮')).click();
          const confirmation = page.getByRole('alertdialog').or(page.getByRole('dialog').filter({ hasText: '删除财务记录' })).last();
          confirm = await firstVisible(page, [confirmation.getByRole('button', { name: '删除', exact: true })], '确认框的「删除」');
        },
      });
      // What reached the data service: the booked record should be gone again.
      let remaining = await onService();
      for (let i = 0; i < 20 && remaining.length > 0; i++) {
        await page.waitForTimeout(500);
        remaining = await onService();
      }
      console.log(
        !reachedService
          ? '[bench] 记的那一笔没有在数据服务里出现过'
          : remaining.length === 0
            ? '[bench] 记的那一笔到达过数据服务，删除后已不在'
            : `[bench] 数据服务里还留着记的那一笔（金额 ${remaining.map((r) => r.amount).join(', ')}）`,
      );
    } else {
      rows.push({ step: '编辑 保存', longest: null, fetchApply: null, wall: null, note: '没有记上那一笔' });
      rows.push({ step: '删除 确认', longest: null, fetchApply: null, wall: null, note: '没有记上那一笔' });
    }
  } finally {
    printTable(rows);
    await service.stop();
  }
});
