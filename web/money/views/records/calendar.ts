// What the income/expense calendar shows, derived from the finance snapshot and the holiday data:
// a per-day index built in one pass per snapshot, the cells of a month, and the header figures.

import { addDays, monthGrid, parseDateText } from '../../../shell/dateRange';
import { amountFen, fenToYuan, formatCompact, formatPlain } from '../../../shell/money';
import { holidayOf, isMakeupWorkday, type Holiday, type HolidayData } from '../../holidays';
import type { FinanceRecord } from '../../record';

// ---- the per-day index -------------------------------------------------------------------------

export interface DayEntry {
  incomeFen: number;
  expenseFen: number;
  /** The day's records of each kind, in ledger order. */
  income: FinanceRecord[];
  expense: FinanceRecord[];
}

export type DayIndex = ReadonlyMap<string, DayEntry>;

const indexes = new WeakMap<readonly FinanceRecord[], DayIndex>();

/** The records grouped by date with exact fen totals; built once per record list (the snapshot's). */
export function dayIndexOf(records: readonly FinanceRecord[]): DayIndex {
  const known = indexes.get(records);
  if (known) return known;
  const started = performance.now();
  const index = new Map<string, DayEntry>();
  for (const record of records) {
    let entry = index.get(record.date);
    if (!entry) {
      entry = { incomeFen: 0, expenseFen: 0, income: [], expense: [] };
      index.set(record.date, entry);
    }
    const fen = amountFen(record.amount);
    if (record.kind === 'expense') {
      entry.expenseFen += fen;
      entry.expense.push(record);
    } else {
      entry.incomeFen += fen;
      entry.income.push(record);
    }
  }
  indexes.set(records, index);
  try {
    // For the finance benchmark.
    performance.measure('records:day-index', { start: started, end: performance.now() });
  } catch {
    // measurements are optional
  }
  return index;
}

export interface Totals {
  incomeFen: number;
  expenseFen: number;
}

/** Income and expense of the days from `from` to `to` (inclusive), read from the index. */
export function totalsBetween(index: DayIndex, from: string, to: string): Totals {
  const totals = { incomeFen: 0, expenseFen: 0 };
  for (const [date, entry] of index) {
    if (date < from || date > to) continue;
    totals.incomeFen += entry.incomeFen;
    totals.expenseFen += entry.expenseFen;
  }
  return totals;
}

export interface TotalsText {
  income: string;
  expense: string;
  net: string;
  /** The net is ≥ 0 (shown green) or below (red); null when not shown. */
  netPositive: boolean | null;
}

/** "+1,234.50", "-80.00" and the net in two decimals; "—" for each when the figures cannot be read. */
export function totalsText(totals: Totals, available = true): TotalsText {
  if (!available) return { income: '—', expense: '—', net: '—', netPositive: null };
  const net = totals.incomeFen - totals.expenseFen;
  return {
    income: `+${formatPlain(fenToYuan(totals.incomeFen))}`,
    expense: `-${formatPlain(fenToYuan(totals.expenseFen))}`,
    net: formatPlain(fenToYuan(net)),
    netPositive: net >= 0,
  };
}

// ---- months ------------------------------------------------------------------------------------

export interface Month {
  year: number;
  /** 1 to 12. */
  month: number;
}

const pad = (n: number) => String(n).padStart(2, '0');

export function monthOfDate(date: string): Month {
  const parsed = parseDateText(date);
  return parsed ? { year: parsed.year, month: parsed.month } : { year: 1970, month: 1 };
}

