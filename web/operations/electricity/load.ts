// The electricity store: meters, readings, bills and balance entries, offline-first under
// "norvale.electric.overrides" (`addedMeters`/`updatedMeters`/`deletedMeters`, the same for
// readings and bills, and `balanceLog`: the balance entries this machine made that the data
// service has not confirmed). The entries come from the `logs` of "/electric-balance"; a meter's
// balance is its opening balance plus its entries, each counted once — the data service's own
// rule — so a balance never overrules another machine's movements.
//
// Changed bills and meters are queued whole and shown over the data service's copies until it
// holds them (retired at a load or by the push answer) or refuses them (they leave the queue and
// its version shows).

import { fenToYuan } from '../../shell/money';
import { isRow, type Row } from '../../stores/normalize';
import { addedOf, deletedOf, updatedOf, type QueueNames } from '../../stores/overrides';
import { createRecordStore } from '../../stores/recordStore';
import {
  entriesInOrder,
  fen,
  normalizeBill,
  normalizeEntry,
  normalizeMeter,
  normalizeReading,
  sortBills,
  sortReadings,
  type BalanceEntry,
  type ElectricBill,
  type Meter,
  type MeterReading,
} from './model';
import { SEED_BILLS, SEED_METERS, SEED_READINGS } from './seed';

export const ELECTRIC_OVERRIDES_KEY = 'norvale.electric.overrides';

export const METER_QUEUES: QueueNames = { added: 'addedMeters', updated: 'updatedMeters', deleted: 'deletedMeters' };
export const READING_QUEUES: QueueNames = { added: 'addedReadings', deleted: 'deletedReadings' };
export const BILL_QUEUES: QueueNames = { added: 'addedBills', updated: 'updatedBills', deleted: 'deletedBills' };
/** Entries are never deleted; the deletion list of the mechanism stays empty. */
export const ENTRY_QUEUES: QueueNames = { added: 'balanceLog', deleted: 'deletedEntries' };

export type ElectricLists = { meters: Meter; readings: MeterReading; bills: ElectricBill; entries: BalanceEntry };

/** Full copies of the records with queued changes: the added ones, then the patched ones. */
function fullCopies<T extends { id: string }>(o: Row, q: QueueNames, shown: readonly T[]): T[] {
  const added = addedOf<T>(o, q);
  const ids = new Set(added.map((r) => r.id));
  const byId = new Map(shown.map((r) => [r.id, r]));
  const patched = Object.keys(updatedOf(o, q)).flatMap((id) => (ids.has(id) || !byId.has(id) ? [] : [byId.get(id)!]));
  return [...added, ...patched];
}

/** Unconfirmed entries grouped by meter, each meter's in the order they were queued. */
function groupedEntries(o: Row): BalanceEntry[] {
  const byMeter = new Map<string, BalanceEntry[]>();
  for (const e of addedOf<BalanceEntry>(o, ENTRY_QUEUES)) byMeter.set(e.meterId, [...(byMeter.get(e.meterId) ?? []), e]);
  return [...byMeter.values()].flat();
}

export const store = createRecordStore<ElectricLists>({
  tag: 'electric',
  overridesKey: ELECTRIC_OVERRIDES_KEY,
  debouncedPush: true,
  dropRefused: true,
  retireHeldFields: true,
  kinds: {
    meters: { resource: '/meters', normalize: normalizeMeter, queues: METER_QUEUES, base: SEED_METERS },
    readings: { resource: '/meter-readings', normalize: normalizeReading, queues: READING_QUEUES, base: SEED_READINGS, finalize: sortReadings },
    bills: { resource: '/electric-bills', normalize: normalizeBill, queues: BILL_QUEUES, base: SEED_BILLS, finalize: sortBills },
    entries: { resource: '/electric-balance', wrapped: 'logs', normalize: normalizeEntry, queues: ENTRY_QUEUES, finalize: entriesInOrder },
  },
  push: {
    resource: '/sync/electric',
    payload: (o, state) => ({
      meters: fullCopies(o, METER_QUEUES, state.meters),
      readings: addedOf<MeterReading>(o, READING_QUEUES),
      bills: fullCopies(o, BILL_QUEUES, state.bills),
      deletedMeters: [...deletedOf(o, METER_QUEUES)],
      deletedReadings: [...deletedOf(o, READING_QUEUES)],
      deletedBills: [...deletedOf(o, BILL_QUEUES)],
      entries: groupedEntries(o),
    }),
  },
});

export type ElectricState = ReturnType<typeof store.getState>;

// ---- derived figures, once per state -----------------------------------------------------------

export interface Derived {
  /** Meter id → balance in fen (opening balance plus the meter's entries). */
  balanceFen: Map<string, number>;
  meterById: Map<string, Meter>;
  /** Meter id → its readings, oldest first. */
  readingsByMeter: Map<string, MeterReading[]>;
  billByCode: Map<string, ElectricBill>;
  billByReading: Map<string, ElectricBill>;
}

let derived: { of: ElectricState; value: Derived } | null = null;

