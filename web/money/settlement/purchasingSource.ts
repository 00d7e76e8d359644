// What the payables read from the purchasing store, in one place: the orders, whether one is
// settled, the supplier's name, the change subscription, a key that changes with every change of
// orders or suppliers, and whether the list came from the data service.

import { getPurchaseState, isPurchaseLoaded, isPurchaseOffline, isSettled, listPurchases, subscribePurchase, supplierName } from '../../operations/purchasing/purchasing';
import type { PurchaseLike } from './settlementModel';

export interface PurchasingSource {
  listPurchases: () => readonly PurchaseLike[];
  isSettled: (order: PurchaseLike) => boolean;
  supplierName: (id: string) => string;
  subscribe: (listener: () => void) => () => void;
  /** The same value until orders or suppliers change. */
  key: () => unknown;
  /** Loaded from the data service (not the local view of a failed load). */
  isKnown: () => boolean;
}

export const purchasingSource: PurchasingSource = {
  listPurchases,
  isSettled: (order) => isSettled(order as unknown as Parameters<typeof isSettled>[0]),
  supplierName,
  subscribe: subscribePurchase,
  key: getPurchaseState,
  isKnown: () => isPurchaseLoaded() && !isPurchaseOffline(),
};
