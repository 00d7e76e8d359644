// The electricity screen with three years of a venue: about 25,000 finance records and about 1,000
// meter readings and bills with their balance entries from the venue generator, and a meter of
// the bench's own with 300 owing bills. Run with
// `npm --prefix web run bench:electric`. It prints one table of screen steps in the built web UI:
// opening the screen, switching tabs, typing in the readings search, a top-up paying the 300
// owing bills (booking into the ledger) and its revocation, each with the longest main-thread
// task (PerformanceObserver "longtask") and the time from the input to the next frame.
//
// A fresh data service (NORVALE_SERVICE_BIN, else build/service/…) serves web/dist.

import { expect, type Locator, test } from '@playwright/test';
import { generateVenue } from '../testing/venue';
import {
  clickToFrame,
  figuresSince,
  fillSignIn,
  firstLine,
  nowInPage,
  preparePage,
  printStepTable,
  SEED,
  seedBenchVenue,
  seedProblems,
  settle,
  startBenchService,
  type StepRow,
  submitSignIn,
  typeToFrame,
} from './harness';

const OWING = 300;
const MEASURES = ['electric:fetch-apply', 'finance:fetch-apply'];

/** Picks an option of one of our Select controls. */
async function choose(scope: Locator, control: string, option: string): Promise<void> {
  await scope.getByRole('combobox', { name: control }).click();
  await scope.page().getByRole('option', { name: option, exact: true }).click();
}

const pad = (n: number) => String(n).padStart(2, '0');
const dateText = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const fen = (yuan: number) => Math.round(yuan * 100);

/** A meter of its own with 300 readings over the last 300 days, each bill owing in full, no balance entries. */
function owingMeter() {
  const meter = { id: 'mtr_bench_owing', name: '三楼机房', serial: '3300100200399', location: '三楼', ratio: 40, price: 0.66, active: true, openingBalance: 0, note: '' };
  const readings: object[] = [];
  const bills: object[] = [];
  let value = 1000;
  for (let i = 0; i < OWING; i += 1) {
    const day = new Date();
    day.setDate(day.getDate() - (OWING - i));
    const date = dateText(day);
    const prev = value;
    value += 20 + ((i * 7) % 30);
    const usage = (value - prev) * meter.ratio;
    const amount = fen(usage * meter.price) / 100;
    readings.push({ id: `rd_bench_${i}`, meterId: meter.id, date, value, ratio: meter.ratio, price: meter.price, readBy: '周店长', note: '' });
    bills.push({
      id: `bl_bench_${i}`,
      code: `EL-${date.replaceAll('-', '')}-09`,
      meterId: meter.id,
      readingId: `rd_bench_${i}`,
      date,
      prevValue: prev,
      currValue: value,
      ratio: meter.ratio,
      price: meter.price,
      usage,
      amount,
      deducted: 0,
      dueAmount: amount,
      status: '欠费',
      createdBy: '周店长',
      createdAt: `${date.replaceAll('-', '/')} 09:00:00`,
      clearedAt: '',
      note: '',
    });
  }
  return { meters: [meter], readings, bills, entries: [] };
}

