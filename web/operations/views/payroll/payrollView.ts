// What the payroll tab derives from the store: the months offered, the step bar, texts of the
// table card and its cells, the partial-month badge, the accounts the pay dialog offers and the
// check of the booked wage expense against the month. Pure functions, no React.

import type { FinanceAccount } from '../../../money/accounts';
import type { FinanceRecord } from '../../../money/record';
import { fenToYuan, formatPlain, toFen } from '../../../shell/money';
import type { Employee } from '../../employeeModel';
import { isPartialMonth, workingDaysInMonth } from '../../employeeModel';
import { latestTime, netTotal, PAID, partialBadgeReason, type Payslip, type PayrollPhase } from '../../payrollModel';

// ---- months --------------------------------------------------------------------------------------

/** The current month and every month with payslips (and the one shown, if neither), newest first. */
export function monthOptions(current: string, withPayslips: readonly string[], shown?: string): string[] {
  const all = new Set([current, ...withPayslips]);
  if (shown) all.add(shown);
  return [...all].sort((a, b) => (a < b ? 1 : a > b ? -1 : 0));
}

/**
 * The month shown: the one the user picked; until then the newest month, replaced by the first
 * month of the list with payslips when it has none.
 */
export function shownMonth(picked: string | null, options: readonly string[], hasPayslips: (month: string) => boolean): string {
  if (picked) return picked;
  return options.find(hasPayslips) ?? options[0] ?? '';
}

/** The neighbours of a month in the (newest-first) list: `older` for the left arrow, `newer` for the right. */
export function neighbours(options: readonly string[], month: string): { older: string | null; newer: string | null } {
  const at = options.indexOf(month);
  if (at < 0) return { older: null, newer: null };
  return { older: options[at + 1] ?? null, newer: at > 0 ? options[at - 1] : null };
}

// ---- the step bar --------------------------------------------------------------------------------

export const STEPS = ['生成工资表', '填写金额', '审批', '发放', '已记账'] as const;

const STEP_OF: Record<PayrollPhase, number> = { empty: 0, draft: 1, rejected: 1, pending: 2, approved: 3, paid: 4 };

export type StepState = 'done' | 'current' | 'todo';

export function stepStates(phase: PayrollPhase): StepState[] {
  const current = STEP_OF[phase];
  return STEPS.map((_, i) => (i < current ? 'done' : i === current ? 'current' : 'todo'));
}

// ---- the table card ------------------------------------------------------------------------------

export function tableDescription(month: string, count: number, editable: boolean): string {
  return `${month}${count > 0 ? ` · 共 ${count} 人` : ' · 尚未生成'}${editable ? ' · 金额可直接编辑' : ''}`;
}

/** Amounts are editable for payroll clerks in the draft and rejected phases. */
export function amountsEditable(phase: PayrollPhase, canPayroll: boolean): boolean {
  return canPayroll && (phase === 'draft' || phase === 'rejected');
}

/**
 * An amount with the sign of what it does to net pay: "+" before bonuses, "-" before deductions
 * (a negative bonus reads "-", a negative deduction "+").
 */
export function signedAmount(value: number, sign: '' | '+' | '-' = ''): string {
  if (sign === '' || !value) return formatPlain(value);
  const flip = value < 0;
  const shown = sign === '+' ? (flip ? '-' : '+') : flip ? '+' : '-';
  return `${shown}${formatPlain(Math.abs(value))}`;
}

/** A read-only amount cell: "—" for 0, otherwise signed as `signedAmount`. */
export function amountCell(value: number, sign: '' | '+' | '-' = ''): string {
  if (!value) return '—';
  return signedAmount(value, sign);
}

/** What an amount input shows while it has no focus: nothing for 0. */
export function amountInputText(value: number): string {
  return value ? String(value) : '';
}

export interface ColumnSums {
  base: number;
  fullAttendance: number;
  overtime: number;
  deduction: number;
  net: number;
}

/** The footer's sums, exact to the fen. */
export function columnSums(slips: readonly Payslip[]): ColumnSums {
  const fen = { base: 0, fullAttendance: 0, overtime: 0, deduction: 0 };
  for (const s of slips) {
    fen.base += toFen(s.amounts.base) ?? 0;
    fen.fullAttendance += toFen(s.amounts.fullAttendance) ?? 0;
    fen.overtime += toFen(s.amounts.overtime) ?? 0;
    fen.deduction += toFen(s.amounts.deduction) ?? 0;
  }
  return {
    base: fenToYuan(fen.base),
    fullAttendance: fenToYuan(fen.fullAttendance),
    overtime: fenToYuan(fen.overtime),
    deduction: fenToYuan(fen.deduction),
    net: netTotal(slips),
  };
}

