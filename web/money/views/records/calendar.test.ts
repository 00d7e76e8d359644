import { describe, expect, it } from 'vitest';
import { BUILTIN_HOLIDAYS, type HolidayData } from '../../holidays';
import type { FinanceRecord } from '../../record';
import { amountFen as fenOf } from '../../../shell/money';
import {
  dayIndexOf,
  deleteMessage,
  holidayTag,
  monthBounds,
  monthCells,
  recordLine,
  shiftMonth,
  showsMonthLine,
  totalsBetween,
  totalsText,
  type DayCell,
} from './calendar';

let serial = 0;
const rec = (date: string, kind: FinanceRecord['kind'], amount: number, extra: Partial<FinanceRecord> = {}): FinanceRecord => ({
  id: `r${(serial += 1)}`,
  date,
  kind,
  item: kind === 'expense' ? '电费' : '网费收入',
  amount,
  account: 'company',
  ...(kind === 'expense' ? { category: '固定运营' } : {}),
  ...extra,
});

const cellsOf = (year: number, month: number, records: FinanceRecord[] = [], holidays: HolidayData = BUILTIN_HOLIDAYS, today = '2000-01-01') =>
  new Map(
    monthCells({ year, month }, dayIndexOf(records), holidays, today)
      .filter((c): c is DayCell => c !== null)
      .map((c) => [c.date, c]),
  );

describe('day cells of February 2026', () => {
  const cells = cellsOf(2026, 2);
  it.each([
    // date, tag, cell tone, number tone, tooltip
    ['2026-02-14', { text: '情人节', tone: 'festival' }, 'festival', 'weekend', '2026-02-14 · 节日：情人节'],
    ['2026-02-16', { text: '除夕', tone: 'legal' }, 'legal', 'legal', '2026-02-16 · 法定假日：除夕'],
    ['2026-02-28', { text: '班', tone: 'workday' }, 'workday', 'weekend', '2026-02-28'],
    ['2026-02-10', { text: '小年', tone: 'festival' }, 'festival', 'plain', '2026-02-10 · 节日：小年'],
    ['2026-02-08', null, 'plain', 'weekend', '2026-02-08'],
    ['2026-02-09', null, 'plain', 'plain', '2026-02-09'],
  ])('%s', (date, tag, tone, numberTone, tooltip) => {
    const cell = cells.get(date)!;
    expect(cell.tag).toEqual(tag);
    expect(cell.tone).toBe(tone);
    expect(cell.numberTone).toBe(numberTone);
    expect(cell.tooltip).toBe(tooltip);
  });

  it('starts on Sunday the first, after six blanks, with the weekday characters', () => {
    const grid = monthCells({ year: 2026, month: 2 }, dayIndexOf([]), BUILTIN_HOLIDAYS, '2000-01-01');
    expect(grid.slice(0, 7).map((c) => c?.date ?? null)).toEqual([null, null, null, null, null, null, '2026-02-01']);
    expect(grid).toHaveLength(35);
    expect(cells.get('2026-02-01')!.weekday).toBe('日');
    expect(cells.get('2026-02-02')!.weekday).toBe('一');
  });

  it('lets the legal holiday win over a festival of the same day', () => {
    const june = cellsOf(2026, 6).get('2026-06-21')!;
    expect(june.tag).toEqual({ text: '端午', tone: 'legal' });
    expect(june.tooltip).toBe('2026-06-21 · 法定假日：端午');
  });
});

