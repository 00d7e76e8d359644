// The revenue view's figures: the income of the range by day, category, account and month, the
// daily statistics and the comparison with the previous period, in one pass over the ledger per
// snapshot and range. Money is added in integer fen; shares and the rate round half up to one
// decimal from the exact fen ratio.

import { addDays, daysBetween, previousPeriod } from '../../shell/dateRange';
import { amountFen, divideHalfUp, fenToYuan, formatMoney, percentHalfUp } from '../../shell/money';
import { accountNameOf, type FinanceAccount } from '../accounts';
import { DEFAULT_ACCOUNT_ID, type FinanceRecord } from '../record';

export interface DailyIncome {
  date: string;
  /** "MM/DD". */
  label: string;
  fen: number;
  /** The previous period's income on the day at the same offset from its start. */
  prevFen: number;
}

export interface NamedTotal {
  key: string;
  name: string;
  fen: number;
}

export interface CategoryTotal extends NamedTotal {
  /** Share of the total, percent with one decimal. */
  share: number;
}

export interface RevenueFigures {
  total: number;
  /** One point per date with income, in date order. */
  daily: DailyIncome[];
  /** Per income item, largest first; ties keep their first appearance. */
  categories: CategoryTotal[];
  /** Per account id (names resolved by `distribution`), largest first. */
  accounts: NamedTotal[];
  /** Per month "YYYY-MM", in month order; `name` is "{YYYY} 年 {MM} 月". */
  months: NamedTotal[];
  /** Total ÷ the dates with income, fen rounded half up; 0 without income. */
  average: number;
  incomeDays: number;
  /** The largest daily total and the earliest date that has it; null without income. */
  best: DailyIncome | null;
  prevTotal: number;
  /** (total − prevTotal) ÷ prevTotal × 100, one decimal; 0 without a previous income. */
  rate: number;
  /** The estimate of a range that holds `today` and goes on after it; null otherwise. */
  projection: Projection | null;
}

export interface Projection {
  /** Income so far plus the estimated days, fen. */
  total: number;
  /** One estimated point per day after today to the end of the range. */
  days: DailyIncome[];
}

function weekday(date: string): number {
  const [y, m, d] = date.split('-').map(Number) as [number, number, number];
  return new Date(Date.UTC(y, m - 1, d)).getUTCDay();
}

/**
 * Each day after `today` to `to` is estimated at the average income of its weekday over the four
 * weeks before today (half up to the fen).
 */
function project(total: number, recent: ReadonlyMap<string, number>, today: string, to: string): Projection {
  const byWeekday = Array.from({ length: 7 }, () => 0);
  for (let j = 1; j <= 28; j += 1) {
    const date = addDays(today, -j);
    byWeekday[weekday(date)]! += recent.get(date) ?? 0;
  }
  const days: DailyIncome[] = [];
  let sum = total;
  for (let date = addDays(today, 1); date <= to; date = addDays(date, 1)) {
    const fen = divideHalfUp(byWeekday[weekday(date)]!, 4, 0) ?? 0;
    sum += fen;
    days.push({ date, label: dayLabel(date), fen, prevFen: 0 });
  }
  return { total: sum, days };
}

const dayLabel = (date: string) => `${date.slice(5, 7)}/${date.slice(8, 10)}`;
const monthName = (month: string) => `${month.slice(0, 4)} 年 ${month.slice(5, 7)} 月`;
const add = (map: Map<string, number>, key: string, fen: number) => map.set(key, (map.get(key) ?? 0) + fen);

/** Largest first; `Array.prototype.sort` is stable, so equal totals keep their first appearance. */
const largestFirst = <T extends { fen: number }>(list: T[]) => list.sort((a, b) => b.fen - a.fen);

