// Calendar arithmetic on "YYYY-MM-DD" / "YYYY-MM" text. Dates are built from numbers and
// written as text; week days come from UTC day numbers, so no time zone can shift a date.

const pad = (n: number) => String(n).padStart(2, '0');

export interface Day {
  /** "YYYY-MM-DD" */
  date: string;
  year: number;
  month: number; // 1..12
  day: number;
  /** 0 = Sunday … 6 = Saturday */
  weekday: number;
}

export function dateText(year: number, month: number, day: number): string {
  return `${year}-${pad(month)}-${pad(day)}`;
}

export function monthText(year: number, month: number): string {
  return `${year}-${pad(month)}`;
}

export function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

export function weekdayOf(year: number, month: number, day: number): number {
  return new Date(Date.UTC(year, month - 1, day)).getUTCDay();
}

const DAY_MS = 86_400_000;

/** Reads "YYYY-MM-DD"; throws on anything else. */
export function parseDate(text: string): { year: number; month: number; day: number } {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  const [year, month, day] = match ? [Number(match[1]), Number(match[2]), Number(match[3])] : [0, 0, 0];
  if (!match || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) throw new Error(`日期应为 YYYY-MM-DD: ${text}`);
  return { year, month, day };
}

/** The date `days` calendar days after (or, negative, before) the date. */
export function addDays(date: string, days: number): string {
  const { year, month, day } = parseDate(date);
  const moved = new Date(Date.UTC(year, month - 1, day + days));
  return dateText(moved.getUTCFullYear(), moved.getUTCMonth() + 1, moved.getUTCDate());
}

/** Calendar days from `from` to `to` (negative when `to` is earlier). */
export function daysBetween(from: string, to: string): number {
  const a = parseDate(from);
  const b = parseDate(to);
  return Math.round((Date.UTC(b.year, b.month - 1, b.day) - Date.UTC(a.year, a.month - 1, a.day)) / DAY_MS);
}

/** Reads "YYYY-MM"; throws on anything else. */
export function parseMonth(text: string): { year: number; month: number } {
  const match = /^(\d{4})-(\d{2})$/.exec(text);
  const month = match ? Number(match[2]) : 0;
  if (!match || month < 1 || month > 12) throw new Error(`月份应为 YYYY-MM: ${text}`);
  return { year: Number(match[1]), month };
}

/** The `count` months ending with `endMonth`, oldest first. */
export function monthsEnding(endMonth: string, count: number): { year: number; month: number }[] {
  const end = parseMonth(endMonth);
  const last = end.year * 12 + end.month - 1;
  const months = [];
  for (let index = last - count + 1; index <= last; index++) {
    months.push({ year: Math.floor(index / 12), month: (index % 12) + 1 });
  }
  return months;
}

export function daysOfMonth(year: number, month: number): Day[] {
  const days: Day[] = [];
  for (let day = 1; day <= daysInMonth(year, month); day++) {
    days.push({ date: dateText(year, month, day), year, month, day, weekday: weekdayOf(year, month, day) });
  }
  return days;
}

/** The local date and month of a moment, as text. */
export function localDateText(now: Date = new Date()): string {
  return dateText(now.getFullYear(), now.getMonth() + 1, now.getDate());
}

export function localMonthText(now: Date = new Date()): string {
  return monthText(now.getFullYear(), now.getMonth() + 1);
}

/** The moment (ms since the epoch) of a wall-clock time in China (UTC+8) on a date. */
export function chinaInstant(year: number, month: number, day: number, seconds: number): number {
  return Date.UTC(year, month - 1, day) - 8 * 3_600_000 + seconds * 1000;
}

// Spring Festival (the first day of the lunar year); other years fall back to mid-February.
const SPRING_FESTIVAL: Readonly<Record<number, [number, number]>> = {
  2020: [1, 25],
  2021: [2, 12],
  2022: [2, 1],
  2023: [1, 22],
  2024: [2, 10],
  2025: [1, 29],
  2026: [2, 17],
  2027: [2, 6],
  2028: [1, 26],
  2029: [2, 13],
  2030: [2, 3],
  2031: [1, 23],
  2032: [2, 11],
};

/** Days since 1970-01-01 (a Thursday). */
export const dayIndex = (year: number, month: number, day: number) => Date.UTC(year, month - 1, day) / DAY_MS;

/**
 * Whether the date lies in one of the long public holidays, when venues are busiest: New Year,
 * the Spring Festival week (its eve included), Qingming, Labour Day and the National Day week.
 */
export function isPublicHoliday(year: number, month: number, day: number): boolean {
  const md = month * 100 + day;
  if (md >= 101 && md <= 103) return true;
  if (md >= 404 && md <= 406) return true;
  if (md >= 501 && md <= 505) return true;
  if (md >= 1001 && md <= 1007) return true;
  const [sm, sd] = SPRING_FESTIVAL[year] ?? [2, 12];
  const offset = dayIndex(year, month, day) - dayIndex(year, sm, sd);
  return offset >= -1 && offset <= 6;
}

/** The moment as zh-CN local date-time text, the way the web UI stamps it ("2026/6/15 10:02:33"). */
export function zhDateTime(date: string, seconds: number): string {
  const { year, month, day } = parseDate(date);
  const pad2 = (n: number) => String(n).padStart(2, '0');
  return `${year}/${month}/${day} ${Math.floor(seconds / 3600)}:${pad2(Math.floor(seconds / 60) % 60)}:${pad2(seconds % 60)}`;
}
