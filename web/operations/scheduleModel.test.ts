import { describe, expect, it } from 'vitest';
import type { ConfigItem } from '../stores/config';
import {
  applyToIndex,
  averageHoursText,
  BUILTIN_SHIFT_TYPES,
  buildIndex,
  columnWidths,
  copyWeekBefore,
  datesBetween,
  datesOfMonth,
  holidayTag,
  mergeCells,
  normalizeCell,
  onDutyCounts,
  parseMonth,
  recordChanges,
  retireCells,
  retireSent,
  scheduleRows,
  schedulePayload,
  shiftMapOf,
  shiftStatsOf,
  shiftTone,
  shiftTypesFrom,
  weeksOfMonth,
  wheelShift,
  type ScheduleCell,
  type ShiftType,
} from './scheduleModel';

const cell = (date: string, employeeId: string, shift: string): ScheduleCell => ({ id: `${date}|${employeeId}`, date, employeeId, shift });
const T = BUILTIN_SHIFT_TYPES;

describe('shift types', () => {
  const item = (code: string | null, name: string, extra: Record<string, unknown>, enabled = true, type = 'shift'): ConfigItem => ({
    id: `cfg_${name}`,
    type,
    name,
    parentId: null,
    code,
    sortOrder: 0,
    enabled,
    builtin: false,
    extra,
    createdAt: '',
  });

  it('takes the enabled shift items with a code, in order, with their time, hours and colour', () => {
    const types = shiftTypesFrom([
      item('a', '白班', { startTime: '09:00', endTime: '17:30', hours: 7.5, color: '#112233' }),
      item(null, '无代码', { hours: 8 }),
      item('b', '停用', { hours: 8 }, false),
      item('c', '夜班', { startTime: '22:00', hours: '9' }),
      item('x', '岗位', {}, true, 'post'),
      item('d', '轮休', { color: 'red' }),
    ]);
    expect(types).toEqual([
      { id: 'a', name: '白班', time: '09:00-17:30', hours: 7.5, color: '#112233' },
      { id: 'c', name: '夜班', time: '—', hours: 9, color: '#52525b' },
      { id: 'd', name: '轮休', time: '—', hours: 0, color: '#52525b' },
    ]);
  });

  it('falls back to the four built-in types', () => {
    expect(shiftTypesFrom([item(null, '无代码', {})]).map((t) => t.id)).toEqual(['morning', 'middle', 'night', 'off']);
  });

  it.each([
    ['morning', 'morning'],
    ['rest', 'rest'],
    ['off', 'neutral'],
    ['custom', 'neutral'],
  ])('a cell holding %s is drawn in the %s style', (id, tone) => {
    expect(shiftTone(id)).toBe(tone);
  });
});

describe('months and dates', () => {
  it.each([
    ['2026-10', { year: 2026, month: 10 }],
    ['2026-1', { year: 2026, month: 1 }],
    ['2026-00', null],
    ['2026-13', null],
    ['26-10', null],
    ['2026-10-01', null],
    ['2026/10', null],
  ])('reads the month %s', (text, month) => {
    expect(parseMonth(text)).toEqual(month);
  });

  it.each([
    ['2028-02', 29],
    ['2100-02', 28],
    ['2000-02', 29],
    ['2026-02', 28],
    ['2026-03', 31],
    ['2026-11', 30],
  ])('%s has %i days, walked by date', (text, days) => {
    const dates = datesOfMonth(parseMonth(text)!);
    expect(dates).toHaveLength(days);
    expect(dates[0]).toBe(`${text}-01`);
    expect(dates[days - 1]).toBe(`${text}-${days}`);
  });

  it('walks a range across the daylight-saving changes and refuses a reversed one', () => {
    expect(datesBetween('2026-03-07', '2026-03-09')).toEqual(['2026-03-07', '2026-03-08', '2026-03-09']);
    expect(datesBetween('2026-10-31', '2026-11-02')).toEqual(['2026-10-31', '2026-11-01', '2026-11-02']);
    expect(datesBetween('2026-03-09', '2026-03-07')).toEqual([]);
    expect(datesBetween('2026-02-30', '2026-03-01')).toEqual([]);
  });

  it('splits a month into Monday-to-Sunday weeks', () => {
    // October 2026 begins on a Thursday.
    expect(weeksOfMonth({ year: 2026, month: 10 }).map((w) => [w.monday, w.dates[0], w.dates.length])).toEqual([
      ['2026-09-28', '2026-10-01', 4],
      ['2026-10-05', '2026-10-05', 7],
      ['2026-10-12', '2026-10-12', 7],
      ['2026-10-19', '2026-10-19', 7],
      ['2026-10-26', '2026-10-26', 6],
    ]);
  });
});

