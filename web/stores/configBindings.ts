// View bindings of the configuration store.

import { useMemo } from 'react';
import { useStoreState } from './bindings';
import { filterByType, getConfigSnapshot, subscribeConfig, type ConfigState } from './config';

/** The configuration state; the first view that reads it starts the load. */
export function useConfig(): ConfigState {
  return useStoreState(subscribeConfig, getConfigSnapshot);
}

/** Enabled items of a type. */
export function useConfigByType(type: string) {
  const { items } = useConfig();
  return useMemo(() => filterByType(items, type, true), [items, type]);
}

/** All items of a type, disabled ones included. */
export function useAllConfigByType(type: string) {
  const { items } = useConfig();
  return useMemo(() => filterByType(items, type, false), [items, type]);
}
