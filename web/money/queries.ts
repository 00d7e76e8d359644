// Pure reads over a list of finance records. Every total is added in integer fen and handed
// back as yuan.

import { fenToYuan, toFen } from '../shell/money';
import { DEFAULT_ACCOUNT_ID, type FinanceKind, type FinanceRecord } from './record';

const fen = (r: FinanceRecord) => toFen(r.amount) ?? 0;

export function filterByRange(records: readonly FinanceRecord[], from: string, to: string, kind?: FinanceKind): FinanceRecord[] {
  return records.filter((r) => r.date >= from && r.date <= to && (!kind || r.kind === kind));
}

/** Total of `amount`, exact to the fen. */
export function sum(records: readonly FinanceRecord[]): number {
  let total = 0;
  for (const r of records) total += fen(r);
  return fenToYuan(total);
}

export interface DayRecords {
  income: FinanceRecord[];
  expense: FinanceRecord[];
}

export function groupByDate(records: readonly FinanceRecord[]): Record<string, DayRecords> {
  const out: Record<string, DayRecords> = {};
  for (const r of records) {
    const day = (out[r.date] ??= { income: [], expense: [] });
    day[r.kind].push(r);
  }
  return out;
}

/** Category name → expense total, over expense records that have a category. */
export function groupByCategory(records: readonly FinanceRecord[]): Record<string, number> {
  const totals: Record<string, number> = {};
  for (const r of records) {
    if (r.kind !== 'expense' || !r.category) continue;
    totals[r.category] = (totals[r.category] ?? 0) + fen(r);
  }
  for (const key of Object.keys(totals)) totals[key] = fenToYuan(totals[key]!);
  return totals;
}

export interface AccountFlows {
  income: number;
  expense: number;
  txns: FinanceRecord[];
}

export function groupByAccount(records: readonly FinanceRecord[]): Record<string, AccountFlows> {
  const fens: Record<string, { income: number; expense: number; txns: FinanceRecord[] }> = {};
  for (const r of records) {
    const entry = (fens[r.account] ??= { income: 0, expense: 0, txns: [] });
    entry[r.kind] += fen(r);
    entry.txns.push(r);
  }
  const out: Record<string, AccountFlows> = {};
  for (const [id, e] of Object.entries(fens)) out[id] = { income: fenToYuan(e.income), expense: fenToYuan(e.expense), txns: e.txns };
  return out;
}

export function recordsOfItem(records: readonly FinanceRecord[], item: string, from: string, to: string): FinanceRecord[] {
  return records.filter((r) => r.item === item && r.date >= from && r.date <= to);
}

export interface AccountSummary {
  balance: number;
  income: number;
  expense: number;
  count: number;
  opening: number;
}

/**
 * Account id → balance, totals and record count. Every account named in `openings` gets an entry
 * (a non-number opening counts as 0); a record without an account counts for "company".
 */
export function summarizeByAccount(
  records: readonly FinanceRecord[],
  openings: Readonly<Record<string, unknown>> = {},
): Record<string, AccountSummary> {
  const acc: Record<string, { opening: number; income: number; expense: number; count: number }> = {};
  for (const [id, opening] of Object.entries(openings)) {
    acc[id] = { opening: toFen(typeof opening === 'number' ? opening : Number.NaN) ?? 0, income: 0, expense: 0, count: 0 };
  }
  for (const r of records) {
    const id = r.account || DEFAULT_ACCOUNT_ID;
    const entry = (acc[id] ??= { opening: 0, income: 0, expense: 0, count: 0 });
    entry[r.kind] += fen(r);
    entry.count += 1;
  }
  const out: Record<string, AccountSummary> = {};
  for (const [id, e] of Object.entries(acc)) {
    out[id] = {
      opening: fenToYuan(e.opening),
      income: fenToYuan(e.income),
      expense: fenToYuan(e.expense),
      count: e.count,
      balance: fenToYuan(e.opening + e.income - e.expense),
    };
  }
  return out;
}