describe('cell tone, first match wins', () => {
  const holidays: HolidayData = {
    legal: { '2027-02-01': '春节' },
    festival: { '2027-02-02': '情人节快乐节', '2027-02-03': '元宵' },
    workday: { '2027-02-02': true, '2027-02-04': true },
    updatedAt: '',
  };
  const records = ['2027-02-01', '2027-02-02', '2027-02-03', '2027-02-04', '2027-02-05'].map((d) => rec(d, 'income', 10));
  it.each([
    ['2027-02-01', '2027-02-01', 'today'],
    ['2027-02-01', '2027-03-01', 'legal'],
    ['2027-02-02', '2027-03-01', 'festival'],
    ['2027-02-04', '2027-03-01', 'workday'],
    ['2027-02-05', '2027-03-01', 'records'],
    ['2027-02-06', '2027-03-01', 'plain'],
  ])('%s (today %s) → %s', (date, today, tone) => {
    expect(cellsOf(2027, 2, records, holidays, today).get(date)!.tone).toBe(tone);
  });

  it('marks today in the number before the legal holiday', () => {
    expect(cellsOf(2027, 2, [], holidays, '2027-02-01').get('2027-02-01')!.numberTone).toBe('today');
  });

  it('shortens names longer than three characters in the tag and keeps them whole in the tooltip', () => {
    const cell = cellsOf(2027, 2, records, holidays, '2000-01-01').get('2027-02-02')!;
    expect(cell.tag).toEqual({ text: '情人', tone: 'festival' });
    expect(cell.tooltip).toBe('查看 2027-02-02 的 1 笔明细 · 节日：情人节快乐节');
  });

  it.each([
    ['元宵', '元宵'],
    ['劳动节', '劳动节'],
    ['情人节快乐节', '情人'],
    ['国际劳动节', '国际'],
    ['520', '520'],
    ['🎉新年快乐', '🎉新'],
  ])('tag of %s is %s', (name, tag) => {
    expect(holidayTag(name)).toBe(tag);
  });
});

describe('day amounts and totals', () => {
  const march = [
    rec('2026-03-05', 'expense', 33.1),
    rec('2026-03-05', 'expense', 33.2),
    rec('2026-03-05', 'expense', 33.7),
    rec('2026-03-06', 'income', 1234.5),
    rec('2026-03-06', 'income', 0.1),
    rec('2026-03-06', 'income', 0.2),
    rec('2026-02-27', 'income', 5000),
    rec('2026-04-01', 'expense', 7),
  ];

  it('adds each day in fen and writes whole amounts without decimals', () => {
    const cells = cellsOf(2026, 3, march);
    expect(cells.get('2026-03-05')).toMatchObject({ expenseText: '-100', incomeText: '—', count: 3, tooltip: '查看 2026-03-05 的 3 笔明细' });
    expect(cells.get('2026-03-06')).toMatchObject({ incomeText: '+1,234.80', expenseText: '—', count: 3 });
    expect(cells.get('2026-03-07')).toMatchObject({ incomeText: '—', expenseText: '—', count: 0, tooltip: '2026-03-07' });
  });

  it.each([
    [33.1, 3310],
    [0.1, 10],
    [1234.56, 123456],
    [1.005, 101],
    [2.675, 268],
    [0.004, 0],
    [19999999.99, 1999999999],
    [Number.NaN, 0],
  ])('%d yuan is %i fen', (amount, fen) => {
    expect(fenOf(amount)).toBe(fen);
  });

  it('totals a range and a month from the index', () => {
    const index = dayIndexOf(march);
    expect(totalsBetween(index, '2026-03-01', '2026-03-31')).toEqual({ incomeFen: 123480, expenseFen: 10000 });
    expect(totalsText(totalsBetween(index, '2026-03-01', '2026-03-31'))).toEqual({
      income: '+1,234.80',
      expense: '-100.00',
      net: '1,134.80',
      netPositive: true,
    });
    expect(totalsText(totalsBetween(index, '2026-03-05', '2026-03-05'))).toMatchObject({ net: '-100.00', netPositive: false });
    expect(totalsText(totalsBetween(index, '2026-02-01', '2026-04-30'), false)).toEqual({ income: '—', expense: '—', net: '—', netPositive: null });
  });

  it('builds the index once per record list and keeps ledger order within a day', () => {
    const index = dayIndexOf(march);
    expect(dayIndexOf(march)).toBe(index);
    expect(dayIndexOf([...march])).not.toBe(index);
    expect(index.get('2026-03-05')!.expense.map((r) => r.amount)).toEqual([33.1, 33.2, 33.7]);
  });
});

