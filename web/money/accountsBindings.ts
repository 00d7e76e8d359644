import { useMemo } from 'react';
import { useStoreState } from '../stores/bindings';
import { getAccountsSnapshot, subscribeAccounts, type AccountsSnapshot, type FinanceAccount } from './accounts';

export function useAccountsSnapshot(): AccountsSnapshot {
  return useStoreState(subscribeAccounts, getAccountsSnapshot);
}

/** Every account, in store order. */
export function useAccounts(): FinanceAccount[] {
  return useAccountsSnapshot().accounts;
}

/** The enabled accounts, in store order. */
export function useEnabledAccounts(): FinanceAccount[] {
  const accounts = useAccounts();
  return useMemo(() => accounts.filter((a) => a.enabled), [accounts]);
}
