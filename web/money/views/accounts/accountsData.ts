// The accounts tab's figures: every account's all-time balance and record count, the range's
// flows on it, and the totals over the listed accounts. Sums in integer fen.

import type { FinanceAccount } from '../../accounts';
import { summarizeByAccount, type AccountSummary } from '../../queries';
import { DEFAULT_ACCOUNT_ID, type FinanceRecord } from '../../record';
import { amountFen, fenToYuan, roundYuan } from '../../../shell/money';

/** All-time figures per account over the whole ledger, the accounts' openings included. */
export function summarizeAccounts(records: readonly FinanceRecord[], accounts: readonly FinanceAccount[]): Record<string, AccountSummary> {
  return summarizeByAccount(records, Object.fromEntries(accounts.map((a) => [a.id, a.opening])));
}

export interface RangeFlow {
  income: number;
  expense: number;
  /** The range's records on the account, in ledger order (the flow list sorts them when shown). */
  records: FinanceRecord[];
}

/** Account id → the range's income, expense and records (`from` ≤ date ≤ `to`). */
export function rangeFlowsByAccount(records: readonly FinanceRecord[], from: string, to: string): Map<string, RangeFlow> {
  const fens = new Map<string, { income: number; expense: number; records: FinanceRecord[] }>();
  for (const r of records) {
    if (r.date < from || r.date > to) continue;
    const id = r.account || DEFAULT_ACCOUNT_ID;
    let entry = fens.get(id);
    if (!entry) fens.set(id, (entry = { income: 0, expense: 0, records: [] }));
    entry[r.kind] += amountFen(r.amount);
    entry.records.push(r);
  }
  const out = new Map<string, RangeFlow>();
  for (const [id, e] of fens) out.set(id, { income: fenToYuan(e.income), expense: fenToYuan(e.expense), records: e.records });
  return out;
}

export interface AccountRowData {
  account: FinanceAccount;
  summary: AccountSummary;
  flow: RangeFlow;
}

export interface AccountsOverview {
  rows: AccountRowData[];
  /** Sum of the listed accounts' balances. */
  totalBalance: number;
  /** The range's income and expense over the listed accounts. */
  rangeIncome: number;
  rangeExpense: number;
}

const NO_FLOW: RangeFlow = { income: 0, expense: 0, records: [] };

/** One row per account, in store order, with the totals over them (disabled accounts included). */
export function accountsOverview(
  accounts: readonly FinanceAccount[],
  summaries: Readonly<Record<string, AccountSummary>>,
  flows: ReadonlyMap<string, RangeFlow>,
): AccountsOverview {
  let balance = 0;
  let income = 0;
  let expense = 0;
  const rows = accounts.map((account) => {
    const summary = summaries[account.id] ?? { opening: account.opening, income: 0, expense: 0, count: 0, balance: account.opening };
    const flow = flows.get(account.id) ?? NO_FLOW;
    balance += amountFen(summary.balance);
    income += amountFen(flow.income);
    expense += amountFen(flow.expense);
    return { account, summary, flow };
  });
  return { rows, totalBalance: fenToYuan(balance), rangeIncome: fenToYuan(income), rangeExpense: fenToYuan(expense) };
}

/** income − expense, exact to the fen. */
export function netOf(income: number, expense: number): number {
  return fenToYuan(amountFen(income) - amountFen(expense));
}

export type AccountIconKey = 'company' | 'cash' | 'wechat' | 'alipay' | 'bank' | 'hotel' | 'reserve' | 'other';

const ICON_BY_ID: ReadonlySet<string> = new Set(['company', 'cash', 'wechat', 'alipay', 'bank', 'hotel']);
const ICON_BY_KIND: ReadonlyArray<[string, AccountIconKey]> = [
  ['银行', 'bank'],
  ['对公', 'company'],
  ['微信', 'wechat'],
  ['支付宝', 'alipay'],
  ['现金', 'cash'],
  ['备用', 'reserve'],
];

/** The account's icon: by its id when it is one of the well-known ones, else by its kind. */
export function accountIconKey(account: Pick<FinanceAccount, 'id' | 'kind'>): AccountIconKey {
  if (ICON_BY_ID.has(account.id)) return account.id as AccountIconKey;
  return ICON_BY_KIND.find(([word]) => account.kind.includes(word))?.[1] ?? 'other';
}

// ---- the account form ---------------------------------------------------------------------------

/** The opening balance typed in the form, rounded half up to the fen; null when it is not a number. */
export function openingOf(text: string): number | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? roundYuan(value) : null;
}

/** Why the form cannot be saved, or "" when it can. */
export function accountFormError(name: string, opening: string): string {
  if (!name.trim()) return '请填写账户名称';
  if (openingOf(opening) === null) return '期初余额必须是数字';
  return '';
}