/** The status as a row shows it: an approved draft reads "已审批". */
export function statusLabel(s: Payslip): string {
  return s.status === '草稿' && s.reviewedBy ? '已审批' : s.status;
}

/** The partial-month badge of a row, or null for a whole month (or an employee no longer known). */
export function partialBadge(e: Employee | null | undefined, month: string): { days: number; tip: string } | null {
  if (!e || !isPartialMonth(e, month)) return null;
  const days = workingDaysInMonth(e, month);
  return { days, tip: `${partialBadgeReason(e, month)}，本月在职 ${days} 天，金额需手动折算` };
}

// ---- the pay dialog ------------------------------------------------------------------------------

export interface AccountChoice {
  id: string;
  label: string;
}

const COMPANY: AccountChoice = { id: 'company', label: '公司账户' };

/**
 * The accounts to pay from: the enabled ones; all of them (disabled ones marked) when none is
 * enabled; a single "公司账户" while the accounts are not loaded or there are none. The
 * preselected one is "company" when offered, else the first.
 */
export function payAccounts(accounts: readonly FinanceAccount[], loaded: boolean): { choices: AccountChoice[]; preselected: string } {
  let choices: AccountChoice[];
  const enabled = accounts.filter((a) => a.enabled);
  if (!loaded || accounts.length === 0) choices = [COMPANY];
  else if (enabled.length > 0) choices = enabled.map((a) => ({ id: a.id, label: a.name }));
  else choices = accounts.map((a) => ({ id: a.id, label: a.enabled ? a.name : `${a.name}（已停用）` }));
  return { choices, preselected: choices.some((c) => c.id === 'company') ? 'company' : choices[0].id };
}

// ---- the booked expense --------------------------------------------------------------------------

export interface PaymentTrace {
  /** The expense the paid payslips name, or null when the ledger no longer holds it. */
  record: FinanceRecord | null;
  recordId: string;
  /** The net total of the paid payslips. */
  expected: number;
  /** Booked amount minus expected (the whole expected amount, negated, when the record is gone). */
  difference: number;
  consistent: boolean;
}

/** Checks the month's paid payslips against the expense they name in the ledger. */
export function paymentTrace(slips: readonly Payslip[], records: readonly FinanceRecord[]): PaymentTrace | null {
  const paid = slips.filter((s) => s.status === PAID);
  if (paid.length === 0) return null;
  const recordId = paid.find((s) => s.financeRecordId)?.financeRecordId ?? '';
  const record = recordId ? (records.find((r) => r.id === recordId) ?? null) : null;
  const expected = netTotal(paid);
  const bookedFen = record ? (toFen(record.amount) ?? 0) : 0;
  const differenceFen = bookedFen - (toFen(expected) ?? 0);
  return { record, recordId, expected, difference: fenToYuan(differenceFen), consistent: record !== null && differenceFen === 0 };
}

// ---- who did what last ---------------------------------------------------------------------------

const ACTION: Partial<Record<PayrollPhase, { by: keyof Payslip; at: keyof Payslip; what: string }>> = {
  pending: { by: 'submittedBy', at: 'submittedAt', what: '提交审批' },
  rejected: { by: 'reviewedBy', at: 'reviewedAt', what: '驳回' },
  approved: { by: 'reviewedBy', at: 'reviewedAt', what: '审批通过' },
  paid: { by: 'paidBy', at: 'paidAt', what: '发放' },
};

/** "{who} 于 {time} {action}" for the step the month is at, from its latest time; '' when none. */
export function lastAction(slips: readonly Payslip[], phase: PayrollPhase): string {
  const action = ACTION[phase];
  if (!action) return '';
  const times = slips.map((s) => String(s[action.at] ?? '')).filter(Boolean);
  const at = latestTime(times);
  if (!at) return '';
  const who = String(slips.find((s) => s[action.at] === at)?.[action.by] ?? '');
  return `${who || '—'} 于 ${at} ${action.what}`;
}