describe('month statistics', () => {
  const custom: ShiftType[] = [
    { id: 'long', name: '长班', time: '—', hours: 10.5, color: '#000000' },
    { id: 'half', name: '半班', time: '—', hours: 4.2, color: '#000000' },
    { id: 'leave', name: '调休', time: '—', hours: 0, color: '#000000' },
  ];
  const index = buildIndex([
    cell('2026-10-01', 'e1', 'morning'),
    cell('2026-10-02', 'e1', 'off'),
    cell('2026-10-03', 'e1', 'rest'),
    cell('2026-10-04', 'e1', 'gone'),
    cell('2026-10-05', 'e1', 'night'),
    cell('2026-11-01', 'e1', 'morning'),
    cell('2026-09-30', 'e1', 'morning'),
    cell('2026-10-01', 'e2', 'middle'),
    cell('2026-10-01', 'e3', 'half'),
    cell('2026-10-02', 'e3', 'half'),
    cell('2026-10-03', 'e3', 'half'),
    cell('2026-10-04', 'e3', 'leave'),
    cell('2026-10-05', 'e3', 'long'),
  ]);

  it.each([
    ['built-in types: "off" and "rest" rest, an unknown id works 0 h', T, 'e1', '2026-10', { workDays: 3, restDays: 2, hours: 16 }],
    ['the month may be written without its leading zero', T, 'e1', '2026-9', { workDays: 1, restDays: 0, hours: 8 }],
    ['fractional hours are summed without binary noise', custom, 'e3', '2026-10', { workDays: 4, restDays: 1, hours: 23.1 }],
    ['an employee without cells', T, 'e9', '2026-10', { workDays: 0, restDays: 0, hours: 0 }],
    ['an invalid month', T, 'e1', '2026-13', { workDays: 0, restDays: 0, hours: 0 }],
    ['a month without cells', T, 'e1', '2027-01', { workDays: 0, restDays: 0, hours: 0 }],
  ])('%s', (_, types, employee, month, stats) => {
    expect(shiftStatsOf(index, types, employee, month)).toEqual(stats);
  });

  it('counts everyone on duty per day, unlisted or unknown shifts included, rest shifts not', () => {
    const counts = onDutyCounts(index, T, { year: 2026, month: 10 });
    expect(Object.fromEntries(counts)).toEqual({ '2026-10-01': 3, '2026-10-02': 1, '2026-10-03': 1, '2026-10-04': 2, '2026-10-05': 2 });
  });

  it.each([
    [16, 2, '8.0'],
    [23.1, 4, '5.8'],
    [10, 4, '2.5'],
    [1, 8, '0.1'],
    [0, 0, '0.0'],
    [0, 3, '0.0'],
    [7, 3, '2.3'],
    [0.25, 1, '0.3'],
  ])('%s hours over %i working days average %s', (hours, days, text) => {
    expect(averageHoursText(hours, days)).toBe(text);
  });
});

