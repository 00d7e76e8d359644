// The home overview's figures: the period's KPIs, the unpaid hint, the to-do buttons, the last
// seven days, the staff, purchasing and electricity summaries and the open receivables and
// payables. The ledger is read once per snapshot into a date index (and once per snapshot and
// accounts for the balances); the range and the seven days come from that index. Each block is
// kept to the users who hold the right of the screen it opens, and a module that fails shows "—".

import { OFFLINE_PLACEHOLDER } from '../api/local';
import { PERM } from '../auth/permissions';
import { addDays, previousPeriod } from '../shell/dateRange';
import { amountFen, divideHalfUp, fenToYuan, formatMoney, percentHalfUp, toFen } from '../shell/money';
import type { FinanceAccount } from '../money/accounts';
import { summarizeByAccount } from '../money/queries';
import type { FinanceRecord } from '../money/record';
import { changeOf } from '../money/views/overview/overviewFigures';
import { changeBadge, signedMoney, type ChangeBadge } from '../money/views/overview/overviewText';

export const HOME_TAG = '[dashboard]';
export const OFFLINE_CAPTION = '数据服务未连接';

const money = (f: number) => formatMoney(fenToYuan(f));

// ---- the date index ------------------------------------------------------------------------------

export interface DayTotals {
  income: number;
  expense: number;
  expenseCount: number;
}

export interface DateIndex {
  /** The dates with records, in order. */
  dates: string[];
  byDate: Map<string, DayTotals>;
  /** All income and all expenses of the ledger, fen. */
  income: number;
  expense: number;
}

/** One pass over the ledger: the fen totals of each date. */
export function buildDateIndex(records: readonly FinanceRecord[]): DateIndex {
  const byDate = new Map<string, DayTotals>();
  const all = { income: 0, expense: 0 };
  for (const r of records) {
    let day = byDate.get(r.date);
    if (!day) byDate.set(r.date, (day = { income: 0, expense: 0, expenseCount: 0 }));
    const amount = amountFen(r.amount);
    day[r.kind] += amount;
    all[r.kind] += amount;
    if (r.kind === 'expense') day.expenseCount += 1;
  }
  return { dates: [...byDate.keys()].sort(), byDate, ...all };
}

