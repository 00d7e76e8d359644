// View bindings of the purchasing store: the snapshot, and the figures derived from it once per
// published list (statistics, rankings, the supplier name map, per-supplier usage and the price
// history of every goods name), so that typing in a search box recomputes none of them.

import { useMemo } from 'react';
import { useStoreState } from '../../stores/bindings';
import {
  CANCELLED,
  groupByItem,
  groupBySupplier,
  priceHistory,
  purchaseStats,
  supplierUsage,
  type ItemRank,
  type PriceHistoryEntry,
  type PurchaseOrder,
  type PurchaseStats,
  type Supplier,
  type SupplierRank,
} from './purchaseModel';
import { getPurchaseSnapshot, subscribePurchase, supplierNames, type PurchaseSnapshot } from './purchasing';

export function usePurchase(): PurchaseSnapshot {
  return useStoreState(subscribePurchase, getPurchaseSnapshot);
}

export interface PurchaseDerived {
  stats: PurchaseStats;
  names: Map<string, string>;
  usage: Map<string, { count: number; amount: number }>;
  bySupplier: SupplierRank[];
  byItem: ItemRank[];
  prices: Map<string, PriceHistoryEntry[]>;
  /** Lower-case text searched per order: number, supplier name and goods names. */
  haystack: Map<string, string>;
}

let cache: { orders: readonly PurchaseOrder[]; suppliers: readonly Supplier[]; derived: PurchaseDerived } | null = null;

/** A value computed on first use and kept. */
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

/**
 * The derived figures of one pair of lists (the same object until either list changes). Each
 * figure is computed when a view first reads it: the orders tab never pays for the rankings.
 */
export function derivedOf(orders: readonly PurchaseOrder[], suppliers: readonly Supplier[]): PurchaseDerived {
  if (cache && cache.orders === orders && cache.suppliers === suppliers) return cache.derived;
  const names = supplierNames(suppliers);
  const nameOf = (id: string) => names.get(id) ?? id;
  const stats = lazy(() => purchaseStats(orders));
  const usage = lazy(() => supplierUsage(orders));
  const bySupplier = lazy(() => groupBySupplier(orders, nameOf));
  const byItem = lazy(() => groupByItem(orders));
  const prices = lazy(() => priceHistory(orders));
  const haystack = lazy(() => {
    const map = new Map<string, string>();
    for (const o of orders) map.set(o.id, [o.code, nameOf(o.supplierId), ...o.items.map((l) => l.name)].join('\n').toLowerCase());
    return map;
  });
  const derived: PurchaseDerived = {
    names,
    get stats() {
      return stats();
    },
    get usage() {
      return usage();
    },
    get bySupplier() {
      return bySupplier();
    },
    get byItem() {
      return byItem();
    },
    get prices() {
      return prices();
    },
    get haystack() {
      return haystack();
    },
  };
  cache = { orders, suppliers, derived };
  return derived;
}

export function usePurchaseDerived(): { snap: PurchaseSnapshot; derived: PurchaseDerived } {
  const snap = usePurchase();
  return useMemo(() => ({ snap, derived: derivedOf(snap.orders, snap.suppliers) }), [snap]);
}

export const ALL = '__all__';

/** The orders matching a search text, a status and a supplier. */
export function filterOrders(orders: readonly PurchaseOrder[], haystackOf: () => Map<string, string>, query: string, status: string, supplierId: string): readonly PurchaseOrder[] {
  const q = query.trim().toLowerCase();
  if (!q && status === ALL && supplierId === ALL) return orders;
  const haystack = q ? haystackOf() : new Map<string, string>();
  return orders.filter(
    (o) => (status === ALL || o.status === status) && (supplierId === ALL || o.supplierId === supplierId) && (!q || (haystack.get(o.id) ?? '').includes(q)),
  );
}

export const isCancelled = (o: PurchaseOrder) => o.status === CANCELLED;

/** The display name of the signed-in user (what createdBy, confirmedBy and settledBy record). */
export { currentUserName } from '../../views/common/currentUser';
