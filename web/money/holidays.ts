// Holiday marks of the income/expense calendar (and later the staff schedule): statutory public
// holidays (`legal`), make-up working days (`workday`: weekend days worked because of a holiday
// swap) and festivals that are not days off (`festival`), keyed by date "YYYY-MM-DD".
//
// The built-in tables cover 2025 and 2026 and are in force from the start. The data service's
// holiday data replaces them once, when it answers with something usable; a failed or unusable
// answer makes the next attempt wait 60 seconds (and nothing retries by itself).

import { apiGet } from '../api/client';
import { addDays } from '../shell/dateRange';

export interface HolidayData {
  legal: Readonly<Record<string, string>>;
  workday: Readonly<Record<string, boolean>>;
  festival: Readonly<Record<string, string>>;
  /** When the data service's data was last changed; "" for the built-in tables. */
  updatedAt: string;
}

export interface Holiday {
  name: string;
  /** True for a statutory public holiday, false for a festival. */
  legal: boolean;
}

// ---- the built-in tables -------------------------------------------------------------------------

function spans(list: ReadonlyArray<readonly [from: string, to: string, name: string]>): Record<string, string> {
  const table: Record<string, string> = {};
  for (const [from, to, name] of list) {
    for (let date = from; date <= to; date = addDays(date, 1)) table[date] = name;
  }
  return table;
}

function days(year: string, list: ReadonlyArray<readonly [monthDay: string, name: string]>): Record<string, string> {
  return Object.fromEntries(list.map(([monthDay, name]) => [`${year}-${monthDay}`, name]));
}

export const BUILTIN_HOLIDAYS: HolidayData = Object.freeze({
  legal: spans([
    ['2025-01-01', '2025-01-01', '元旦'],
    ['2025-01-28', '2025-01-28', '除夕'],
    ['2025-01-29', '2025-02-04', '春节'],
    ['2025-04-04', '2025-04-06', '清明'],
    ['2025-05-01', '2025-05-05', '劳动节'],
    ['2025-05-31', '2025-06-02', '端午'],
    ['2025-10-01', '2025-10-05', '国庆'],
    ['2025-10-06', '2025-10-06', '中秋'],
    ['2025-10-07', '2025-10-08', '国庆'],
    ['2026-01-01', '2026-01-03', '元旦'],
    ['2026-02-15', '2026-02-15', '春节'],
    ['2026-02-16', '2026-02-16', '除夕'],
    ['2026-02-17', '2026-02-23', '春节'],
    ['2026-04-04', '2026-04-06', '清明'],
    ['2026-05-01', '2026-05-05', '劳动节'],
    ['2026-06-19', '2026-06-21', '端午'],
    ['2026-09-25', '2026-09-27', '中秋'],
    ['2026-10-01', '2026-10-07', '国庆'],
  ]),
  workday: Object.fromEntries(
    [
      '2025-01-26', '2025-02-08', '2025-04-27', '2025-09-28', '2025-10-11',
      '2026-01-04', '2026-02-14', '2026-02-28', '2026-05-09', '2026-09-20', '2026-10-10',
    ].map((date) => [date, true]),
  ),
  festival: {
    ...days('2025', [
      ['01-07', '腊八'], ['01-22', '小年'], ['02-12', '元宵'], ['02-14', '情人节'], ['03-08', '妇女节'],
      ['05-11', '母亲节'], ['05-20', '520'], ['06-01', '儿童节'], ['06-15', '父亲节'], ['08-29', '七夕'],
      ['10-31', '万圣夜'], ['11-11', '双十一'], ['12-24', '平安夜'], ['12-25', '圣诞节'], ['12-31', '跨年夜'],
    ]),
    // 小年 and 元宵 of 2026 follow the lunar calendar: 腊八 on 01-26 and 除夕 on 02-16 put them
    // on 02-10 and 03-03.
    ...days('2026', [
      ['01-26', '腊八'], ['02-10', '小年'], ['02-14', '情人节'], ['03-03', '元宵'], ['03-08', '妇女节'],
      ['03-12', '植树节'], ['04-01', '愚人节'], ['05-04', '青年节'], ['05-10', '母亲节'], ['05-20', '520'],
      ['06-01', '儿童节'], ['06-21', '父亲节'], ['08-19', '七夕'], ['09-10', '教师节'], ['10-31', '万圣夜'],
      ['11-11', '双十一'], ['11-26', '感恩节'], ['12-24', '平安夜'], ['12-25', '圣诞节'], ['12-31', '跨年夜'],
    ]),
  },
  updatedAt: '',
});

