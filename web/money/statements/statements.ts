// The three statements of the reports tab over the finance snapshot: the income statement and the
// cash flow of a range, the short balance sheet, and the all-months lists. Cash basis: only
// finance records count (equity movements never do). One pass over the ledger per snapshot and
// range gathers the per-account and per-month groups and the openings before the range; money is
// added in integer fen and handed out as yuan.

import { amountFen, fenToYuan, percentHalfUp, toFen } from '../../shell/money';
import { DEFAULT_ACCOUNT, type FinanceAccount } from '../accounts';
import { CATEGORY_META } from '../categories';
import { DEFAULT_ACCOUNT_ID, type FinanceRecord } from '../record';

export const ORPHAN_ACCOUNT = '__orphan__';
export const ORPHAN_NAME = '未指定账户';
export const UNCLASSIFIED = '未分类';

const CATEGORY_NAMES = new Set(CATEGORY_META.map((c) => c.name));

/** The six categories by name; anything else (or none) is unclassified. */
export const isKnownCategory = (category: string | undefined): category is string => !!category && CATEGORY_NAMES.has(category);

// ---- the pass -------------------------------------------------------------------------------------

interface AccountFen {
  inflow: number;
  outflow: number;
  count: number;
  /** Net flow of the records dated before the range. */
  before: number;
}

interface MonthFen {
  income: number;
  expense: number;
}

/** What one pass over the ledger gathers for a range, in fen. */
export interface LedgerGroups {
  from: string;
  to: string;
  /** Income item → total. */
  income: Map<string, number>;
  /** Category of the six → item → total. */
  expense: Map<string, Map<string, number>>;
  unclassified: number;
  /** Account id (a record without one counts for "company") → flows. */
  accounts: Map<string, AccountFen>;
}

const MONTH = /^\d{4}-(0[1-9]|1[0-2])$/;

function add<K>(map: Map<K, number>, key: K, fen: number): void {
  map.set(key, (map.get(key) ?? 0) + fen);
}

/** Groups the ledger for a range; also fills `months` (all records, whatever the range) when given. */
export function groupLedger(records: readonly FinanceRecord[], from: string, to: string, months?: Map<string, MonthFen>): LedgerGroups {
  const groups: LedgerGroups = { from, to, income: new Map(), expense: new Map(), unclassified: 0, accounts: new Map() };
  for (const r of records) {
    const fen = amountFen(r.amount);
    const income = r.kind === 'income';
    if (months) {
      const month = r.date.slice(0, 7);
      if (MONTH.test(month)) {
        let m = months.get(month);
        if (!m) months.set(month, (m = { income: 0, expense: 0 }));
        m[r.kind] += fen;
      }
    }
    if (r.date > to) continue;
    const id = r.account || DEFAULT_ACCOUNT_ID;
    let account = groups.accounts.get(id);
    if (!account) groups.accounts.set(id, (account = { inflow: 0, outflow: 0, count: 0, before: 0 }));
    if (r.date < from) {
      account.before += income ? fen : -fen;
      continue;
    }
    account.count += 1;
    if (income) {
      account.inflow += fen;
      add(groups.income, r.item, fen);
    } else {
      account.outflow += fen;
      if (isKnownCategory(r.category)) {
        let items = groups.expense.get(r.category);
        if (!items) groups.expense.set(r.category, (items = new Map()));
        add(items, r.item, fen);
      } else groups.unclassified += fen;
    }
  }
  return groups;
}

// ---- income statement -------------------------------------------------------------------------------

export type StatementRowKind = 'income' | 'category' | 'item' | 'unclassified';

export interface StatementRow {
  kind: StatementRowKind;
  label: string;
  amount: number;
  /** Share of the total income, percent with one decimal (half up); 0 without income. */
  ratio: number;
  depth: 0 | 1;
  /** The category of a category or item row. */
  category?: string;
}

export interface IncomeStatement {
  from: string;
  to: string;
  incomeRows: StatementRow[];
  expenseRows: StatementRow[];
  totalIncome: number;
  totalExpense: number;
  netProfit: number;
  /** netProfit ÷ totalIncome × 100, one decimal; 0 without income. */
  margin: number;
}

