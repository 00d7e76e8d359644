import { useStoreState } from '../stores/bindings';
import { getSnapshot, subscribeFinance, type FinanceSnapshot } from './ledger';

/** The finance snapshot for views, re-rendering them on every change. */
export function useFinanceSnapshot(): FinanceSnapshot {
  return useStoreState(subscribeFinance, getSnapshot);
}