export function deriveRevenue(records: readonly FinanceRecord[], from: string, to: string, today?: string): RevenueFigures {
  const prev = previousPeriod({ from, to });
  const now = today ?? '';
  const projecting = now !== '' && from <= now && now < to;
  const recentFrom = projecting ? addDays(now, -28) : '';
  const recent = new Map<string, number>();
  let total = 0;
  let prevTotal = 0;
  const byDate = new Map<string, number>();
  const byItem = new Map<string, number>();
  const byAccount = new Map<string, number>();
  const prevByDate = new Map<string, number>();
  for (const r of records) {
    if (r.kind !== 'income') continue;
    const d = r.date;
    if (projecting && d >= recentFrom && d < now) add(recent, d, amountFen(r.amount));
    if (d >= from && d <= to) {
      const fen = amountFen(r.amount);
      total += fen;
      add(byDate, d, fen);
      add(byItem, r.item, fen);
      add(byAccount, r.account || DEFAULT_ACCOUNT_ID, fen);
    } else if (d >= prev.from && d <= prev.to) {
      const fen = amountFen(r.amount);
      prevTotal += fen;
      add(prevByDate, d, fen);
    }
  }

  const dates = [...byDate.keys()].sort();
  const daily = dates.map((date) => ({
    date,
    label: dayLabel(date),
    fen: byDate.get(date)!,
    prevFen: prevByDate.size > 0 ? (prevByDate.get(addDays(prev.from, daysBetween(from, date) - 1)) ?? 0) : 0,
  }));
  const byMonth = new Map<string, number>();
  let best: DailyIncome | null = null;
  for (const day of daily) {
    add(byMonth, day.date.slice(0, 7), day.fen);
    if (!best || day.fen > best.fen) best = day;
  }
  return {
    total,
    daily,
    categories: largestFirst([...byItem].map(([key, fen]) => ({ key, name: key, fen, share: percentHalfUp(fen, total, 1) ?? 0 }))),
    accounts: largestFirst([...byAccount].map(([key, fen]) => ({ key, name: key, fen }))),
    months: [...byMonth].map(([key, fen]) => ({ key, name: monthName(key), fen })),
    average: divideHalfUp(total, daily.length, 0) ?? 0,
    incomeDays: daily.length,
    best,
    prevTotal,
    rate: prevTotal > 0 ? (percentHalfUp(total - prevTotal, prevTotal, 1) ?? 0) : 0,
    projection: projecting ? project(total, recent, now, to) : null,
  };
}

const cache = new WeakMap<object, { key: string; figures: RevenueFigures }>();

/** The figures of a finance snapshot (compared by identity), a range and today, derived once per set. */
export function revenueFigures(snapshot: { records: readonly FinanceRecord[] }, from: string, to: string, today?: string): RevenueFigures {
  const key = `${from}~${to}~${today ?? ''}`;
  let hit = cache.get(snapshot);
  if (!hit || hit.key !== key) {
    const started = performance.now();
    cache.set(snapshot, (hit = { key, figures: deriveRevenue(snapshot.records, from, to, today) }));
    try {
      performance.measure('revenue:figures', { start: started, end: performance.now() });
    } catch {
      // measurements are for benchmarks only
    }
  }
  return hit.figures;
}

// ---- texts ---------------------------------------------------------------------------------------

const PLAIN = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 2 });

/** The rate badge: "+12.5%" green at ≥ 0, "-3.0%" red below. */
export function rateBadge(rate: number): { text: string; up: boolean } {
  const up = rate >= 0;
  return { text: `${up ? '+' : ''}${rate.toFixed(1)}%`, up };
}

/** "¥8.0万" from 10000 yuan on (one decimal, half up), else "¥8,500" in plain number format. */
export function prevTotalText(fen: number): string {
  if (fen >= 1_000_000) return `¥${(divideHalfUp(fen, 1_000_000, 1) ?? 0).toFixed(1)}万`;
  return `¥${PLAIN.format(fenToYuan(fen))}`;
}

export interface RevenueCard {
  key: 'total' | 'average' | 'best' | 'sources';
  title: string;
  value: string;
  caption: string;
}