test('the electricity screen with three years of a venue', async ({ page }) => {
  const rows: StepRow[] = [];
  const service = await startBenchService();
  let heading = '';
  try {
    let started = Date.now();
    const venue = generateVenue({ seed: SEED });
    const { session, report } = await seedBenchVenue(service, venue);
    const api = async (method: string, resource: string, body?: unknown) => {
      const response = await fetch(`${service.origin}/api${resource}`, { method, headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${session.token}` }, body: body === undefined ? undefined : JSON.stringify(body) });
      return (await response.json()) as Record<string, unknown>;
    };
    const answer = await api('POST', '/sync/electric', { ...owingMeter(), deletedMeters: [], deletedReadings: [], deletedBills: [] });
    expect(answer.ok, JSON.stringify(answer).slice(0, 300)).toBe(true);
    const readings = ((await api('GET', '/meter-readings')) as unknown as unknown[]).length;
    const logs = ((await api('GET', '/electric-balance')).logs as unknown[]).length;
    heading =
      `[bench] 种子 ${SEED}：${readings} 期抄表与电费单、${logs} 条余额流水（其中「三楼机房」${OWING} 张欠费单为本基准所加）、${venue.finance.length} 条财务记录；写入 ${Date.now() - started} ms` +
      seedProblems(report);
    console.log(heading);

    await preparePage(page, service, { readBodies: false });
    await fillSignIn(page, service);
    started = Date.now();
    await submitSignIn(page, { reload: true });
    await settle(page);
    const { longest, measures } = await figuresSince(page, 0, MEASURES);
    rows.push({ step: '登录并重新载入', own: null, longest, measures, wall: Date.now() - started });

    const step = async (name: string, act: () => Promise<number | null>, note?: string) => {
      try {
        const since = await nowInPage(page);
        const wallStart = Date.now();
        const own = await act();
        await settle(page);
        const { longest, measures } = await figuresSince(page, since, MEASURES);
        rows.push({ step: name, own, longest, measures, wall: Date.now() - wallStart, note });
      } catch (error) {
        const shown = (await page.getByTestId('error-box').allTextContents().catch(() => [])).join('；');
        rows.push({ step: name, own: null, longest: null, note: `失败: ${firstLine(error)}${shown ? `（界面：${shown}）` : ''}` });
        await page.keyboard.press('Escape').catch(() => undefined);
      }
    };
    const view = page.getByTestId('electric-view');
    const tab = (name: string) => view.getByRole('tab', { name, exact: true });

    await step('打开 电费管理（电费单）', async () => {
      const entry = page.getByTestId('sidebar').locator('[data-nav-entry="电费管理"]');
      const own = await clickToFrame(entry.getByRole('button', { name: '电费管理', exact: true }).or(entry.getByRole('link', { name: '电费单', exact: true })).first());
      await expect(view.getByTestId('bill-list')).toBeVisible({ timeout: 20_000 });
      return own;
    });
    await step('电费单 显示更多', () => clickToFrame(view.getByRole('button', { name: /^显示更多/ })));
    await step('标签 抄表记录', async () => {
      const own = await clickToFrame(tab('抄表记录'));
      await expect(view.getByTestId('reading-table')).toBeVisible();
      return own;
    });
    const search = view.getByRole('searchbox', { name: '搜索电表 / 日期 / 抄表人' });
    for (const text of ['一', '一楼', '2025', '']) await step(`抄表记录 搜索「${text || '（清空）'}」`, () => typeToFrame(search, text));
    await step('标签 用电统计', async () => {
      const own = await clickToFrame(tab('用电统计'));
      await expect(view.getByTestId('month-list')).toBeVisible();
      return own;
    });
    await step('标签 电表设置', async () => {
      const own = await clickToFrame(tab('电表设置'));
      await expect(view.getByTestId('balance-ledger')).toBeVisible();
      return own;
    });
    await step('标签 电费单', async () => {
      const own = await clickToFrame(tab('电费单'));
      await expect(view.getByTestId('bill-list')).toBeVisible();
      return own;
    });
    await step(
      `充值付清 ${OWING} 笔欠费（账目 ${venue.finance.length} 条）`,
      async () => {
        await view.getByTestId('electric-actions').getByRole('button', { name: '充值', exact: true }).click();
        const dialog = page.getByTestId('topup-dialog');
        await choose(dialog, '电表', '三楼机房');
        await dialog.getByLabel('充值金额').fill('1000000');
        await expect(dialog.getByTestId('topup-preview')).toContainText('欠费全部结清');
        const own = await clickToFrame(dialog.getByRole('button', { name: '确认充值' }));
        await expect(dialog).toBeHidden({ timeout: 30_000 });
        return own;
      },
    );
    await step('撤销这笔充值', async () => {
      await tab('电表设置').click();
      // The top-up sits under its 300 arrears payments: draw pages until it shows.
      const row = view.locator('[data-testid="balance-entry"][data-kind="充值"]').first();
      for (let i = 0; i < 10 && (await row.count()) === 0; i += 1) await view.getByRole('button', { name: /^显示更多（还有 \d+ 条）/ }).last().click({ timeout: 10_000 });
      await settle(page);
      await row.waitFor({ timeout: 20_000 });
      const id = await row.getAttribute('data-entry');
      const own = await clickToFrame(row.getByRole('button', { name: '撤销' }));
      const refusal = view.getByTestId('error-box');
      // The revocation's own movements come first in the ledger: draw pages until the revoked top-up shows.
      const revoked = view.locator(`[data-entry="${id}"][data-revoked="true"]`);
      const more = view.getByRole('button', { name: /^显示更多（还有 \d+ 条）/ }).last();
      const until = Date.now() + 30_000;
      while (Date.now() < until && (await revoked.count()) === 0 && !(await refusal.isVisible())) {
        if (await more.isVisible()) await more.click();
        else await page.waitForTimeout(200);
      }
      if (await refusal.isVisible()) throw new Error((await refusal.textContent()) ?? '');
      await expect(revoked).toBeVisible();
      return own;
    });
  } finally {
    printStepTable(rows, heading, '说明:');
    await service.stop();
  }
});