/** The first index in the sorted dates not before `date`. */
function lowerBound(dates: readonly string[], date: string): number {
  let lo = 0;
  let hi = dates.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (dates[mid]! < date) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The totals of the dates from `from` to `to` inclusive. */
export function rangeTotals(index: DateIndex, from: string, to: string): DayTotals {
  const out = { income: 0, expense: 0, expenseCount: 0 };
  for (let i = lowerBound(index.dates, from); i < index.dates.length && index.dates[i]! <= to; i += 1) {
    const day = index.byDate.get(index.dates[i]!)!;
    out.income += day.income;
    out.expense += day.expense;
    out.expenseCount += day.expenseCount;
  }
  return out;
}

export interface WeekDay {
  date: string;
  /** "MM-DD". */
  label: string;
  income: number;
  expense: number;
}

/** The seven calendar days ending `today`, oldest first, with their fen totals. */
export function lastSevenDays(index: DateIndex, today: string): WeekDay[] {
  return Array.from({ length: 7 }, (_, i) => {
    const date = addDays(today, i - 6);
    const day = index.byDate.get(date);
    return { date, label: date.slice(5, 10), income: day?.income ?? 0, expense: day?.expense ?? 0 };
  });
}

const indexCache = new WeakMap<object, DateIndex>();

function measured<T>(name: string, work: () => T): T {
  const started = performance.now();
  const out = work();
  try {
    performance.measure(name, { start: started, end: performance.now() });
  } catch {
    // measurements are for benchmarks only
  }
  return out;
}

/** The date index of a finance snapshot, built once per snapshot. */
export function dateIndexOf(snapshot: { records: readonly FinanceRecord[] }): DateIndex {
  let index = indexCache.get(snapshot);
  if (!index) indexCache.set(snapshot, (index = measured('home:index', () => buildDateIndex(snapshot.records))));
  return index;
}

/**
 * The sum of every account's balance (`summarizeByAccount` over the whole ledger with the
 * accounts' openings); all income minus all expenses when that gives no account at all.
 */
export function accountBalance(records: readonly FinanceRecord[], accounts: readonly FinanceAccount[]): number {
  const openings: Record<string, number> = {};
  for (const a of accounts) openings[a.id] = a.opening;
  const entries = Object.values(summarizeByAccount(records, openings));
  if (entries.length === 0) {
    let total = 0;
    for (const r of records) total += r.kind === 'income' ? amountFen(r.amount) : -amountFen(r.amount);
    return total;
  }
  let total = 0;
  for (const e of entries) total += amountFen(e.balance);
  return total;
}

/**
 * The same sum from the date index without another pass: every account's balance is its opening
 * plus its income minus its expenses, so their sum is all openings plus all income minus all
 * expenses (and 0 with no account and no record, as the fallback gives).
 */
function balanceOf(index: DateIndex, accounts: readonly FinanceAccount[]): number {
  let total = index.income - index.expense;
  for (const a of accounts) total += toFen(typeof a.opening === 'number' ? a.opening : Number.NaN) ?? 0;
  return total;
}

// ---- the modules -----------------------------------------------------------------------------------

export interface StaffLike {
  status: string;
}

export interface PurchaseFigures {
  count: number;
  /** Total of the orders not cancelled (yuan). */
  total: number;
  /** Stocked-in orders not settled: number and total (yuan). */
  unsettled: number;
  payable: number;
}

export interface ElectricFigures {
  meters: number;
  /** kWh of the bills not cancelled. */
  totalUsage: number;
  /** Sum of the meters' prepaid balances (yuan). */
  balance: number;
  owedCount: number;
  owedAmount: number;
}

export interface ExposureFigures {
  receivable: number;
  payable: number;
  overdue: number;
  overdueAmount: number;
}

/** How each module's figures are read now; any of them may throw. */
export interface HomeModules {
  staff: () => readonly StaffLike[];
  purchase: () => PurchaseFigures;
  electric: () => ElectricFigures;
  settlement: () => ExposureFigures;
}

type ModuleName = keyof HomeModules;
const MODULE_NAMES: Record<ModuleName, string> = { staff: '员工', purchase: '进货', electric: '电费', settlement: '应收应付' };
const failing = new Set<ModuleName>();

/** A module's figures, or null when reading them throws (logged once until it works again). */
function readModule<K extends ModuleName>(modules: HomeModules, name: K): ReturnType<HomeModules[K]> | null {
  try {
    const out = modules[name]() as ReturnType<HomeModules[K]>;
    failing.delete(name);
    return out;
  } catch (error) {
    if (!failing.has(name)) {
      failing.add(name);
      console.error(`${HOME_TAG} ${MODULE_NAMES[name]}数据读取失败:`, error instanceof Error ? error.message : error);
    }
    return null;
  }
}

// ---- the model ---------------------------------------------------------------------------------------

export type Target = readonly [view: string, tab: string];

export interface Kpi {
  label: '本期收入' | '本期支出' | '本期净利' | '账户余额';
  value: string;
  badge: ChangeBadge;
  caption: string;
  /** Green or red value; null for the neutral colour. */
  tone: 'good' | 'bad' | null;
  target: Target;
}

export interface Todo {
  key: 'purchase' | 'electric' | 'receivable';
  text: string;
  tone: 'amber' | 'red' | 'green';
  target: Target;
}

export interface SummaryRow {
  label: string;
  value: string;
  tone?: 'red' | 'sky';
}

export interface Summary {
  key: 'staff' | 'purchase' | 'electric';
  title: '员工' | '进货' | '电费';
  rows: SummaryRow[];
  target: Target;
}

export interface ExposureTile {
  label: '应收账款' | '应付账款' | '逾期';
  value: string;
  caption?: string;
  tone: 'green' | 'red' | 'amber' | null;
}

export interface HomeModel {
  online: boolean;
  kpis: Kpi[];
  /** The owed amount of the unpaid hint ("¥1,234.50"), or null when there is no hint. */
  unpaid: string | null;
  todos: Todo[];
  /** Null when the user may not see it. */
  week: WeekDay[] | null;
  summaries: Summary[];
  /** Null when the user may not see it; tiles of "—" while offline or when the module fails. */
  exposure: ExposureTile[] | null;
}

export interface HomeInputs {
  snapshot: { records: readonly FinanceRecord[] };
  accounts: readonly FinanceAccount[];
  range: { from: string; to: string; label: string };
  today: string;
  online: boolean;
  can: (key: string) => boolean;
  modules: HomeModules;
}

const NO_BADGE = changeBadge(null, true);
const DASH_ROWS: SummaryRow[] = ['数据', '状态', '合计'].map((label) => ({ label, value: OFFLINE_PLACEHOLDER }));

function staffRows(list: readonly StaffLike[] | null): SummaryRow[] {
  const count = (status: string) => (list ? String(list.filter((e) => e.status === status).length) : null);
  const [active, trial, left] = [count('在职'), count('试用'), count('离职')];
  const people = (n: string | null) => (n === null ? OFFLINE_PLACEHOLDER : `${n} 人`);
  return [
    { label: '在职', value: people(active) },
    { label: '试用', value: people(trial) },
    { label: '合计', value: people(active === null ? null : String(Number(active) + Number(trial))) },
    { label: '已离职', value: people(left) },
  ];
}

function purchaseRows(p: PurchaseFigures | null): SummaryRow[] {
  return [
    { label: '单据', value: p ? `${p.count} 张` : OFFLINE_PLACEHOLDER },
    { label: '累计进货', value: p ? money(amountFen(p.total)) : OFFLINE_PLACEHOLDER },
    { label: '待结账', value: p ? money(amountFen(p.payable)) : OFFLINE_PLACEHOLDER, ...(p && p.unsettled > 0 ? { tone: 'red' as const } : {}) },
  ];
}

function electricRows(e: ElectricFigures | null): SummaryRow[] {
  const wan = e ? divideHalfUp(amountFen(e.totalUsage), 1_000_000, 2) : null;
  return [
    { label: '电表', value: e ? `${e.meters} 个` : OFFLINE_PLACEHOLDER },
    { label: '累计用电', value: wan === null ? OFFLINE_PLACEHOLDER : `${wan.toFixed(2)} 万度` },
    { label: '预付余额', value: e ? money(amountFen(e.balance)) : OFFLINE_PLACEHOLDER, tone: 'sky' },
  ];
}

export function homeModel({ snapshot, accounts, range, today, online, can, modules }: HomeInputs): HomeModel {
  const finance = can(PERM.FINANCE_VIEW);
  const index = dateIndexOf(snapshot);
  const now = rangeTotals(index, range.from, range.to);
  const prev = previousPeriod(range);
  const before = rangeTotals(index, prev.from, prev.to);
  const net = now.income - now.expense;

  const kpis: Kpi[] = [];
  const kpi = (label: Kpi['label'], value: string, caption: string, target: Target, badge = NO_BADGE, tone: Kpi['tone'] = null) =>
    kpis.push(online ? { label, value, badge, caption, tone, target } : { label, value: OFFLINE_PLACEHOLDER, badge: NO_BADGE, caption: OFFLINE_CAPTION, tone: null, target });
  if (finance) {
    kpi('本期收入', money(now.income), range.label, ['finance', 'records'], changeBadge(changeOf(now.income, before.income), true), 'good');
    kpi('本期支出', money(now.expense), `${now.expenseCount} 笔`, ['finance', 'expense'], NO_BADGE, 'bad');
    const margin = now.income > 0 ? `利润率 ${(percentHalfUp(net, now.income, 1) ?? 0).toFixed(1)}%` : '暂无收入';
    kpi('本期净利', signedMoney(net), margin, ['finance', 'overview'], NO_BADGE, net >= 0 ? 'good' : 'bad');
  }
  if (can(PERM.FINANCE_ACCOUNTS)) {
    kpi('账户余额', online ? money(balanceOf(index, accounts)) : OFFLINE_PLACEHOLDER, '期初 + 累计收入 − 累计支出', ['finance', 'accounts']);
  }

  // Modules are read only for the blocks the user may see, and not at all while offline.
  const seesPurchase = can(PERM.PURCHASE_VIEW);
  const seesElectric = can(PERM.ELECTRIC_VIEW);
  const staff = online && can(PERM.STAFF_VIEW) ? readModule(modules, 'staff') : null;
  const purchase = online && (seesPurchase || finance) ? readModule(modules, 'purchase') : null;
  const electric = online && (seesElectric || finance) ? readModule(modules, 'electric') : null;
  const exposure = online && finance ? readModule(modules, 'settlement') : null;

  const todos: Todo[] = [];
  if (seesPurchase && purchase && purchase.unsettled > 0) {
    todos.push({ key: 'purchase', text: `进货待结账 ${money(amountFen(purchase.payable))}`, tone: 'amber', target: ['purchase', 'list'] });
  }
  if (seesElectric && electric && electric.owedCount > 0) {
    todos.push({ key: 'electric', text: `电费欠费 ${money(amountFen(electric.owedAmount))}`, tone: 'red', target: ['electric', 'bills'] });
  }
  if (finance && exposure && amountFen(exposure.receivable) > 0) {
    todos.push({ key: 'receivable', text: `应收账款 ${money(amountFen(exposure.receivable))}`, tone: 'green', target: ['finance', 'settlement'] });
  }

  const owed = (purchase ? amountFen(purchase.payable) : 0) + (electric ? amountFen(electric.owedAmount) : 0);
  const unpaid = online && finance && now.income === 0 && now.expense === 0 && owed > 0 ? money(owed) : null;

  const summaries: Summary[] = [];
  if (can(PERM.STAFF_VIEW)) summaries.push({ key: 'staff', title: '员工', rows: online ? staffRows(staff) : DASH_ROWS, target: ['staff', 'profile'] });
  if (seesPurchase) summaries.push({ key: 'purchase', title: '进货', rows: online ? purchaseRows(purchase) : DASH_ROWS, target: ['purchase', 'list'] });
  if (seesElectric) summaries.push({ key: 'electric', title: '电费', rows: online ? electricRows(electric) : DASH_ROWS, target: ['electric', 'bills'] });

  let tiles: ExposureTile[] | null = null;
  if (finance) {
    const x = exposure;
    tiles = [
      { label: '应收账款', value: x ? money(amountFen(x.receivable)) : OFFLINE_PLACEHOLDER, tone: 'green' },
      { label: '应付账款', value: x ? money(amountFen(x.payable)) : OFFLINE_PLACEHOLDER, tone: 'red' },
      { label: '逾期', value: x ? money(amountFen(x.overdueAmount)) : OFFLINE_PLACEHOLDER, caption: x ? `${x.overdue} 笔` : undefined, tone: x && x.overdue > 0 ? 'amber' : null },
    ];
  }

  return { online, kpis, unpaid, todos, week: finance ? lastSevenDays(index, today) : null, summaries, exposure: tiles };
}