const largestFirst = <T extends { fen: number }>(list: T[]) => list.sort((a, b) => b.fen - a.fen);
const totalOf = (map: ReadonlyMap<unknown, number>) => [...map.values()].reduce((s, v) => s + v, 0);

export function incomeStatement(groups: LedgerGroups): IncomeStatement {
  const totalIncome = totalOf(groups.income);
  const ratio = (fen: number) => (totalIncome > 0 ? (percentHalfUp(fen, totalIncome, 1) ?? 0) : 0);
  const row = (kind: StatementRowKind, label: string, fen: number, depth: 0 | 1, category?: string): StatementRow => ({
    kind,
    label,
    amount: fenToYuan(fen),
    ratio: ratio(fen),
    depth,
    ...(category === undefined ? {} : { category }),
  });

  const incomeRows = largestFirst([...groups.income].map(([label, fen]) => ({ label, fen }))).map((i) => row('income', i.label, i.fen, 0));

  const categories = CATEGORY_META.map((c) => {
    const items = groups.expense.get(c.name) ?? new Map<string, number>();
    return { name: c.name, items, fen: totalOf(items) };
  }).filter((c) => c.fen > 0);
  const expenseRows: StatementRow[] = [];
  let totalExpense = groups.unclassified;
  for (const c of largestFirst(categories)) {
    totalExpense += c.fen;
    expenseRows.push(row('category', c.name, c.fen, 0, c.name));
    for (const i of largestFirst([...c.items].map(([label, fen]) => ({ label, fen })))) expenseRows.push(row('item', i.label, i.fen, 1, c.name));
  }
  if (groups.unclassified !== 0) expenseRows.push(row('unclassified', UNCLASSIFIED, groups.unclassified, 0));

  const net = totalIncome - totalExpense;
  return {
    from: groups.from,
    to: groups.to,
    incomeRows,
    expenseRows,
    totalIncome: fenToYuan(totalIncome),
    totalExpense: fenToYuan(totalExpense),
    netProfit: fenToYuan(net),
    margin: ratio(net),
  };
}

// ---- cash flow ----------------------------------------------------------------------------------------

export interface CashFlowRow {
  account: string;
  accountName: string;
  opening: number;
  inflow: number;
  outflow: number;
  net: number;
  closing: number;
  txnCount: number;
}

export interface CashFlowMonth {
  /** "YYYY-MM". */
  month: string;
  /** "{Y} 年 {M} 月". */
  label: string;
  inflow: number;
  outflow: number;
  net: number;
}

export interface CashFlowStatement {
  from: string;
  to: string;
  rows: CashFlowRow[];
  totalInflow: number;
  totalOutflow: number;
  totalNet: number;
  /** Every month of the ledger, whatever the range, in month order. */
  monthly: CashFlowMonth[];
}

/** The accounts the cash flow knows: the store's, with "公司账户" first when the store lacks "company". */
export function knownAccounts(accounts: readonly FinanceAccount[]): readonly FinanceAccount[] {
  return accounts.some((a) => a.id === DEFAULT_ACCOUNT_ID) ? accounts : [DEFAULT_ACCOUNT, ...accounts];
}

export function cashFlowStatement(groups: LedgerGroups, accounts: readonly FinanceAccount[], monthly: CashFlowMonth[]): CashFlowStatement {
  const rows: CashFlowRow[] = [];
  let totalInflow = 0;
  let totalOutflow = 0;
  const push = (account: string, accountName: string, openingFen: number, flows: AccountFen | undefined) => {
    const inflow = flows?.inflow ?? 0;
    const outflow = flows?.outflow ?? 0;
    totalInflow += inflow;
    totalOutflow += outflow;
    rows.push({
      account,
      accountName,
      opening: fenToYuan(openingFen),
      inflow: fenToYuan(inflow),
      outflow: fenToYuan(outflow),
      net: fenToYuan(inflow - outflow),
      closing: fenToYuan(openingFen + inflow - outflow),
      txnCount: flows?.count ?? 0,
    });
  };
  const known = knownAccounts(accounts);
  const ids = new Set(known.map((a) => a.id));
  for (const a of known) {
    const flows = groups.accounts.get(a.id);
    push(a.id, a.name, (toFen(a.opening) ?? 0) + (flows?.before ?? 0), flows);
  }
  const orphan: AccountFen = { inflow: 0, outflow: 0, count: 0, before: 0 };
  for (const [id, flows] of groups.accounts) {
    if (ids.has(id) || flows.count === 0) continue;
    orphan.inflow += flows.inflow;
    orphan.outflow += flows.outflow;
    orphan.count += flows.count;
  }
  if (orphan.count > 0) push(ORPHAN_ACCOUNT, ORPHAN_NAME, 0, orphan);
  return {
    from: groups.from,
    to: groups.to,
    rows,
    totalInflow: fenToYuan(totalInflow),
    totalOutflow: fenToYuan(totalOutflow),
    totalNet: fenToYuan(totalInflow - totalOutflow),
    monthly,
  };
}