describe('the grid', () => {
  it.each([
    [1000, 28, 88, 32],
    [600, 28, 88, 22],
    [0, 31, 110, 28],
    [1099, 31, 88, 32],
    [1100, 31, 110, 31],
    [1400, 30, 110, 43],
    [200, 31, 88, 22],
  ])('a %i px container with %i days: %i px first column, %i px days', (width, days, first, day) => {
    expect(columnWidths(width, days)).toEqual({ first, day });
  });

  it.each([
    [undefined, 1, 'morning'],
    [undefined, -1, 'morning'],
    ['unknown', -1, 'morning'],
    ['morning', 1, 'middle'],
    ['night', 1, 'off'],
    ['off', 1, 'morning'],
    ['morning', -1, 'off'],
    ['middle', -1, 'morning'],
  ] as const)('the wheel turns %s (%i) to %s', (from, direction, to) => {
    expect(wheelShift(from, T, direction)).toBe(to);
  });

  it('goes once round the list in either direction', () => {
    let down: string | undefined;
    let up: string | undefined;
    const seenDown: string[] = [];
    const seenUp: string[] = [];
    for (let i = 0; i < 5; i += 1) {
      down = wheelShift(down, T, 1);
      up = wheelShift(up, T, -1);
      seenDown.push(down!);
      seenUp.push(up!);
    }
    expect(seenDown).toEqual(['morning', 'middle', 'night', 'off', 'morning']);
    expect(seenUp).toEqual(['morning', 'off', 'night', 'middle', 'morning']);
  });

  it('lists employees not resigned by position place, hire date and name', () => {
    const e = (id: string, name: string, post: string, hireDate: string, status = '在职') => ({ id, name, post, hireDate, status });
    const rows = scheduleRows(
      [
        e('1', '张三', '网管', '2024-01-01'),
        e('2', '李四', '收银员', '2025-05-01'),
        e('3', '王五', '收银员', '2023-05-01'),
        e('4', '赵六', '店长', '2025-01-01', '离职'),
        e('5', '陈七', '保安', '2020-01-01'),
        e('6', '安八', '收银员', '2023-05-01', '试用'),
        e('7', '周九', '网管', ''),
      ],
      ['店长', '收银员', '网管'],
    );
    expect(rows.map((r) => r.name)).toEqual(['安八', '王五', '李四', '张三', '周九', '陈七']);
  });

  it.each([
    ['国庆', '国庆'],
    ['劳动节', '劳动节'],
    ['中秋国庆', '中秋'],
    ['520', '520'],
  ])('the holiday %s is tagged %s', (name, tag) => {
    expect(holidayTag(name)).toBe(tag);
  });
});

describe('merging and pruning', () => {
  const server = [cell('2026-10-01', 'e1', 'morning'), cell('2026-10-01', 'e2', 'night'), cell('2026-10-02', 'e1', 'off')];

  it.each([
    ['nothing queued', {}, ['2026-10-01|e1=morning', '2026-10-01|e2=night', '2026-10-02|e1=off']],
    ['a set cell replaces the service value', { shifts: { '2026-10-01': { e1: 'middle' } } }, ['2026-10-01|e1=middle', '2026-10-01|e2=night', '2026-10-02|e1=off']],
    ['a new cell is added', { shifts: { '2026-10-03': { e3: 'night' } } }, ['2026-10-01|e1=morning', '2026-10-01|e2=night', '2026-10-02|e1=off', '2026-10-03|e3=night']],
    ['a cleared cell is left out', { cleared: ['2026-10-01|e2'] }, ['2026-10-01|e1=morning', '2026-10-02|e1=off']],
    ['malformed parts read as empty', { shifts: 'x', cleared: [5, 'nobar'] }, ['2026-10-01|e1=morning', '2026-10-01|e2=night', '2026-10-02|e1=off']],
  ])('%s', (_, overrides, expected) => {
    expect(mergeCells(server, overrides).map((c) => `${c.id}=${c.shift}`)).toEqual(expected);
  });

  it('keeps only what the service does not hold yet, and says whether anything went', () => {
    const o: Record<string, unknown> = {
      shifts: { '2026-10-01': { e1: 'morning', e2: 'morning' }, '2026-10-02': { e1: 'off' } },
      cleared: ['2026-10-02|e9', '2026-10-01|e2'],
      authors: { '2026-10-01|e1': 'u1', '2026-10-01|e2': 'u1', '2026-10-02|e1': 'u1', '2026-10-02|e9': 'u1' },
    };
    expect(retireCells(o, server)).toBe(true);
    expect(o).toEqual({
      shifts: { '2026-10-01': { e2: 'morning' } },
      cleared: ['2026-10-01|e2'],
      authors: { '2026-10-01|e2': 'u1' },
    });
    expect(retireCells(o, server)).toBe(false);
  });

  it('drops rows of the service that lack a part', () => {
    const read = normalizeCell({ employee_id: 'e1', date: '2026-10-01T00:00:00', shift: 'night' })!;
    expect({ id: read.id, date: read.date, employeeId: read.employeeId, shift: read.shift }).toEqual(cell('2026-10-01', 'e1', 'night'));
    expect(JSON.parse(JSON.stringify(read))).toEqual(cell('2026-10-01', 'e1', 'night'));
    expect(normalizeCell({ employeeId: 'e1', date: '2026-10-01' })).toBeNull();
    expect(normalizeCell({ employeeId: '', date: '2026-10-01', shift: 'x' })).toBeNull();
    expect(normalizeCell({ employeeId: 'e1', shift: 'x' })).toBeNull();
  });
});

