// The receivables and payables that the balance sheet shows, as they stand now (not by range):
// `settlementStats` of the combined list, each known only once the stores behind it have loaded
// from the data service. Reading starts their first loads; the figures follow their changes.

import { useSyncExternalStore } from 'react';
import { isPayrollLoaded, isPayrollOffline } from '../../../operations/payroll';
import { purchasingSource } from '../../settlement/purchasingSource';
import { getSettlementSnapshot, isSettlementLoaded, isSettlementOffline, settlementStats, subscribeSettlement } from '../../settlement/settlement';

export interface Exposure {
  /** Unsettled receivables in yuan; null while unknown. */
  receivable: number | null;
  /** Unsettled payables (purchases and payroll) in yuan; null while unknown. */
  payable: number | null;
}

let last: Exposure = { receivable: null, payable: null };

function read(): Exposure {
  getSettlementSnapshot();
  const stats = settlementStats();
  const receivable = isSettlementLoaded() && !isSettlementOffline() ? stats.receivable : null;
  const payable = purchasingSource.isKnown() && isPayrollLoaded() && !isPayrollOffline() ? stats.payable : null;
  if (last.receivable !== receivable || last.payable !== payable) last = { receivable, payable };
  return last;
}

export function useExposure(): Exposure {
  return useSyncExternalStore(subscribeSettlement, read, read);
}