export function derive(state: ElectricState = store.getState()): Derived {
  if (derived?.of === state) return derived.value;
  const balanceFen = new Map<string, number>();
  const meterById = new Map(state.meters.map((m) => [m.id, m]));
  for (const m of state.meters) balanceFen.set(m.id, fen(m.openingBalance));
  for (const e of state.entries) balanceFen.set(e.meterId, (balanceFen.get(e.meterId) ?? 0) + fen(e.amount));
  const readingsByMeter = new Map<string, MeterReading[]>();
  for (let i = state.readings.length - 1; i >= 0; i -= 1) {
    const r = state.readings[i];
    const list = readingsByMeter.get(r.meterId);
    if (list) list.push(r);
    else readingsByMeter.set(r.meterId, [r]);
  }
  const value: Derived = {
    balanceFen,
    meterById,
    readingsByMeter,
    billByCode: new Map(state.bills.map((b) => [b.code, b])),
    billByReading: new Map(state.bills.map((b) => [b.readingId, b])),
  };
  derived = { of: state, value };
  return value;
}

export function balanceOf(meterId: string, state?: ElectricState): number {
  return fenToYuan(derive(state).balanceFen.get(meterId) ?? 0);
}

// ---- queue helpers for the operations ----------------------------------------------------------

export type Queued = { [K in keyof ElectricLists]?: ElectricLists[K][] };

const QUEUES: Record<keyof ElectricLists, QueueNames> = { meters: METER_QUEUES, readings: READING_QUEUES, bills: BILL_QUEUES, entries: ENTRY_QUEUES };

/**
 * Queues whole records (replacing a queued copy of the same id, withdrawing its deletion and
 * patch); `deleted` ids go into the deletion lists (a record added here and not yet sent just
 * leaves the queue).
 */
export function queueChanges(records: Queued, deleted: { readings?: string[]; bills?: string[]; meters?: string[] } = {}): void {
  store.mutateOverrides((o) => {
    for (const [kind, list] of Object.entries(records) as Array<[keyof ElectricLists, Array<{ id: string }>]>) {
      const q = QUEUES[kind];
      const added = addedOf<{ id: string }>(o, q);
      for (const r of list) {
        const at = added.findIndex((a) => a.id === r.id);
        // An entry marked later (a revoked top-up) moves to the end so that it travels with its movements.
        if (at >= 0 && kind !== 'entries') added[at] = r;
        else {
          if (at >= 0) added.splice(at, 1);
          added.push(r);
        }
        o[q.deleted] = deletedOf(o, q).filter((id) => id !== r.id);
        delete updatedOf(o, q)[r.id];
      }
    }
    for (const [kind, ids] of Object.entries(deleted) as Array<['readings' | 'bills' | 'meters', string[]]>) {
      const q = QUEUES[kind];
      for (const id of ids) {
        const added = addedOf<{ id: string }>(o, q);
        o[q.added] = added.filter((r) => r.id !== id);
        delete updatedOf(o, q)[id];
        const list = deletedOf(o, q);
        if (!list.includes(id)) list.push(id);
      }
    }
    return true;
  });
  store.refreshLocal();
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * Takes what was sent out of the queues, unless it changed meanwhile: confirmed copies, or
 * refused ones (then the data service's version shows). `deleted` ids leave the deletion lists.
 */
export function unqueue(sent: Queued, deleted: { readings?: string[]; bills?: string[]; meters?: string[] } = {}, held = false): void {
  if (held) {
    // The data service holds what was sent: the copy of its lists takes it before the queue lets
    // go, so a load that fails in between (the service gone again) still shows it.
    for (const [kind, list] of Object.entries(sent) as Array<[keyof ElectricLists, Array<{ id: string }>]>) {
      const byId = new Map(list.map((r) => [r.id, r]));
      store.foldIntoServer(kind, (server) => {
        const out = server.map((r) => (byId.get(r.id) as typeof r | undefined) ?? r);
        const present = new Set(out.map((r) => r.id));
        for (const r of list) if (!present.has(r.id)) out.push(r as (typeof out)[number]);
        return out;
      });
    }
    for (const [kind, ids] of Object.entries(deleted) as Array<['readings' | 'bills' | 'meters', string[]]>) {
      store.foldIntoServer(kind, (server) => server.filter((r) => !ids.includes(r.id)));
    }
  }
  store.mutateOverrides((o) => {
    let changed = false;
    for (const [kind, list] of Object.entries(sent) as Array<[keyof ElectricLists, Array<{ id: string }>]>) {
      const q = QUEUES[kind];
      const byId = new Map(list.map((r) => [r.id, r]));
      const added = addedOf<{ id: string }>(o, q);
      const kept = added.filter((r) => !byId.has(r.id) || !same(r, byId.get(r.id)));
      if (kept.length !== added.length) changed = true;
      o[q.added] = kept;
    }
    for (const [kind, ids] of Object.entries(deleted) as Array<['readings' | 'bills' | 'meters', string[]]>) {
      const q = QUEUES[kind];
      const list = deletedOf(o, q);
      o[q.deleted] = list.filter((id) => !ids.includes(id));
      if (list.length !== (o[q.deleted] as string[]).length) changed = true;
    }
    return changed;
  });
}

/** Whether an added, updated or deleted list of meters, readings or bills holds anything. */
export function holdsRecordChanges(o: Row = store.overrides()): boolean {
  return [METER_QUEUES, READING_QUEUES, BILL_QUEUES].some(
    (q) => addedOf(o, q).length > 0 || deletedOf(o, q).length > 0 || (q.updated ? Object.keys(updatedOf(o, q)).length > 0 : false),
  );
}

export { isRow };
