// Figures of the electricity screen that the store does not answer itself, computed in integer fen
// from the store's lists: the current meter, which meters still need today's reading, the latest
// reading of each meter, the usage of every reading row, what a meter owes, the top-up preview, how
// long a prepaid balance lasts and the checks of the meter form.

import { addDays } from '../../../shell/dateRange';
import { amountFen, divideHalfUp } from '../../../shell/money';

export interface MeterLike {
  id: string;
  name: string;
  active: boolean;
}

export interface ReadingLike {
  id: string;
  meterId: string;
  date: string;
  value: number;
  ratio: number;
  price: number;
}

export interface BillLike {
  meterId: string;
  date: string;
  amount: number;
  dueAmount: number;
  status: string;
}

/** The number a form field holds, or null when it holds none. */
export function numberOf(text: string): number | null {
  const t = text.trim();
  if (!t) return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/** The meter readings and top-ups concern by default: the first active meter, else the first. */
export function currentMeter<M extends MeterLike>(meters: readonly M[]): M | null {
  return meters.find((m) => m.active) ?? meters[0] ?? null;
}

/**
 * The meters the reading and top-up dialogs offer: the active ones, or the current meter alone
 * when none is active.
 */
export function offeredMeters<M extends MeterLike>(meters: readonly M[]): M[] {
  const active = meters.filter((m) => m.active);
  if (active.length > 0) return active;
  const current = currentMeter(meters);
  return current ? [current] : [];
}

/** The offered meters without a reading dated `today` (empty: "今日已抄表"). */
export function unreadToday<M extends MeterLike>(meters: readonly M[], readings: readonly ReadingLike[], today: string): M[] {
  const read = new Set<string>();
  for (const r of readings) if (r.date === today) read.add(r.meterId);
  return offeredMeters(meters).filter((m) => !read.has(m.id));
}

/** Each meter's latest reading by date (the larger id on the same date). */
export function latestByMeter<R extends ReadingLike>(readings: readonly R[]): Map<string, R> {
  const latest = new Map<string, R>();
  for (const r of readings) {
    const held = latest.get(r.meterId);
    if (!held || r.date > held.date || (r.date === held.date && r.id > held.id)) latest.set(r.meterId, r);
  }
  return latest;
}

type Calc = (prev: number, curr: number, ratio: number, price: number) => { usage: number };

/**
 * The usage of every reading row: from the meter's previous reading by date, with the row's own
 * ratio and price; a meter's first reading counts its whole dial value.
 */
export function readingUsages(readings: readonly ReadingLike[], calcUsage: Calc): Map<string, number> {
  const byMeter = new Map<string, ReadingLike[]>();
  for (const r of readings) {
    const list = byMeter.get(r.meterId);
    if (list) list.push(r);
    else byMeter.set(r.meterId, [r]);
  }
  const usages = new Map<string, number>();
  for (const list of byMeter.values()) {
    list.sort((a, b) => (a.date === b.date ? (a.id < b.id ? -1 : a.id > b.id ? 1 : 0) : a.date < b.date ? -1 : 1));
    list.forEach((r, i) => usages.set(r.id, calcUsage(i > 0 ? list[i - 1].value : 0, r.value, r.ratio, r.price).usage));
  }
  return usages;
}

/** What one meter owes: the owed amounts of its owing bills, in fen, and their number. */
export function owedOfMeter(bills: readonly BillLike[], meterId: string): { fen: number; count: number } {
  let fen = 0;
  let count = 0;
  for (const b of bills) {
    if (b.meterId !== meterId || b.status !== '欠费') continue;
    const due = amountFen(b.dueAmount);
    if (due <= 0) continue;
    fen += due;
    count += 1;
  }
  return { fen, count };
}

export interface TopUpPreview {
  /** Paid towards the arrears first (0 when nothing is owed). */
  payFen: number;
  /** The top-up covers every owing bill. */
  covers: boolean;
  /** Arrears left after the top-up. */
  restFen: number;
  /** The balance after the top-up. */
  afterFen: number;
}

/** The top-up dialog's preview for one meter, everything in fen. */
export function topUpPreview(amountFen: number, balanceFen: number, owedFen: number): TopUpPreview {
  const payFen = Math.min(amountFen, owedFen);
  return { payFen, covers: amountFen >= owedFen, restFen: Math.max(0, owedFen - amountFen), afterFen: Math.max(0, balanceFen + amountFen - owedFen) };
}

/** Days the runway looks back on. */
export const RUNWAY_WINDOW = 90;

/**
 * How many whole days a meter's balance lasts at its average daily cost over the last 90 days of
 * bills (cancelled ones aside); null without any cost in that window.
 */
export function runwayDays(bills: readonly BillLike[], meterId: string, balance: number, today: string): number | null {
  const from = addDays(today, -(RUNWAY_WINDOW - 1));
  let costFen = 0;
  for (const b of bills) if (b.meterId === meterId && b.status !== '已取消' && b.date >= from && b.date <= today) costFen += amountFen(b.amount);
  if (costFen <= 0) return null;
  const days = Math.floor((Math.max(0, amountFen(balance)) * RUNWAY_WINDOW) / costFen);
  return days;
}

/** A meter's share of all amounts in percent, one decimal, "0.0" when the total is 0. */
export function shareText(partFen: number, wholeFen: number): string {
  return (divideHalfUp(partFen * 100, wholeFen, 1) ?? 0).toFixed(1);
}

export interface MeterInput {
  name: string;
  location: string;
  serial: string;
  ratio: number;
  price: number;
  note?: string;
}

/** The checked and trimmed fields of the form, or the first complaint. */
export function meterInput(form: { name: string; location: string; serial: string; ratio: string; price: string; note: string }): { ok: true; input: MeterInput } | { ok: false; error: string } {
  const name = form.name.trim();
  if (!name) return { ok: false, error: '请填写电表名称' };
  const ratio = numberOf(form.ratio);
  if (ratio === null || !(ratio > 0)) return { ok: false, error: '倍率必须大于 0' };
  const price = numberOf(form.price);
  if (price === null || !(price > 0)) return { ok: false, error: '单价必须大于 0' };
  const note = form.note.trim();
  return { ok: true, input: { name, location: form.location.trim(), serial: form.serial.trim(), ratio, price, ...(note ? { note } : {}) } };
}

export interface EntryLike {
  id: string;
  meterId: string;
  amount: number;
  kind: string;
  ref: string;
  revokedAt?: string;
}

export interface LedgerRecordLike {
  id: string;
  date: string;
  kind: string;
  category?: string;
  item: string;
  amount: number;
  account: string;
}

export interface TraceRow<E extends EntryLike, R extends LedgerRecordLike> {
  entry: E;
  /** The balance after this movement: the opening balance plus every movement so far, in fen. */
  runningFen: number;
  /** A top-up's expense in the ledger. */
  record?: R;
  /** Why the movement does not agree with the ledger. */
  problem?: string;
}

export const isElectricityExpense = (r: LedgerRecordLike) => r.kind === 'expense' && r.category === '固定运营' && r.item === '电费';

/**
 * The reconciliation trace of one meter: its movements, oldest first, with a running balance, each
 * top-up beside the expense its `ref` names. A live top-up whose expense is missing or differs in
 * amount, a revoked one whose expense is still booked, and an electricity expense that no top-up
 * of any meter names are the exceptions ("对账异常").
 */
export function reconcile<E extends EntryLike, R extends LedgerRecordLike>(
  meterId: string,
  openingBalance: number,
  entriesOldestFirst: readonly E[],
  records: readonly R[],
): { rows: TraceRow<E, R>[]; orphans: R[]; problems: number } {
  const byId = new Map(records.map((r) => [r.id, r] as const));
  const named = new Set(entriesOldestFirst.filter((e) => e.kind === '充值').map((e) => e.ref));
  let runningFen = amountFen(openingBalance);
  const rows: TraceRow<E, R>[] = [];
  for (const entry of entriesOldestFirst) {
    if (entry.meterId !== meterId) continue;
    runningFen += amountFen(entry.amount);
    const row: TraceRow<E, R> = { entry, runningFen };
    if (entry.kind === '充值') {
      row.record = byId.get(entry.ref);
      if (entry.revokedAt) {
        if (row.record) row.problem = '已撤销的充值仍有支出';
      } else if (!row.record) row.problem = '找不到对应的财务支出';
      else if (amountFen(row.record.amount) !== amountFen(entry.amount)) row.problem = '支出金额与充值不符';
    }
    rows.push(row);
  }
  const orphans = records.filter((r) => isElectricityExpense(r) && !named.has(r.id));
  return { rows, orphans, problems: rows.filter((r) => r.problem).length + orphans.length };
}
