// What the payables read from the purchasing store, in one place: the orders, whether one is
// settled, the supplier's name, the change subscription and whether the list can be trusted.
// Until the purchasing store is part of the build this answers an empty, never-loaded list, so
// that purchase payables show as unknown rather than as none.

import type { PurchaseLike } from './settlementModel';

export interface PurchasingSource {
  listPurchases: () => readonly PurchaseLike[];
  isSettled: (order: PurchaseLike) => boolean;
  supplierName: (id: string) => string;
  subscribe: (listener: () => void) => () => void;
  /** Loaded from the data service (not the local view of a failed load). */
  isKnown: () => boolean;
}

const NONE: readonly PurchaseLike[] = Object.freeze([]);

export const purchasingSource: PurchasingSource = {
  listPurchases: () => NONE,
  isSettled: () => false,
  supplierName: (id) => id,
  subscribe: () => () => {},
  isKnown: () => false,
};
