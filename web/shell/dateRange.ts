/** Local calendar dates as "YYYY-MM-DD" text, the shared date range and its presets. */

export type RangePresetValue = 'thisMonth' | 'lastMonth' | 'last3' | 'last6' | 'thisYear' | 'lastYear';
export type RangePreset = RangePresetValue | 'custom';

export interface DateRange {
  preset: RangePreset;
  from: string;
  to: string;
  label: string;
}

/** The presets in menu order. */
export const RANGE_PRESETS: ReadonlyArray<{ value: RangePresetValue; label: string }> = [
  { value: 'thisMonth', label: '本月' },
  { value: 'lastMonth', label: '上月' },
  { value: 'last3', label: '近 3 个月' },
  { value: 'last6', label: '近 6 个月' },
  { value: 'thisYear', label: '今年' },
  { value: 'lastYear', label: '去年' },
];

const DAY_MS = 86_400_000;
const pad = (n: number) => String(n).padStart(2, '0');

/** A local date as "YYYY-MM-DD". */
export function toDateText(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function todayText(now: Date = new Date()): string {
  return toDateText(now);
}

/** Reads "YYYY-MM-DD" (extra characters after the date are ignored); null for anything that is not a real date. */
export function parseDateText(text: unknown): { year: number; month: number; day: number } | null {
  if (typeof text !== 'string') return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const check = new Date(Date.UTC(year, month - 1, day));
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  return { year, month, day };
}

// Day arithmetic runs on UTC day numbers so that daylight-saving changes never shift a date.
function dayNumber(text: string): number {
  const date = parseDateText(text);
  if (!date) throw new Error(`无效日期: ${text}`);
  return Date.UTC(date.year, date.month - 1, date.day) / DAY_MS;
}

function fromDayNumber(n: number): string {
  const date = new Date(n * DAY_MS);
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

export function addDays(text: string, days: number): string {
  return fromDayNumber(dayNumber(text) + days);
}

/** Calendar days from `from` to `to`, both included; at least 1. */
export function daysBetween(from: string, to: string): number {
  return Math.max(1, dayNumber(to) - dayNumber(from) + 1);
}

function monthStart(year: number, monthIndex: number): string {
  const date = new Date(Date.UTC(year, monthIndex, 1));
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-01`;
}

function monthEnd(year: number, monthIndex: number): string {
  return addDays(monthStart(year, monthIndex + 1), -1);
}

/** The range of a preset, computed from today's local date; unknown presets give this month. */
export function presetRange(preset: string, today: Date = new Date()): DateRange {
  const year = today.getFullYear();
  const month = today.getMonth();
  const monthLabel = (y: number, m: number) => {
    const start = new Date(Date.UTC(y, m, 1));
    return `${start.getUTCFullYear()} 年 ${start.getUTCMonth() + 1} 月`;
  };
  switch (preset) {
    case 'lastMonth':
      return { preset, from: monthStart(year, month - 1), to: monthEnd(year, month - 1), label: monthLabel(year, month - 1) };
    case 'last3':
      return { preset, from: monthStart(year, month - 2), to: monthEnd(year, month), label: '近 3 个月' };
    case 'last6':
      return { preset, from: monthStart(year, month - 5), to: monthEnd(year, month), label: '近 6 个月' };
    case 'thisYear':
      return { preset, from: `${year}-01-01`, to: `${year}-12-31`, label: `${year} 年` };
    case 'lastYear':
      return { preset, from: `${year - 1}-01-01`, to: `${year - 1}-12-31`, label: `${year - 1} 年` };
    default:
      return { preset: 'thisMonth', from: monthStart(year, month), to: monthEnd(year, month), label: monthLabel(year, month) };
  }
}

/** A custom range from two dates in either order; null when either is not a date. */
export function customRange(a: string, b: string): DateRange | null {
  const first = parseDateText(a);
  const second = parseDateText(b);
  if (!first || !second) return null;
  const [from, to] = [a.slice(0, 10), b.slice(0, 10)].sort();
  return { preset: 'custom', from: from!, to: to!, label: '自定义' };
}

/** The range of the same length that ends the day before `from`. */
export function previousPeriod(range: Pick<DateRange, 'from' | 'to'>): { from: string; to: string } {
  const days = daysBetween(range.from, range.to);
  return { from: addDays(range.from, -days), to: addDays(range.from, -1) };
}

/** Change against the previous period in percent; null when the previous value is 0. */
export function periodChange(current: number, previous: number): number | null {
  if (!previous) return null;
  return ((current - previous) / Math.abs(previous)) * 100;
}

/** What the range button shows: "{from} ~ {to}" for a custom range, else the preset's label now. */
export function rangeButtonText(range: DateRange, today: Date = new Date()): string {
  const text = range.preset === 'custom' ? `${range.from} ~ ${range.to}` : presetRange(range.preset, today).label;
  return `${text} (${daysBetween(range.from, range.to)} 天)`;
}

/**
 * The cells of a month, Monday first: blanks (null) before the 1st, the day numbers, then blanks
 * up to a whole week. `month` is 1 to 12.
 */
export function monthGrid(year: number, month: number): Array<number | null> {
  const first = new Date(Date.UTC(year, month - 1, 1));
  const length = new Date(Date.UTC(year, month, 0)).getUTCDate();
  const cells: Array<number | null> = Array.from({ length: (first.getUTCDay() + 6) % 7 }, () => null);
  for (let day = 1; day <= length; day += 1) cells.push(day);
  while (cells.length % 7 !== 0) cells.push(null);
  return cells;
}
