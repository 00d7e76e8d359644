// The figures of the finance overview, derived in one pass over the ledger per snapshot and
// range. Money is added in integer fen; averages round half up to the fen, shares and changes
// to one decimal, the monthly profit change to a whole percent.

import { daysBetween, previousPeriod } from '../../../shell/dateRange';
import { amountFen, divideHalfUp, fenToYuan, percentHalfUp } from '../../../shell/money';
import { CATEGORY_META } from '../../categories';
import type { FinanceRecord } from '../../record';

const fenOf = (r: FinanceRecord) => amountFen(r.amount);

/** Change in percent against a previous value (one decimal, half up); null when that is 0. */
export function changeOf(current: number, previous: number, decimals = 1): number | null {
  if (!previous) return null;
  return percentHalfUp(current - previous, Math.abs(previous), decimals);
}

// ---- the monthly profit list (all records, whatever the range) ------------------------------------

export interface MonthlyProfitRow {
  /** "YYYY-MM". */
  month: string;
  /** "{Y} 年 {M} 月". */
  label: string;
  income: number;
  expense: number;
  profit: number;
  /** profit ÷ income × 100, one decimal; 0 without income. */
  margin: number;
  /** Change of the profit against the previous row, whole percent; null for the first row or after a zero profit. */
  momProfit: number | null;
  txnCount: number;
}

interface MonthFen {
  income: number;
  expense: number;
  count: number;
}

function monthLabel(month: string): string {
  return `${month.slice(0, 4)} 年 ${Number(month.slice(5, 7))} 月`;
}

function monthRows(byMonth: ReadonlyMap<string, MonthFen>): MonthlyProfitRow[] {
  const rows: MonthlyProfitRow[] = [];
  let previousProfit: number | null = null;
  for (const month of [...byMonth.keys()].sort()) {
    const m = byMonth.get(month)!;
    const profit = m.income - m.expense;
    rows.push({
      month,
      label: monthLabel(month),
      income: fenToYuan(m.income),
      expense: fenToYuan(m.expense),
      profit: fenToYuan(profit),
      margin: percentHalfUp(profit, m.income, 1) ?? 0,
      momProfit: previousProfit === null ? null : changeOf(profit, previousProfit, 0),
      txnCount: m.count,
    });
    previousProfit = profit;
  }
  return rows;
}

/** All records grouped by month, ascending; the previous row is the previous month with records. */
export function monthlyProfitList(records: readonly FinanceRecord[]): MonthlyProfitRow[] {
  const byMonth = new Map<string, MonthFen>();
  for (const r of records) addToMonth(byMonth, r);
  return monthRows(byMonth);
}

function addToMonth(byMonth: Map<string, MonthFen>, r: FinanceRecord): void {
  const key = r.date.slice(0, 7);
  let m = byMonth.get(key);
  if (!m) byMonth.set(key, (m = { income: 0, expense: 0, count: 0 }));
  m[r.kind] += fenOf(r);
  m.count += 1;
}

// ---- figures of the whole ledger ---------------------------------------------------------------

export const RECENT_COUNT = 10;

export interface LedgerFigures {
  monthly: MonthlyProfitRow[];
  /** The ten records with the latest dates; equal dates keep ledger order. */
  recent: FinanceRecord[];
}

/** The monthly list and the latest records, in one pass. */
export function deriveLedgerFigures(records: readonly FinanceRecord[]): LedgerFigures {
  const byMonth = new Map<string, MonthFen>();
  const recent: FinanceRecord[] = [];
  for (const r of records) {
    addToMonth(byMonth, r);
    // Kept newest first; a record joins only when strictly later than the last one kept, or
    // while there is room, behind the records of its own date already kept.
    const last = recent[recent.length - 1];
    if (recent.length < RECENT_COUNT || (last && r.date > last.date)) {
      let at = recent.length;
      while (at > 0 && recent[at - 1]!.date < r.date) at -= 1;
      recent.splice(at, 0, r);
      if (recent.length > RECENT_COUNT) recent.pop();
    }
  }
  return { monthly: monthRows(byMonth), recent };
}

// ---- figures of the range ----------------------------------------------------------------------

export interface CategoryShare {
  name: string;
  fen: number;
  /** Share of the range's expense total, percent with one decimal. */
  share: number;
}

export interface TrendPoint {
  date: string;
  /** "MM-DD". */
  label: string;
  income: number;
  expense: number;
}