export function monthlyList(months: ReadonlyMap<string, MonthFen>): CashFlowMonth[] {
  return [...months.keys()].sort().map((month) => {
    const m = months.get(month)!;
    return {
      month,
      label: `${month.slice(0, 4)} 年 ${Number(month.slice(5, 7))} 月`,
      inflow: fenToYuan(m.income),
      outflow: fenToYuan(m.expense),
      net: fenToYuan(m.income - m.expense),
    };
  });
}

// ---- balance sheet ---------------------------------------------------------------------------------------

export interface BalanceLine {
  account: string;
  name: string;
  balance: number;
  /** False for the unassigned row: it is listed but not counted in cash. */
  counted: boolean;
}

export interface BalanceSheet {
  cash: number;
  receivable: number;
  payable: number;
  /** cash + receivable. */
  totalAssets: number;
  netAssets: number;
  accounts: BalanceLine[];
}

/** Cash from the cash flow's closings (the unassigned row left out); receivable and payable as they stand now. */
export function balanceSheet(cashFlow: CashFlowStatement, exposure: { receivable: number; payable: number }): BalanceSheet {
  let cash = 0;
  const accounts = cashFlow.rows.map((r) => {
    const counted = r.account !== ORPHAN_ACCOUNT;
    if (counted) cash += toFen(r.closing) ?? 0;
    return { account: r.account, name: r.accountName, balance: r.closing, counted };
  });
  const receivable = toFen(exposure.receivable) ?? 0;
  const payable = toFen(exposure.payable) ?? 0;
  return {
    cash: fenToYuan(cash),
    receivable: fenToYuan(receivable),
    payable: fenToYuan(payable),
    totalAssets: fenToYuan(cash + receivable),
    netAssets: fenToYuan(cash + receivable - payable),
    accounts,
  };
}

// ---- memoised per snapshot, accounts and range --------------------------------------------------------------

export interface Statements {
  income: IncomeStatement;
  cashFlow: CashFlowStatement;
}

const monthsOf = new WeakMap<object, CashFlowMonth[]>();
const groupsOf = new WeakMap<object, LedgerGroups>();
const statementsOfGroups = new WeakMap<LedgerGroups, { accounts: readonly FinanceAccount[]; statements: Statements }>();

function measure(name: string, start: number): void {
  try {
    performance.measure(name, { start, end: performance.now() });
  } catch {
    // measurements are for benchmarks only
  }
}

/**
 * The income statement and cash flow for a finance snapshot (any object holding `records`,
 * compared by identity), the accounts list and a range. The ledger is walked once per snapshot
 * and range (the all-months list comes with the first walk of a snapshot); a new accounts list
 * only re-assembles the rows.
 */
export function statementsOf(snapshot: { records: readonly FinanceRecord[] }, accounts: readonly FinanceAccount[], from: string, to: string): Statements {
  let groups = groupsOf.get(snapshot);
  if (!groups || groups.from !== from || groups.to !== to) {
    const started = performance.now();
    const months = monthsOf.has(snapshot) ? undefined : new Map<string, MonthFen>();
    groups = groupLedger(snapshot.records, from, to, months);
    groupsOf.set(snapshot, groups);
    if (months) monthsOf.set(snapshot, monthlyList(months));
    measure('reports:ledger-pass', started);
  }
  const cached = statementsOfGroups.get(groups);
  if (cached && cached.accounts === accounts) return cached.statements;
  const statements = { income: incomeStatement(groups), cashFlow: cashFlowStatement(groups, accounts, monthsOf.get(snapshot)!) };
  statementsOfGroups.set(groups, { accounts, statements });
  return statements;
}
