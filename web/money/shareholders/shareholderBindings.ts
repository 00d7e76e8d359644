// View bindings of the shareholder store: the snapshot and the figures derived from it once per
// snapshot (per-shareholder sums, names, the ratio sums).

import { useStoreState } from '../../stores/bindings';
import {
  figuresByShareholder,
  getPayoutSnapshot,
  getShareholderSnapshot,
  NO_FIGURES,
  ratioSum,
  subscribePayouts,
  subscribeShareholder,
  type PayoutSnapshot,
  type ShareholderFigures,
  type ShareholderSnapshot,
} from './shareholders';

export interface ShareholderDerived {
  figures: Map<string, ShareholderFigures>;
  figuresOf: (id: string) => ShareholderFigures;
  names: Map<string, string>;
  /** The enabled shareholders' ratio sum, rounded to 0.01. */
  enabledRatio: number;
  enabledCount: number;
}

let cache: { of: ShareholderSnapshot; derived: ShareholderDerived } | null = null;

export function deriveShareholders(snap: ShareholderSnapshot): ShareholderDerived {
  if (cache?.of === snap) return cache.derived;
  const figures = figuresByShareholder(snap.entries);
  const enabled = snap.shareholders.filter((s) => s.enabled);
  const derived: ShareholderDerived = {
    figures,
    figuresOf: (id) => figures.get(id) ?? NO_FIGURES,
    names: new Map(snap.shareholders.map((s) => [s.id, s.name])),
    enabledRatio: ratioSum(enabled),
    enabledCount: enabled.length,
  };
  cache = { of: snap, derived };
  return derived;
}

export function useShareholders(): { snap: ShareholderSnapshot; d: ShareholderDerived } {
  const snap = useStoreState(subscribeShareholder, getShareholderSnapshot);
  return { snap, d: deriveShareholders(snap) };
}

export function usePayouts(): PayoutSnapshot {
  return useStoreState(subscribePayouts, getPayoutSnapshot);
}
