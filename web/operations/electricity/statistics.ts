// Figures over electricity bills, summed in fen: totals, owed and settled, per meter and per month.

import { fenToYuan } from '../../shell/money';
import { CANCELLED, fen, OWING, PAID, type ElectricBill } from './model';

export interface BillStats {
  count: number;
  total: number;
  totalUsage: number;
  owedCount: number;
  owedAmount: number;
  settledCount: number;
  settledAmount: number;
  deductedAmount: number;
  cancelled: number;
}

export function computeBillStats(bills: readonly ElectricBill[]): BillStats {
  let total = 0;
  let usage = 0;
  let owed = 0;
  let settled = 0;
  let deducted = 0;
  const out = { count: bills.length, owedCount: 0, settledCount: 0, cancelled: 0 };
  for (const b of bills) {
    if (b.status === CANCELLED) {
      out.cancelled += 1;
      continue;
    }
    total += fen(b.amount);
    usage += fen(b.usage);
    deducted += fen(b.deducted);
    if (b.status === OWING) {
      out.owedCount += 1;
      owed += fen(b.dueAmount);
    } else if (b.status === PAID) {
      out.settledCount += 1;
      settled += fen(b.amount);
    }
  }
  return {
    ...out,
    total: fenToYuan(total),
    totalUsage: fenToYuan(usage),
    owedAmount: fenToYuan(owed),
    settledAmount: fenToYuan(settled),
    deductedAmount: fenToYuan(deducted),
  };
}

export interface MeterGroup {
  meterId: string;
  name: string;
  usage: number;
  amount: number;
  count: number;
}

export interface MonthGroup {
  month: string;
  usage: number;
  amount: number;
  count: number;
}

function sums<K extends string>(bills: readonly ElectricBill[], keyOf: (b: ElectricBill) => K) {
  const groups = new Map<K, { usage: number; amount: number; count: number }>();
  for (const b of bills) {
    if (b.status === CANCELLED) continue;
    const key = keyOf(b);
    const g = groups.get(key) ?? { usage: 0, amount: 0, count: 0 };
    g.usage += fen(b.usage);
    g.amount += fen(b.amount);
    g.count += 1;
    groups.set(key, g);
  }
  return [...groups].map(([key, g]) => ({ key, usage: fenToYuan(g.usage), amount: fenToYuan(g.amount), count: g.count, fen: g.amount }));
}

/** Usage, amount and count per meter over bills not cancelled, largest amount first. */
export function computeGroupByMeter(bills: readonly ElectricBill[], nameOf: (id: string) => string): MeterGroup[] {
  return sums(bills, (b) => b.meterId)
    .sort((a, b) => b.fen - a.fen)
    .map((g) => ({ meterId: g.key, name: nameOf(g.key), usage: g.usage, amount: g.amount, count: g.count }));
}

/** Usage and amount per month (first seven characters of the date), oldest month first. */
export function computeGroupByMonth(bills: readonly ElectricBill[]): MonthGroup[] {
  return sums(bills, (b) => b.date.slice(0, 7))
    .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0))
    .map((g) => ({ month: g.key, usage: g.usage, amount: g.amount, count: g.count }));
}
