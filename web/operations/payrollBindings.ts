// View bindings of the payroll store: the state, one month's payslips with their phase and
// figures (derived once per store version from the store's month index), and the name the
// month-level transitions record for the signed-in user.

import { useMemo } from 'react';
import { AUTH_USER_KEY } from '../auth/session';
import { useStoreState } from '../stores/bindings';
import { isRow } from '../stores/normalize';
import { readStoredJson } from '../stores/overridesStorage';
import { getPayrollSnapshot, getPayslips, payrollStats, payslipMonths, subscribePayroll, type PayrollState } from './payroll';
import { payrollPhase, type Payslip, type PayrollPhase, type PayrollStats } from './payrollModel';

/** The payroll state; the first view that reads it starts the load. */
export function usePayroll(): PayrollState {
  return useStoreState(subscribePayroll, getPayrollSnapshot);
}

export interface PayrollMonthView {
  month: string;
  slips: readonly Payslip[];
  stats: PayrollStats;
  phase: PayrollPhase;
}

/** One month as the payroll tab shows it; the same object until the month's payslips change. */
export function usePayrollMonth(month: string): PayrollMonthView {
  const { payslips } = usePayroll();
  // The index is rebuilt per published list; the month's own list keeps its identity until then.
  const slips = useMemo(() => getPayslips(month), [month, payslips]); // eslint-disable-line react-hooks/exhaustive-deps
  return useMemo(() => ({ month, slips, stats: payrollStats(month), phase: payrollPhase(slips) }), [month, slips]);
}

/** The months that have payslips, newest first. */
export function usePayslipMonths(): readonly string[] {
  const { payslips } = usePayroll();
  return useMemo(() => payslipMonths(), [payslips]); // eslint-disable-line react-hooks/exhaustive-deps
}

/** The display name of the signed-in user (what submittedBy, reviewedBy and paidBy record). */
export function currentUserName(): string {
  const saved = readStoredJson(AUTH_USER_KEY);
  if (!isRow(saved)) return '';
  const name = typeof saved.name === 'string' ? saved.name.trim() : '';
  return name || (typeof saved.username === 'string' ? saved.username : '');
}
