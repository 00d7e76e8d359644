// The electricity screen's binding to its store: the lists of the published snapshot and the
// figures derived from them once per snapshot, each computed when a view first reads it, so that
// typing in the readings search or opening a bill recomputes none of them.

import { useMemo } from 'react';
import { useStoreState } from '../../../stores/bindings';
import {
  billStats,
  calcUsage,
  getElectricSnapshot,
  groupByMeter,
  groupByMonth,
  subscribeElectric,
  type BalanceEntry,
  type ElectricBill,
  type ElectricSnapshot,
  type Meter,
  type MeterReading,
} from '../electricity';
import { currentMeter, latestByMeter, readingUsages } from './electricViewModel';

export type { Meter };
export type Reading = MeterReading;
export type Bill = ElectricBill;
export type Entry = BalanceEntry;

export interface ElectricDerived {
  meters: readonly Meter[];
  readings: readonly Reading[];
  bills: readonly Bill[];
  /** Every meter's balance entries, newest first. */
  entries: readonly Entry[];
  /** The same, in the order they were made. */
  chronological: readonly Entry[];
  current: Meter | null;
  /** Meter id → balance in yuan. */
  balances: Record<string, number>;
  offline: boolean;
  names: Map<string, string>;
  stats: ReturnType<typeof billStats>;
  months: ReturnType<typeof groupByMonth>;
  byMeter: ReturnType<typeof groupByMeter>;
  usages: Map<string, number>;
  latest: Map<string, Reading>;
  /** Lower-case text searched per reading: meter name, reader and date. */
  haystack: Map<string, string>;
  counts: Map<string, { readings: number; bills: number; entries: number }>;
}

function lazy<T>(compute: () => T): () => T {
  let done = false;
  let value: T;
  return () => {
    if (!done) {
      value = compute();
      done = true;
    }
    return value;
  };
}

function derive(snap: ElectricSnapshot): ElectricDerived {
  const { meters, readings, bills } = snap;
  const entries = [...snap.entries].reverse();
  const names = new Map(meters.map((m) => [m.id, m.name] as const));
  const nameOf = (id: string) => names.get(id) ?? id;
  const stats = lazy(() => billStats(bills));
  const months = lazy(() => groupByMonth(bills));
  const byMeter = lazy(() => groupByMeter(bills));
  const usages = lazy(() => readingUsages(readings, calcUsage));
  const latest = lazy(() => latestByMeter(readings));
  const haystack = lazy(() => new Map(readings.map((r) => [r.id, `${nameOf(r.meterId)}\n${r.readBy ?? ''}\n${r.date}`.toLowerCase()] as const)));
  const counts = lazy(() => {
    const map = new Map<string, { readings: number; bills: number; entries: number }>();
    const of = (id: string) => {
      let c = map.get(id);
      if (!c) map.set(id, (c = { readings: 0, bills: 0, entries: 0 }));
      return c;
    };
    for (const r of readings) of(r.meterId).readings += 1;
    for (const b of bills) of(b.meterId).bills += 1;
    for (const e of entries) of(e.meterId).entries += 1;
    return map;
  });
  return {
    meters,
    readings,
    bills,
    entries,
    chronological: snap.entries,
    current: currentMeter(meters),
    balances: snap.balances,
    offline: snap.offline,
    names,
    get stats() {
      return stats();
    },
    get months() {
      return months();
    },
    get byMeter() {
      return byMeter();
    },
    get usages() {
      return usages();
    },
    get latest() {
      return latest();
    },
    get haystack() {
      return haystack();
    },
    get counts() {
      return counts();
    },
  };
}

/** The store's lists and their figures, the same object until the store publishes again. */
export function useElectric(): ElectricDerived {
  const snap = useStoreState(subscribeElectric, getElectricSnapshot);
  return useMemo(() => derive(snap), [snap]);
}
