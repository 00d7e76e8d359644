// View bindings of receivables and payables: the combined list with its figures (the same objects
// until the receivables, purchasing or payroll change) and the receivables store's flags.

import { useSyncExternalStore } from 'react';
import { getSettlementSnapshot, hasReceivableChanges, listSettlements, settlementStats, subscribeSettlement, type SettlementItem, type SettlementStats } from './settlement';

export interface SettlementView {
  list: SettlementItem[];
  stats: SettlementStats;
  loaded: boolean;
  offline: boolean;
  /** The receivables' overrides record holds something. */
  hasChanges: boolean;
}

let last: SettlementView | null = null;

function read(): SettlementView {
  const state = getSettlementSnapshot();
  const list = listSettlements();
  const stats = settlementStats();
  const hasChanges = hasReceivableChanges();
  if (last && last.list === list && last.stats === stats && last.loaded === state.loaded && last.offline === state.offline && last.hasChanges === hasChanges) return last;
  last = { list, stats, loaded: state.loaded, offline: state.offline, hasChanges };
  return last;
}

/** The list as the settlement tab shows it; the first view that reads it starts the loads. */
export function useSettlement(): SettlementView {
  return useSyncExternalStore(subscribeSettlement, read, read);
}
