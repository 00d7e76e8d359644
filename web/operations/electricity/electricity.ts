// The electricity store's public face: every operation the screens and the overviews use. Loading
// this module joins the store to the synchronisation (its queue and seed), the sign-in reloads
// and the finance overview (the electricity owed).

import { registerSignInReload } from '../../auth/session';
import { registerFinanceOverviewSource } from '../../money/overviewSources';
import { removeRecord } from '../../money/ledger';
import { todayText } from '../../shell/dateRange';
import { fenToYuan } from '../../shell/money';
import { isRow, type Row } from '../../stores/normalize';
import { addedOf, deletedOf, updatedOf } from '../../stores/overrides';
import { removeStoredJson } from '../../stores/overridesStorage';
import type { Result } from '../../stores/recordStore';
import { registerSeed } from '../../sync/engine';
import { registerEntityQueue } from '../../sync/queues';
import { runSeed, type SeedAnswer } from '../../sync/seed';
import { isBalanceBusy, sendsSettled } from './balance';
import {
  balanceOf,
  BILL_QUEUES,
  derive,
  ELECTRIC_OVERRIDES_KEY,
  ENTRY_QUEUES,
  holdsRecordChanges,
  METER_QUEUES,
  READING_QUEUES,
  store,
  type ElectricState,
} from './load';
import { ELECTRIC_MSG, PAID, TOP_UP, type BalanceEntry, type ElectricBill } from './model';
import { SEED_BILLS, SEED_METERS, SEED_READINGS } from './seed';
import { computeBillStats, computeGroupByMeter, computeGroupByMonth, type BillStats, type MeterGroup, type MonthGroup } from './statistics';

export { calcUsage, ELECTRIC_MSG, entriesInOrder, parseCreatedAt } from './model';
export type { BalanceEntry, BillStatus, ElectricBill, EntryKind, Meter, MeterReading, Usage } from './model';
export type { BillStats, MeterGroup, MonthGroup } from './statistics';
export { electricIdle, isBalanceBusy, recharge, revokeRecharge, type Cleared } from './balance';
export { addReading, lastReading, readingDeletionProblem, readingProblem, readingsOfMeter, removeReading, type NewReading } from './readings';
export { addMeter, getMeter, meterName, meterUsage, removeMeter, setMeterActive, updateMeter, type MeterInput, type MeterUsage } from './meters';
export { ELECTRIC_OVERRIDES_KEY } from './load';

// ---- loading and state --------------------------------------------------------------------------

export const loadElectric = (force = false) => store.load(force);
export const ensureElectricLoaded = store.ensureLoaded;
export const reloadElectric = store.reload;
export const subscribeElectric = store.subscribe;
export const isElectricLoaded = store.isLoaded;
export const isElectricOffline = store.isOffline;
export const electricStoreForTests = store;

export interface ElectricSnapshot {
  meters: ElectricState['meters'];
  readings: ElectricState['readings'];
  bills: ElectricState['bills'];
  /** Balance entries in the order they were made (oldest first). */
  entries: ElectricState['entries'];
  /** Meter id → balance in yuan. */
  balances: Record<string, number>;
  loaded: boolean;
  offline: boolean;
  /** A balance operation is running (its buttons stay disabled). */
  busy: boolean;
  version: number;
}

let snapshot: { of: ElectricState; busy: boolean; value: ElectricSnapshot } | null = null;

/** The state for views: a new object on every change (`useStoreState(subscribeElectric, getElectricSnapshot)`). */
export function getElectricSnapshot(): ElectricSnapshot {
  const state = store.snapshot();
  const busy = isBalanceBusy();
  if (snapshot?.of !== state || snapshot.busy !== busy) {
    const balances: Record<string, number> = {};
    for (const [id, fen] of derive(state).balanceFen) balances[id] = fenToYuan(fen);
    snapshot = {
      of: state,
      busy,
      value: { meters: state.meters, readings: state.readings, bills: state.bills, entries: state.entries, balances, loaded: state.loaded, offline: state.offline, busy, version: store.getVersion() },
    };
  }
  return snapshot.value;
}

export function listMeters() {
  return store.list('meters');
}

/** Newest first. */
export function listReadings() {
  return store.list('readings');
}

/** Newest first. */
export function listBills() {
  return store.list('bills');
}

export function meterBalance(meterId: string): number {
  store.ensureLoaded();
  return balanceOf(meterId);
}

export function totalBalance(): number {
  store.ensureLoaded();
  let fen = 0;
  for (const value of derive().balanceFen.values()) fen += value;
  return fenToYuan(fen);
}

/** The balance entries of a meter (or of all), newest first. */
export function balanceLog(meterId?: string): BalanceEntry[] {
  const entries = store.list('entries');
  return (meterId ? entries.filter((e) => e.meterId === meterId) : [...entries]).reverse();
}

/** Whether a top-up entry can still be revoked. */
export function isRevocable(entry: BalanceEntry): boolean {
  return entry.kind === TOP_UP && !entry.revokedAt;
}

export function isBillPaid(bill: ElectricBill): boolean {
  return bill.status === PAID;
}

let stats: { of: readonly ElectricBill[]; value: BillStats } | null = null;

