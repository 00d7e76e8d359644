import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installFakeService, json, type FakeService } from '../stores/fakeService';
import {
  BUILTIN_HOLIDAYS,
  ensureHolidaysLoaded,
  getHolidayData,
  HOLIDAY_RETRY_MS,
  holidayOf,
  isMakeupWorkday,
  resetHolidaysForTests,
  subscribeHolidays,
} from './holidays';

let service: FakeService;
let now: number;

beforeEach(() => {
  resetHolidaysForTests();
  service = installFakeService();
  now = Date.UTC(2026, 2, 1, 12);
  vi.spyOn(Date, 'now').mockImplementation(() => now);
});

afterEach(() => {
  resetHolidaysForTests();
});

const holidayRequests = () => service.log().filter((line) => line === 'GET /holidays').length;

const SERVICE_DATA = {
  ok: true,
  legal: { '2027-01-01': '元旦', '2027-02-06': '除夕' },
  workday: { '2027-02-14': true },
  festival: { '2027-02-14': '情人节快乐节' },
  updatedAt: '2026-03-01 10:00:00',
};

describe('built-in holiday tables', () => {
  it('hold 61 legal holidays, 11 make-up working days and 35 festivals', () => {
    expect(Object.keys(BUILTIN_HOLIDAYS.legal)).toHaveLength(61);
    expect(Object.keys(BUILTIN_HOLIDAYS.workday)).toHaveLength(11);
    expect(Object.keys(BUILTIN_HOLIDAYS.festival)).toHaveLength(35);
    expect(BUILTIN_HOLIDAYS.updatedAt).toBe('');
  });

  it.each([
    // date, holiday, make-up working day
    ['2026-02-14', { name: '情人节', legal: false }, true],
    ['2026-06-21', { name: '端午', legal: true }, false],
    ['2026-02-16', { name: '除夕', legal: true }, false],
    ['2026-02-15', { name: '春节', legal: true }, false],
    ['2026-02-10', { name: '小年', legal: false }, false],
    ['2026-03-03', { name: '元宵', legal: false }, false],
    ['2026-02-08', null, false],
    ['2026-03-05', null, false],
    ['2026-02-28', null, true],
    ['2025-10-06', { name: '中秋', legal: true }, false],
    ['2025-10-08', { name: '国庆', legal: true }, false],
    ['2025-05-20', { name: '520', legal: false }, false],
    ['2027-01-01', null, false],
  ])('%s', (date, holiday, workday) => {
    expect(holidayOf(date)).toEqual(holiday);
    expect(isMakeupWorkday(date)).toBe(workday);
  });
});

describe('fetching the data service holiday data', () => {
  it('takes over a usable answer once, tells listeners, and never asks again', async () => {
    service.on('GET', '/holidays', () => SERVICE_DATA);
    const heard = vi.fn();
    const stop = subscribeHolidays(heard);
    await ensureHolidaysLoaded();
    stop();

    expect(heard).toHaveBeenCalledTimes(1);
    expect(getHolidayData().updatedAt).toBe('2026-03-01 10:00:00');
    expect(holidayOf('2027-02-14')).toEqual({ name: '情人节快乐节', legal: false });
    expect(isMakeupWorkday('2027-02-14')).toBe(true);
    // The service's data replaces the built-in tables; it does not add to them.
    expect(holidayOf('2026-02-16')).toBeNull();

    now += 10 * HOLIDAY_RETRY_MS;
    await ensureHolidaysLoaded();
    await ensureHolidaysLoaded();
    expect(holidayRequests()).toBe(1);
  });

  it('reads missing tables as empty and a missing updatedAt as ""', async () => {
    service.on('GET', '/holidays', () => ({ ok: true, festival: { '2027-05-20': 520 } }));
    await ensureHolidaysLoaded();
    expect(getHolidayData()).toEqual({ legal: {}, workday: {}, festival: { '2027-05-20': '520' }, updatedAt: '' });
  });

  it('asks once while a fetch is running', async () => {
    const gate = deferred<unknown>();
    service.on('GET', '/holidays', () => gate.promise);
    const first = ensureHolidaysLoaded();
    const second = ensureHolidaysLoaded();
    gate.resolve(SERVICE_DATA);
    await Promise.all([first, second]);
    expect(holidayRequests()).toBe(1);
    expect(getHolidayData().updatedAt).toBe(SERVICE_DATA.updatedAt);
  });

  it.each([
    ['an answer without ok', () => ({ legal: SERVICE_DATA.legal, festival: SERVICE_DATA.festival })],
    ['ok false', () => ({ ok: false, error: '没有权限' })],
    ['empty legal and festival tables', () => ({ ok: true, legal: {}, workday: { '2027-02-14': true }, festival: {} })],
    ['an HTTP failure', () => json(500, { error: '数据库忙' })],
  ])('%s keeps the built-in tables and waits 60 s before the next fetch', async (_case, answer) => {
    service.on('GET', '/holidays', answer);
    const heard = vi.fn();
    const stop = subscribeHolidays(heard);
    await ensureHolidaysLoaded();
    expect(getHolidayData()).toBe(BUILTIN_HOLIDAYS);
    expect(heard).not.toHaveBeenCalled();

    now += HOLIDAY_RETRY_MS - 1;
    await ensureHolidaysLoaded();
    expect(holidayRequests()).toBe(1);

    service.on('GET', '/holidays', () => SERVICE_DATA);
    now += 1;
    await ensureHolidaysLoaded();
    stop();
    expect(holidayRequests()).toBe(2);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(holidayOf('2027-01-01')).toEqual({ name: '元旦', legal: true });
  });

  it('waits 60 s after an unreachable service, and nothing retries by itself', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval'] });
    try {
      service.setDown(true);
      await ensureHolidaysLoaded();
      service.setDown(false);
      service.on('GET', '/holidays', () => SERVICE_DATA);
      now += 2 * HOLIDAY_RETRY_MS;
      await vi.advanceTimersByTimeAsync(2 * HOLIDAY_RETRY_MS);
      expect(holidayRequests()).toBe(1);
      expect(getHolidayData()).toBe(BUILTIN_HOLIDAYS);
      await ensureHolidaysLoaded();
      expect(holidayRequests()).toBe(2);
      expect(getHolidayData().updatedAt).toBe(SERVICE_DATA.updatedAt);
    } finally {
      vi.useRealTimers();
    }
  });

  it('ignores the answer to an older fetch', async () => {
    const old = deferred<unknown>();
    service.on('GET', '/holidays', () => old.promise);
    const stale = ensureHolidaysLoaded();
    resetHolidaysForTests();

    service.on('GET', '/holidays', () => SERVICE_DATA);
    await ensureHolidaysLoaded();
    old.resolve({ ok: true, legal: { '2027-01-01': '旧数据' }, festival: {} });
    await stale;
    expect(holidayOf('2027-01-01')).toEqual({ name: '元旦', legal: true });

    // A failing older fetch does not start a wait either.
    resetHolidaysForTests();
    const failing = deferred<unknown>();
    service.on('GET', '/holidays', () => failing.promise);
    const olderFailure = ensureHolidaysLoaded();
    resetHolidaysForTests();
    failing.resolve(json(500, { error: 'x' }));
    await olderFailure;
    service.on('GET', '/holidays', () => SERVICE_DATA);
    await ensureHolidaysLoaded();
    expect(getHolidayData().updatedAt).toBe(SERVICE_DATA.updatedAt);
  });
});