export function shiftMonth({ year, month }: Month, by: number): Month {
  const index = year * 12 + (month - 1) + by;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

export function monthLabel({ year, month }: Month): string {
  return `${year} 年 ${month} 月`;
}

export function monthBounds({ year, month }: Month): { from: string; to: string } {
  const from = `${year}-${pad(month)}-01`;
  const next = shiftMonth({ year, month }, 1);
  return { from, to: addDays(`${next.year}-${pad(next.month)}-01`, -1) };
}

export function sameMonth(a: Month, b: Month): boolean {
  return a.year === b.year && a.month === b.month;
}

/** Whether the header's second line (the month in view) shows: unless the range lies in that month alone. */
export function showsMonthLine(range: { from: string; to: string }, shown: Month): boolean {
  return !(sameMonth(monthOfDate(range.from), shown) && sameMonth(monthOfDate(range.to), shown));
}

/** "2026 年 3 月 5 日". */
export function dayTitle(date: string): string {
  const parsed = parseDateText(date);
  return parsed ? `${parsed.year} 年 ${parsed.month} 月 ${parsed.day} 日` : date;
}

// ---- day cells ---------------------------------------------------------------------------------

export const WEEKDAY_NAMES = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'] as const;

export type CellTone = 'today' | 'legal' | 'festival' | 'workday' | 'records' | 'plain';
export type NumberTone = 'today' | 'legal' | 'weekend' | 'plain';
export type TagTone = 'legal' | 'festival' | 'workday';

export interface DayCell {
  date: string;
  day: number;
  /** The weekday's last character, "一" to "日". */
  weekday: string;
  holiday: Holiday | null;
  workday: boolean;
  tag: { text: string; tone: TagTone } | null;
  count: number;
  /** "+1,234" or "—". */
  incomeText: string;
  /** "-33.10" or "—". */
  expenseText: string;
  tone: CellTone;
  numberTone: NumberTone;
  tooltip: string;
}

/** A holiday's name as its tag: names longer than three characters keep their first two. */
export function holidayTag(name: string): string {
  const chars = Array.from(name);
  return chars.length > 3 ? chars.slice(0, 2).join('') : name;
}

export function dayTooltip(date: string, count: number, holiday: Holiday | null): string {
  const base = count > 0 ? `查看 ${date} 的 ${count} 笔明细` : date;
  if (!holiday) return base;
  return `${base} · ${holiday.legal ? '法定假日' : '节日'}：${holiday.name}`;
}

export function dayCell(date: string, column: number, index: DayIndex, holidays: HolidayData, today: string): DayCell {
  const entry = index.get(date);
  const holiday = holidayOf(date, holidays);
  const workday = isMakeupWorkday(date, holidays);
  const count = entry ? entry.income.length + entry.expense.length : 0;
  const isToday = date === today;
  let tag: DayCell['tag'] = null;
  if (holiday) tag = { text: holidayTag(holiday.name), tone: holiday.legal ? 'legal' : 'festival' };
  else if (workday) tag = { text: '班', tone: 'workday' };

  let tone: CellTone = 'plain';
  if (isToday) tone = 'today';
  else if (holiday?.legal) tone = 'legal';
  else if (holiday) tone = 'festival';
  else if (workday) tone = 'workday';
  else if (count > 0) tone = 'records';

  let numberTone: NumberTone = 'plain';
  if (isToday) numberTone = 'today';
  else if (holiday?.legal) numberTone = 'legal';
  else if (column >= 5) numberTone = 'weekend';

  return {
    date,
    day: Number(date.slice(8, 10)),
    weekday: WEEKDAY_NAMES[column % 7]!.slice(-1),
    holiday,
    workday,
    tag,
    count,
    incomeText: entry && entry.income.length > 0 ? `+${formatCompact(fenToYuan(entry.incomeFen))}` : '—',
    expenseText: entry && entry.expense.length > 0 ? `-${formatCompact(fenToYuan(entry.expenseFen))}` : '—',
    tone,
    numberTone,
    tooltip: dayTooltip(date, count, holiday),
  };
}

/** The Monday-first grid of a month: a cell per day, null for the blanks before and after. */
export function monthCells(shown: Month, index: DayIndex, holidays: HolidayData, today: string): Array<DayCell | null> {
  const prefix = `${shown.year}-${pad(shown.month)}-`;
  return monthGrid(shown.year, shown.month).map((day, i) => (day === null ? null : dayCell(prefix + pad(day), i % 7, index, holidays, today)));
}

// ---- the day dialog ----------------------------------------------------------------------------

export interface RecordLine {
  main: string;
  /** "工资" on a payroll line whose main text is the person's name. */
  tag: string | null;
  second: string;
  /** "+1,234.50" or "-33.10". */
  amount: string;
}

const MAX_PAYEE_CHARS = 12;

/**
 * A record's line in the day dialog. A payroll line (the item mentions "工资", the note reads
 * "{period} · {name}") shows the name with the tag "工资" and the period below it.
 */
export function recordLine(record: FinanceRecord): RecordLine {
  const amount = `${record.kind === 'expense' ? '-' : '+'}${formatPlain(record.amount)}`;
  const note = record.note ?? '';
  if (record.item.includes('工资') && note.includes('·')) {
    const at = note.lastIndexOf('·');
    const period = note.slice(0, at).trim();
    const name = note.slice(at + 1).trim();
    if (period && name && Array.from(name).length <= MAX_PAYEE_CHARS) {
      return { main: name, tag: '工资', second: record.category ? `${period} · ${record.category}` : period, amount };
    }
  }
  return { main: record.item, tag: null, second: `${record.category ? `${record.category} · ` : ''}${note || '无备注'}`, amount };
}

export const NO_ID_TEXT = {
  edit: '该记录缺少 id，无法编辑（数据源异常）',
  remove: '该记录缺少 id，无法删除（数据源异常）',
} as const;

/** The confirmation text of deleting a record, line by line. */
export function deleteMessage(record: FinanceRecord): string {
  const kind = record.kind === 'expense' ? '支出' : '收入';
  const sign = record.kind === 'expense' ? '-' : '+';
  const what = record.category ? `${record.date} · ${record.category} · ${record.item}` : `${record.date} · ${record.item}`;
  return [
    `确定删除这条${kind}记录吗？`,
    '',
    what,
    `金额：${sign}¥${formatPlain(record.amount)}`,
    ...(record.note ? [`备注：${record.note}`, ''] : ['']),
    '该操作不可撤销，删除后会同步到数据库。',
  ].join('\n');
}