describe('the overrides record and the push', () => {
  it('records a set and a clear of the same cell as one entry each way', () => {
    const o: Record<string, unknown> = {};
    recordChanges(o, [{ date: '2026-10-01', employeeId: 'e1', shift: 'night' }], 'u1');
    expect(o).toMatchObject({ shifts: { '2026-10-01': { e1: 'night' } }, cleared: [] });
    recordChanges(o, [{ date: '2026-10-01', employeeId: 'e1', shift: null }], 'u1');
    recordChanges(o, [{ date: '2026-10-01', employeeId: 'e1', shift: null }], 'u1');
    expect(o).toMatchObject({ shifts: {}, cleared: ['2026-10-01|e1'] });
    recordChanges(o, [{ date: '2026-10-01', employeeId: 'e1', shift: 'off' }], 'u2');
    expect(o).toEqual({ shifts: { '2026-10-01': { e1: 'off' } }, cleared: [], authors: { '2026-10-01|e1': 'u2' } });
  });

  it("sends only the queued cells, and only the signed-in user's", () => {
    const o = {
      shifts: { '2026-10-01': { e1: 'night', e2: 'morning' } },
      cleared: ['2026-10-02|e1', '2026-10-03|e2'],
      authors: { '2026-10-01|e2': 'u2', '2026-10-03|e2': 'u2', '2026-10-01|e1': 'u1' },
    };
    expect(schedulePayload(o, 'u1')).toEqual({
      items: [{ employeeId: 'e1', date: '2026-10-01', shift: 'night' }],
      deleted: [{ employeeId: 'e1', date: '2026-10-02' }],
    });
    expect(schedulePayload({}, 'u1')).toEqual({ items: [], deleted: [] });
  });

  it('after an accepted push keeps the changes made while it was under way', () => {
    const o: Record<string, unknown> = { shifts: { '2026-10-01': { e1: 'night', e2: 'off' } }, cleared: ['2026-10-02|e1'] };
    const sent = schedulePayload(o, '');
    recordChanges(o, [{ date: '2026-10-01', employeeId: 'e2', shift: 'morning' }], '');
    recordChanges(o, [{ date: '2026-10-05', employeeId: 'e3', shift: null }], '');
    expect(retireSent(o, sent)).toBe(true);
    expect(o).toEqual({ shifts: { '2026-10-01': { e2: 'morning' } }, cleared: ['2026-10-05|e3'] });
  });
});

describe('the month index', () => {
  it('changes only the touched month and day', () => {
    const index = buildIndex([cell('2026-10-01', 'e1', 'morning'), cell('2026-11-01', 'e1', 'night'), cell('2026-10-02', 'e1', 'off')]);
    const next = applyToIndex(index, [
      { date: '2026-10-01', employeeId: 'e2', shift: 'middle' },
      { date: '2026-10-02', employeeId: 'e1', shift: null },
    ]);
    expect(next.get('2026-11')).toBe(index.get('2026-11'));
    expect(shiftMapOf(next)).toEqual({ '2026-10-01': { e1: 'morning', e2: 'middle' }, '2026-11-01': { e1: 'night' } });
    expect(shiftMapOf(index)).toEqual({ '2026-10-01': { e1: 'morning' }, '2026-10-02': { e1: 'off' }, '2026-11-01': { e1: 'night' } });
    expect(applyToIndex(next, [{ date: '2026-11-01', employeeId: 'e1', shift: null }]).get('2026-11')).toBeUndefined();
  });

  it('copies the week before onto the chosen days, clearing what was empty then', () => {
    const index = buildIndex([
      cell('2026-10-05', 'e1', 'morning'),
      cell('2026-10-06', 'e1', 'night'),
      cell('2026-10-05', 'e9', 'night'),
      cell('2026-10-12', 'e1', 'morning'),
      cell('2026-10-13', 'e2', 'off'),
    ]);
    const copy = copyWeekBefore(index, weeksOfMonth({ year: 2026, month: 10 })[2]!.dates, ['e1', 'e2']);
    expect(copy.changes).toEqual([
      { date: '2026-10-13', employeeId: 'e1', shift: 'night' },
      { date: '2026-10-13', employeeId: 'e2', shift: null },
    ]);
    expect([copy.set, copy.cleared]).toEqual([1, 1]);
  });
});