export interface RangeFigures {
  days: number;
  income: number;
  expense: number;
  net: number;
  previous: { income: number; expense: number; net: number };
  /** Percent with one decimal; null without a previous value. */
  change: { income: number | null; expense: number | null; net: number | null };
  /** Income ÷ days, fen rounded half up. */
  dailyIncome: number;
  expenseCount: number;
  /** net ÷ income × 100, one decimal; null without income. */
  margin: number | null;
  /** Dates of the range with records, in date order, with the day's totals in yuan. */
  trend: TrendPoint[];
  /** At most five categories with expenses, largest first. */
  topCategories: CategoryShare[];
  /** The day with the largest income (the earliest in ledger order among equals); null without income. */
  bestDay: { date: string; income: number } | null;
}

/** Totals (fen) of the range and of the previous period, and the per-day and per-category figures, in one pass. */
export function deriveRangeFigures(records: readonly FinanceRecord[], from: string, to: string): RangeFigures {
  const prev = previousPeriod({ from, to });
  const days = daysBetween(from, to);
  let income = 0;
  let expense = 0;
  let expenseCount = 0;
  let prevIncome = 0;
  let prevExpense = 0;
  const byDate = new Map<string, { income: number; expense: number }>();
  const incomeByDate = new Map<string, number>();
  const byCategory = new Map<string, number>();

  for (const r of records) {
    const d = r.date;
    if (d >= from && d <= to) {
      const fen = fenOf(r);
      let day = byDate.get(d);
      if (!day) byDate.set(d, (day = { income: 0, expense: 0 }));
      day[r.kind] += fen;
      if (r.kind === 'income') {
        income += fen;
        incomeByDate.set(d, (incomeByDate.get(d) ?? 0) + fen);
      } else {
        expense += fen;
        expenseCount += 1;
        if (r.category) byCategory.set(r.category, (byCategory.get(r.category) ?? 0) + fen);
      }
    } else if (d >= prev.from && d <= prev.to) {
      if (r.kind === 'income') prevIncome += fenOf(r);
      else prevExpense += fenOf(r);
    }
  }

  const trend = [...byDate.keys()].sort().map((date) => {
    const day = byDate.get(date)!;
    return { date, label: date.slice(5, 10), income: fenToYuan(day.income), expense: fenToYuan(day.expense) };
  });

  const topCategories = CATEGORY_META.map((c) => ({ name: c.name, fen: byCategory.get(c.name) ?? 0 }))
    .filter((c) => c.fen > 0)
    .sort((a, b) => b.fen - a.fen)
    .slice(0, 5)
    .map((c) => ({ ...c, share: percentHalfUp(c.fen, expense, 1) ?? 0 }));

  let bestDay: { date: string; income: number } | null = null;
  for (const [date, fen] of incomeByDate) {
    if (fen > 0 && (!bestDay || fen > bestDay.income)) bestDay = { date, income: fen };
  }

  const net = income - expense;
  const prevNet = prevIncome - prevExpense;
  return {
    days,
    income,
    expense,
    net,
    previous: { income: prevIncome, expense: prevExpense, net: prevNet },
    change: { income: changeOf(income, prevIncome), expense: changeOf(expense, prevExpense), net: changeOf(net, prevNet) },
    dailyIncome: divideHalfUp(income, days, 0) ?? 0,
    expenseCount,
    margin: income > 0 ? percentHalfUp(net, income, 1) : null,
    trend,
    topCategories,
    bestDay,
  };
}

// ---- memoised per snapshot and range -------------------------------------------------------------

export interface OverviewFigures {
  ledger: LedgerFigures;
  range: RangeFigures;
}

const ledgerCache = new WeakMap<object, LedgerFigures>();
const rangeCache = new WeakMap<object, { key: string; figures: RangeFigures }>();

/**
 * The overview's figures for a finance snapshot (any object holding `records`, compared by
 * identity) and a range. The ledger-wide part is derived once per snapshot; the range part once
 * per snapshot and range.
 */
export function overviewFigures(snapshot: { records: readonly FinanceRecord[] }, from: string, to: string): OverviewFigures {
  let ledger = ledgerCache.get(snapshot);
  if (!ledger) ledgerCache.set(snapshot, (ledger = deriveLedgerFigures(snapshot.records)));
  const key = `${from}~${to}`;
  let range = rangeCache.get(snapshot);
  if (!range || range.key !== key) rangeCache.set(snapshot, (range = { key, figures: deriveRangeFigures(snapshot.records, from, to) }));
  return { ledger, range: range.figures };
}
