// The records behind one figure of the statements: an income item, an expense category or item,
// the unclassified expenses, or an account's flow in the cash flow. Their total (signed by kind
// for an account) is the figure.

import { amountFen } from '../../shell/money';
import type { FinanceAccount } from '../accounts';
import { DEFAULT_ACCOUNT_ID, type FinanceRecord } from '../record';
import { isKnownCategory, knownAccounts, ORPHAN_ACCOUNT, type CashFlowRow, type StatementRow } from './statements';

export type TraceTarget =
  | { kind: 'income'; item: string }
  | { kind: 'category'; category: string }
  | { kind: 'item'; category: string; item: string }
  | { kind: 'unclassified' }
  | { kind: 'account'; account: string };

export const traceOfRow = (row: StatementRow): TraceTarget =>
  row.kind === 'income'
    ? { kind: 'income', item: row.label }
    : row.kind === 'category'
      ? { kind: 'category', category: row.label }
      : row.kind === 'item'
        ? { kind: 'item', category: row.category ?? '', item: row.label }
        : { kind: 'unclassified' };

export const traceOfAccount = (row: CashFlowRow): TraceTarget => ({ kind: 'account', account: row.account });

/** Whether the target counts flows both ways (an account), so that expenses are subtracted. */
export const isSigned = (target: TraceTarget) => target.kind === 'account';

/** The range's records behind the figure, in ledger order. */
export function recordsBehind(records: readonly FinanceRecord[], from: string, to: string, target: TraceTarget, accounts: readonly FinanceAccount[]): FinanceRecord[] {
  let match: (r: FinanceRecord) => boolean;
  switch (target.kind) {
    case 'income':
      match = (r) => r.kind === 'income' && r.item === target.item;
      break;
    case 'category':
      match = (r) => r.kind === 'expense' && r.category === target.category;
      break;
    case 'item':
      match = (r) => r.kind === 'expense' && r.category === target.category && r.item === target.item;
      break;
    case 'unclassified':
      match = (r) => r.kind === 'expense' && !isKnownCategory(r.category);
      break;
    case 'account': {
      const known = new Set(knownAccounts(accounts).map((a) => a.id));
      const accountOf = (r: FinanceRecord) => r.account || DEFAULT_ACCOUNT_ID;
      match = target.account === ORPHAN_ACCOUNT ? (r) => !known.has(accountOf(r)) : (r) => accountOf(r) === target.account;
      break;
    }
  }
  return records.filter((r) => r.date >= from && r.date <= to && match(r));
}

/** The total of the records in fen: plain, or income minus expense for an account. */
export function traceTotalFen(records: readonly FinanceRecord[], target: TraceTarget): number {
  const signed = isSigned(target);
  let total = 0;
  for (const r of records) total += signed && r.kind === 'expense' ? -amountFen(r.amount) : amountFen(r.amount);
  return total;
}