describe('months', () => {
  it.each([
    [{ year: 2026, month: 1 }, -1, { year: 2025, month: 12 }],
    [{ year: 2025, month: 12 }, 1, { year: 2026, month: 1 }],
    [{ year: 2026, month: 3 }, -14, { year: 2025, month: 1 }],
  ])('%o moved by %i is %o', (from, by, to) => {
    expect(shiftMonth(from, by)).toEqual(to);
  });

  it.each([
    [{ year: 2026, month: 2 }, '2026-02-01', '2026-02-28'],
    [{ year: 2028, month: 2 }, '2028-02-01', '2028-02-29'],
    [{ year: 2026, month: 12 }, '2026-12-01', '2026-12-31'],
  ])('bounds of %o', (month, from, to) => {
    expect(monthBounds(month)).toEqual({ from, to });
  });

  it.each([
    [{ from: '2026-01-01', to: '2026-03-31' }, { year: 2026, month: 1 }, true],
    [{ from: '2026-03-01', to: '2026-03-31' }, { year: 2026, month: 3 }, false],
    [{ from: '2026-03-01', to: '2026-03-31' }, { year: 2026, month: 4 }, true],
    [{ from: '2026-03-10', to: '2026-03-12' }, { year: 2026, month: 3 }, false],
  ])('range %o viewed at %o shows the month line: %s', (range, shown, expected) => {
    expect(showsMonthLine(range, shown)).toBe(expected);
  });
});

describe('record lines of the day dialog', () => {
  const payroll = (note: string | undefined, extra: Partial<FinanceRecord> = {}) =>
    rec('2026-03-25', 'expense', 4200, { item: '员工工资', category: '人力成本', note, ...extra });
  it.each([
    ['a pay period and a name', payroll('2026-03 · 张三'), { main: '张三', tag: '工资', second: '2026-03 · 人力成本' }],
    ['the last "·" splits', payroll('2026-03 · 补发 · 李四'), { main: '李四', tag: '工资', second: '2026-03 · 补发 · 人力成本' }],
    ['no category', payroll('2026-03·王五', { category: undefined }), { main: '王五', tag: '工资', second: '2026-03' }],
    ['a twelve-character name', payroll('2026-03 · 一二三四五六七八九十一二'), { main: '一二三四五六七八九十一二', tag: '工资' }],
    ['a thirteen-character name', payroll('2026-03 · 一二三四五六七八九十一二三'), { main: '员工工资', tag: null, second: '人力成本 · 2026-03 · 一二三四五六七八九十一二三' }],
    ['nothing after the last "·"', payroll('2026-03 ·'), { main: '员工工资', tag: null, second: '人力成本 · 2026-03 ·' }],
    ['nothing before it', payroll(' · 张三'), { main: '员工工资', tag: null }],
    ['a note without "·"', payroll('三月工资'), { main: '员工工资', tag: null, second: '人力成本 · 三月工资' }],
    ['an item without 工资', rec('2026-03-25', 'expense', 50, { item: '奖金补贴', note: '2026-03 · 张三' }), { main: '奖金补贴', tag: null }],
    ['an income without note', rec('2026-03-25', 'income', 50), { main: '网费收入', tag: null, second: '无备注', amount: '+50.00' }],
  ])('%s', (_case, record, expected) => {
    expect(recordLine(record)).toMatchObject(expected);
  });

  it('signs the amount and writes two decimals', () => {
    expect(recordLine(rec('2026-03-05', 'expense', 1234.5)).amount).toBe('-1,234.50');
  });
});

describe('the delete confirmation', () => {
  it.each([
    [
      rec('2026-03-05', 'expense', 33.2, { note: '三月电费' }),
      '确定删除这条支出记录吗？\n\n2026-03-05 · 固定运营 · 电费\n金额：-¥33.20\n备注：三月电费\n\n该操作不可撤销，删除后会同步到数据库。',
    ],
    [
      rec('2026-03-05', 'income', 1234.5),
      '确定删除这条收入记录吗？\n\n2026-03-05 · 网费收入\n金额：+¥1,234.50\n\n该操作不可撤销，删除后会同步到数据库。',
    ],
  ])('%#', (record, message) => {
    expect(deleteMessage(record)).toBe(message);
  });
});