/** Totals, owed and settled figures (default: all bills, computed once per list). */
export function billStats(bills?: readonly ElectricBill[]): BillStats {
  const list = bills ?? store.list('bills');
  if (stats?.of === list) return stats.value;
  const value = computeBillStats(list);
  stats = { of: list, value };
  return value;
}

export function groupByMeter(bills: readonly ElectricBill[] = store.list('bills')): MeterGroup[] {
  const { meterById } = derive();
  return computeGroupByMeter(bills, (id) => meterById.get(id)?.name ?? id);
}

export function groupByMonth(bills: readonly ElectricBill[] = store.list('bills')): MonthGroup[] {
  return computeGroupByMonth(bills);
}

export function localToday(): string {
  return todayText();
}

// ---- local changes, export and reset ------------------------------------------------------------

/** Whether meters, readings or bills have changes not yet held by the data service. */
export function hasLocalChanges(): boolean {
  return holdsRecordChanges();
}

/** Meters (with local changes), readings, bills, balance entries, the balances and the three deletion lists. */
export function exportElectricState(): Row {
  const o = store.overrides();
  const state = store.getState();
  return {
    meters: state.meters,
    readings: state.readings,
    bills: state.bills,
    balanceEntries: state.entries,
    balances: getElectricSnapshot().balances,
    deletedMeters: [...deletedOf(o, METER_QUEUES)],
    deletedReadings: [...deletedOf(o, READING_QUEUES)],
    deletedBills: [...deletedOf(o, BILL_QUEUES)],
  };
}

/**
 * Drops this machine's meter, reading and bill changes and reloads. Unconfirmed balance entries
 * stay (their money is booked in the ledger), with the bill, reading and meter changes they stand
 * on, so that bills and balances keep adding up.
 */
export async function resetAll(): Promise<Result> {
  const o = store.overrides();
  const entries = addedOf<BalanceEntry>(o, ENTRY_QUEUES);
  if (entries.length === 0) {
    removeStoredJson(ELECTRIC_OVERRIDES_KEY, 'electric');
    return store.reload();
  }
  const codes = new Set(entries.map((e) => e.ref));
  const meterIds = new Set(entries.map((e) => e.meterId));
  const billCode = new Map(store.getState().bills.map((b) => [b.id, b.code]));
  store.mutateOverrides((w) => {
    const bills = addedOf<ElectricBill>(w, BILL_QUEUES).filter((b) => codes.has(b.code));
    const readingIds = new Set(bills.map((b) => b.readingId));
    w.addedBills = bills;
    w.updatedBills = Object.fromEntries(Object.entries(updatedOf(w, BILL_QUEUES)).filter(([id]) => codes.has(billCode.get(id) ?? '')));
    w.addedReadings = addedOf<{ id: string; meterId: string }>(w, READING_QUEUES).filter((r) => readingIds.has(r.id));
    for (const r of w.addedReadings as Array<{ meterId: string }>) meterIds.add(r.meterId);
    w.addedMeters = addedOf<{ id: string }>(w, METER_QUEUES).filter((m) => meterIds.has(m.id));
    w.updatedMeters = {};
    w.deletedMeters = [];
    // Deletions whose refund entry is still unconfirmed stay with it.
    if (!entries.some((e) => e.by === '系统' && e.amount > 0 && !e.revokes)) {
      w.deletedReadings = [];
      w.deletedBills = [];
    }
    return true;
  });
  return store.reload();
}

// ---- the data service: seed, push, sign-in, finance overview ------------------------------------

export function seedToDatabase(): Promise<SeedAnswer> {
  const o = store.overrides();
  return runSeed({
    resource: '/seed/electric',
    body: {
      meters: SEED_METERS,
      readings: SEED_READINGS,
      bills: SEED_BILLS,
      balanceEntries: [],
      balances: {},
      deletedMeters: [...deletedOf(o, METER_QUEUES)],
      deletedReadings: [...deletedOf(o, READING_QUEUES)],
      deletedBills: [...deletedOf(o, BILL_QUEUES)],
    },
    offlineMessage: ELECTRIC_MSG.seedOffline,
    reload: () => store.reload(),
    ensureLoaded: () => store.ensureLoaded(),
  });
}

/**
 * The push answer: what was sent leaves the queue (refused changes too, so that the data
 * service's version shows); the expense of a top-up the data service refused goes again.
 */
function acceptPushAnswer(answer: Row, body: Row): void {
  const refused = new Set(Array.isArray(answer.refused) ? answer.refused.map(String) : []);
  const entries = Array.isArray(body.entries) ? body.entries : [];
  for (const e of entries) {
    if (isRow(e) && refused.has(String(e.id)) && e.kind === TOP_UP && !e.revokedAt && typeof e.ref === 'string' && e.ref) void removeRecord(e.ref);
  }
  store.acceptPushAnswer(answer, body);
}

registerEntityQueue('electric', {
  // A push never overtakes an operation's own send (it would carry the same bills).
  ready: sendsSettled,
  exportState: () => store.exportState() as Row,
  onAnswer: acceptPushAnswer,
});
registerSeed('electric', seedToDatabase);
registerSignInReload('electric', reloadElectric);
registerFinanceOverviewSource('electric', {
  read: () => {
    const state = store.getState();
    if (!state.loaded || state.offline) return null;
    const s = billStats(state.bills);
    return { electricityOwed: { amount: s.owedAmount, count: s.owedCount } };
  },
  subscribe: store.subscribe,
});