// ---- reading -------------------------------------------------------------------------------------

/** The holiday of a date: the legal holiday when there is one, else the festival, else null. */
export function holidayOf(date: string, data: HolidayData = state.data): Holiday | null {
  const legal = data.legal[date];
  if (legal) return { name: legal, legal: true };
  const festival = data.festival[date];
  if (festival) return { name: festival, legal: false };
  return null;
}

/** Whether the date is a make-up working day (a weekend day worked because of a holiday swap). */
export function isMakeupWorkday(date: string, data: HolidayData = state.data): boolean {
  return data.workday[date] === true;
}

const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

function nameTable(value: unknown): Record<string, string> {
  const table: Record<string, string> = {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return table;
  for (const [date, name] of Object.entries(value as Record<string, unknown>)) {
    const text = typeof name === 'string' ? name.trim() : typeof name === 'number' ? String(name) : '';
    if (DATE_KEY.test(date) && text) table[date] = text;
  }
  return table;
}

function workdayTable(value: unknown): Record<string, boolean> {
  const table: Record<string, boolean> = {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return table;
  for (const [date, flag] of Object.entries(value as Record<string, unknown>)) {
    if (DATE_KEY.test(date) && (flag === true || flag === 1 || flag === 'true')) table[date] = true;
  }
  return table;
}

/**
 * The data service's answer as holiday data, or null when it is not usable: without `ok` true, or
 * with neither legal holidays nor festivals. Missing tables count as empty, a missing `updatedAt`
 * as "".
 */
export function readHolidayAnswer(answer: unknown): HolidayData | null {
  if (!answer || typeof answer !== 'object') return null;
  const body = answer as Record<string, unknown>;
  if (body.ok !== true) return null;
  const legal = nameTable(body.legal);
  const festival = nameTable(body.festival);
  if (Object.keys(legal).length === 0 && Object.keys(festival).length === 0) return null;
  const updatedAt = typeof body.updatedAt === 'string' ? body.updatedAt : '';
  return { legal, workday: workdayTable(body.workday), festival, updatedAt };
}

// ---- the store -----------------------------------------------------------------------------------

export const HOLIDAY_RETRY_MS = 60_000;

interface State {
  data: HolidayData;
  /** The data service's data has been taken over: never fetched again during this page's life. */
  fromService: boolean;
  running: Promise<void> | null;
  /** Sequence number of the latest fetch; answers to older ones are ignored. */
  sequence: number;
  /** No fetch starts before this time (ms since the epoch), after a failure. */
  retryAt: number;
}

const state: State = { data: BUILTIN_HOLIDAYS, fromService: false, running: null, sequence: 0, retryAt: 0 };
const listeners = new Set<() => void>();

/** The holiday data in force (same object until it changes). */
export function getHolidayData(): HolidayData {
  return state.data;
}

export function subscribeHolidays(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function notify(): void {
  for (const listener of [...listeners]) listener();
}

/**
 * Fetches the data service's holiday data unless it has been taken over already, a fetch is
 * running, or the wait after a failure has not ended. Resolves when the fetch (if any) is done;
 * never rejects.
 */
export function ensureHolidaysLoaded(): Promise<void> {
  if (state.fromService) return Promise.resolve();
  if (state.running) return state.running;
  if (Date.now() < state.retryAt) return Promise.resolve();
  const sequence = ++state.sequence;
  const run = (async () => {
    let data: HolidayData | null = null;
    try {
      data = readHolidayAnswer(await apiGet('/holidays'));
    } catch (error) {
      if (sequence === state.sequence) console.warn('[holiday] 读取节假日数据失败：', error instanceof Error ? error.message : error);
    }
    if (sequence !== state.sequence) return;
    state.running = null;
    if (data) {
      state.data = data;
      state.fromService = true;
      notify();
    } else {
      state.retryAt = Date.now() + HOLIDAY_RETRY_MS;
    }
  })();
  state.running = run;
  return run;
}

/** Back to the built-in tables with nothing fetched; a fetch still running is ignored. For tests. */
export function resetHolidaysForTests(): void {
  state.sequence += 1;
  state.data = BUILTIN_HOLIDAYS;
  state.fromService = false;
  state.running = null;
  state.retryAt = 0;
  notify();
}
