// What the home overview reads from the other modules, and the stores it follows.

import { ensureEmployeesLoaded, listEmployees, subscribeEmployees } from '../operations/employees';
import { billStats, ensureElectricLoaded, listMeters, subscribeElectric, totalBalance } from '../operations/electricity/electricity';
import { ensurePurchasesLoaded, listPurchases, purchaseStats, subscribePurchase } from '../operations/purchasing/purchasing';
import { settlementStats, subscribeSettlement } from '../money/settlement/settlement';
import type { HomeModules } from './homeFigures';

let purchaseFigures: { of: unknown; figures: ReturnType<typeof purchaseStats> } | null = null;

export const HOME_MODULES: HomeModules = {
  staff: () => listEmployees(),
  purchase: () => {
    const orders = listPurchases();
    if (!purchaseFigures || purchaseFigures.of !== orders) purchaseFigures = { of: orders, figures: purchaseStats(orders) };
    return purchaseFigures.figures;
  },
  electric: () => {
    const { totalUsage, owedCount, owedAmount } = billStats();
    return { meters: listMeters().length, totalUsage, balance: totalBalance(), owedCount, owedAmount };
  },
  settlement: () => settlementStats(),
};

/** Starts the loads the overview needs. */
export function ensureHomeLoaded(): void {
  ensureEmployeesLoaded();
  ensurePurchasesLoaded();
  ensureElectricLoaded();
}

/** Follows the module stores; gives the removal. */
export function subscribeHomeModules(listener: () => void): () => void {
  const offs = [subscribeEmployees(listener), subscribePurchase(listener), subscribeElectric(listener), subscribeSettlement(listener)];
  return () => offs.forEach((off) => off());
}