export function revenueCards(f: RevenueFigures, rangeLabel: string): RevenueCard[] {
  const top = f.categories[0];
  return [
    { key: 'total', title: '区间总收入', value: formatMoney(fenToYuan(f.total)), caption: `${rangeLabel} · 对比上期 ${prevTotalText(f.prevTotal)}` },
    { key: 'average', title: '日均收入', value: formatMoney(fenToYuan(f.average)), caption: `按 ${f.incomeDays} 个有收入的日期计算` },
    { key: 'best', title: '最高单日', value: formatMoney(fenToYuan(f.best?.fen ?? 0)), caption: f.best ? `${f.best.label} 创下` : '暂无数据' },
    { key: 'sources', title: '收入来源数', value: String(f.categories.length), caption: top ? `主要来源：${top.name}` : '暂无数据' },
  ];
}

/** A value-axis tick: "1.2万" from 10000 on, else the plain number. */
export function axisTick(value: number): string {
  return value >= 10000 ? `${Number((value / 10000).toFixed(2))}万` : String(value);
}

/**
 * The value-axis extent over the daily totals, in yuan: from 0 (automatic top) without positive
 * totals or when the largest is more than 2.5 times the smallest; otherwise a margin of the larger
 * of 40 % of the spread and 8 % of the largest on both sides, the bottom never below 0. Integer
 * arithmetic in hundredths of a fen keeps the bounds exact.
 */
export function axisExtent(daily: readonly { fen: number }[]): [number, number | null] {
  let w = Infinity;
  let s = 0;
  for (const d of daily) {
    if (d.fen <= 0) continue;
    w = Math.min(w, d.fen);
    s = Math.max(s, d.fen);
  }
  if (s === 0 || s * 2 > w * 5) return [0, null];
  const margin = Math.max((s - w) * 40, s * 8);
  return [Math.max(0, Math.floor((w * 100 - margin) / 10000)), Math.ceil((s * 100 + margin) / 10000)];
}

// ---- the distribution card --------------------------------------------------------------------------

export const SHOWN_ROWS = 6;

export interface DistributionRow {
  key: string;
  label: string;
  fen: number;
  /** Share of the total of all rows, one decimal. */
  share: number;
  /** Bar length in percent of the largest row shown, at least 2. */
  bar: number;
}

export interface Distribution {
  title: '账户分布' | '月度分布';
  caption: string;
  rows: DistributionRow[];
  /** Rows left out after the first six. */
  hidden: number;
}

/** By account when the income went to at least two accounts, else by month; the first six rows. */
export function distribution(f: RevenueFigures, accounts: readonly FinanceAccount[]): Distribution {
  const byAccount = f.accounts.length >= 2;
  const all = byAccount ? f.accounts.map((a) => ({ ...a, name: accountNameOf(accounts, a.key) })) : f.months;
  let sum = 0;
  for (const r of all) sum += r.fen;
  const shown = all.slice(0, SHOWN_ROWS);
  const largest = Math.max(0, ...shown.map((r) => r.fen));
  return {
    title: byAccount ? '账户分布' : '月度分布',
    caption: byAccount ? '收入进入各账户的金额' : '各月收入金额',
    rows: shown.map((r) => ({
      key: r.key,
      label: r.name,
      fen: r.fen,
      share: percentHalfUp(r.fen, sum, 1) ?? 0,
      bar: Math.max(2, (largest > 0 ? r.fen / largest : 0) * 100),
    })),
    hidden: Math.max(0, all.length - SHOWN_ROWS),
  };
}

// ---- colours -----------------------------------------------------------------------------------------

export const SOURCE_COLOURS: Readonly<Record<string, string>> = { 网费收入: '#3b82f6', 商品零售: '#10b981', 酒店房费: '#8b5cf6' };
export const COLOUR_CYCLE = ['#3b82f6', '#10b981', '#8b5cf6', '#f59e0b', '#ef4444', '#06b6d4'] as const;

/** A category's colour: by its name for the three known sources, else by its position in the cycle. */
export function sourceColour(name: string, index: number): string {
  return SOURCE_COLOURS[name] ?? COLOUR_CYCLE[index % COLOUR_CYCLE.length]!;
}
