// Receivables and payables without store state or React: the receivable record and its wire
// form, the older overrides shape, terms, due dates and overdue days, the combined list with its
// order, the figures of the cards and the partner summary, the table's filter and the form's
// checks. Money is added in integer fen.

import { parseDateText, todayText } from '../../shell/dateRange';
import { fenToYuan, toFen } from '../../shell/money';
import { isRow, pick, toBool, toDate10, toNumber, toText, type Row } from '../../stores/normalize';

export const RECEIVABLE = '应收';
export const PAYABLE = '应付';
export type SettlementKind = typeof RECEIVABLE | typeof PAYABLE;

export const SOURCE_PURCHASE = '进货管理';
export const SOURCE_PAYROLL = '工资表';
export const SOURCE_PLATFORM = '平台结算';
export const SOURCE_MEMBER = '会员挂账';
/** The sources of `bySource`, in display order. */
export const SOURCES = [SOURCE_PURCHASE, SOURCE_PAYROLL, SOURCE_PLATFORM, SOURCE_MEMBER] as const;
/** The sources a receivable may have. */
export const RECEIVABLE_SOURCES = [SOURCE_PLATFORM, SOURCE_MEMBER] as const;

/** The terms offered for receivables, in order, and the default. */
export const RECEIVABLE_TERMS = ['现结', '月结15天', '月结30天', 'T+7', 'T+30'] as const;
export const DEFAULT_TERMS = '月结30天';
export const DEFAULT_INCOME_ITEM = '网费收入';
/** Income categories of the form when the store configuration has none. */
export const FALLBACK_INCOME_ITEMS = ['网费收入', '商品零售', '酒店房费'] as const;

export const SETTLEMENT_MSG = {
  notFound: '应收单据不存在',
  editReceived: '该笔已收款，请先「撤销收款」再编辑',
  deleteReceived: '该笔已收款，不能直接删除。请先「撤销收款」删除对应财务记录，再删除单据',
  alreadyReceived: '该笔款项已收',
  notReceived: '该笔款项尚未收款',
  deleteFailed: '删除失败',
  saveFailed: '保存失败',
  receiveFailed: '收款失败',
  undoFailed: '撤销失败',
  noPartner: '请填写往来单位',
  noBill: '请填写单据号',
  badAmount: '金额必须是大于 0 的数字',
} as const;

// ---- the receivable ------------------------------------------------------------------------------

export interface Receivable {
  /** "ar_" + creation time in base 36. */
  id: string;
  partner: string;
  bill: string;
  /** Yuan, at most two decimals. */
  amount: number;
  /** "YYYY-MM-DD". */
  date: string;
  terms: string;
  source: string;
  incomeItem: string;
  settled: boolean;
  settledAt?: string;
  financeRecordId?: string;
}

export type ReceivableFields = Pick<Receivable, 'partner' | 'bill' | 'amount' | 'date' | 'terms' | 'source' | 'incomeItem'>;
export const EDITABLE_FIELDS = ['partner', 'bill', 'amount', 'date', 'terms', 'source', 'incomeItem'] as const;

/**
 * The receivable in its one field order, optional fields only when set: what is queued, sent and
 * read back compares equal as JSON text when nothing changed.
 */
export function receivableOf(r: Omit<Receivable, 'settledAt' | 'financeRecordId'> & { settledAt?: string | null; financeRecordId?: string | null }): Receivable {
  const out: Receivable = {
    id: r.id,
    partner: r.partner,
    bill: r.bill,
    amount: r.amount,
    date: r.date,
    terms: r.terms,
    source: r.source,
    incomeItem: r.incomeItem,
    settled: r.settled,
  };
  if (r.settledAt) out.settledAt = r.settledAt;
  if (r.financeRecordId) out.financeRecordId = r.financeRecordId;
  return out;
}

/** One row of "/receivables", with the read defaults; null without an id. */
export function normalizeReceivable(row: unknown): Receivable | null {
  if (!isRow(row)) return null;
  const id = toText(pick(row, 'id'));
  if (!id) return null;
  return receivableOf({
    id,
    partner: toText(pick(row, 'partner')),
    bill: toText(pick(row, 'bill')),
    amount: toNumber(pick(row, 'amount'), 0),
    date: toDate10(pick(row, 'date')),
    terms: toText(pick(row, 'terms')),
    source: toText(pick(row, 'source')) || SOURCE_PLATFORM,
    incomeItem: toText(pick(row, 'incomeItem', 'income_item')) || DEFAULT_INCOME_ITEM,
    settled: toBool(pick(row, 'settled'), false),
    settledAt: toText(pick(row, 'settledAt', 'settled_at')),
    financeRecordId: toText(pick(row, 'financeRecordId', 'finance_record_id')),
  });
}

/**
 * The older overrides shape kept receipts in `settled` and had no `added`: it reads as an empty
 * `added` with its `deleted` list.
 */
export function migrateReceivableOverrides(raw: Row): Row {
  if (!('settled' in raw) || 'added' in raw) return raw;
  const o: Row = { ...raw, added: [] };
  delete o.settled;
  return o;
}

/** A typed amount kept to two decimals (half up); null when it is not a number above 0 after that. */
export function amountOfText(text: string | number): number | null {
  const raw = typeof text === 'number' ? text : text.trim().replace(/[,，\s]/g, '');
  if (raw === '') return null;
  const fen = toFen(raw);
  if (fen === null || fen <= 0) return null;
  return fenToYuan(fen);
}

export interface ReceivableForm {
  partner: string;
  bill: string;
  amount: string | number;
  date: string;
  terms: string;
  source: string;
  incomeItem: string;
}

/** The form's checks, in order; the fields to save when they pass (trimmed, amount in yuan). */
export function checkReceivableForm(form: ReceivableForm): { ok: true; fields: ReceivableFields } | { ok: false; error: string } {
  const partner = form.partner.trim();
  const bill = form.bill.trim();
  if (!partner) return { ok: false, error: SETTLEMENT_MSG.noPartner };
  if (!bill) return { ok: false, error: SETTLEMENT_MSG.noBill };
  const amount = amountOfText(form.amount);
  if (amount === null) return { ok: false, error: SETTLEMENT_MSG.badAmount };
  return {
    ok: true,
    fields: {
      partner,
      bill,
      amount,
      date: form.date,
      terms: form.terms || DEFAULT_TERMS,
      source: form.source || SOURCE_PLATFORM,
      incomeItem: form.incomeItem || DEFAULT_INCOME_ITEM,
    },
  };
}

// ---- terms, due date, overdue --------------------------------------------------------------------

/**
 * Days of credit a terms text gives: the number before "天" ("月结15天", "45 天"), else the number
 * after "T+" ("T+7"), else 0 for "现结" and "货到付款", else 30 ("单据约定", "当月结清").
 */
export function termDays(terms: string): number {
  const text = terms ?? '';
  const days = /(\d+)\s*天/.exec(text);
  if (days) return Number(days[1]);
  const t = /T\+\s*(\d+)/i.exec(text);
  if (t) return Number(t[1]);
  if (text.includes('现结') || text.includes('货到付款')) return 0;
  return 30;
}

const DAY_MS = 86_400_000;

/** The UTC day number of a date text, or null when it is not a real date. */
function dayNumber(text: string): number | null {
  const d = parseDateText(text);
  return d ? Date.UTC(d.year, d.month - 1, d.day) / DAY_MS : null;
}

function dateOfDay(n: number): string {
  return new Date(n * DAY_MS).toISOString().slice(0, 10);
}

/** date + term days in calendar days; "" when the date cannot be read. */
export function dueDate(date: string, terms: string): string {
  const n = dayNumber(date);
  return n === null ? '' : dateOfDay(n + termDays(terms));
}

/** Whole days from the due date to today; 0 on and before the due date or without a readable date. */
export function overdueDays(date: string, terms: string, today: string = todayText()): number {
  const n = dayNumber(date);
  const t = dayNumber(today);
  if (n === null || t === null) return 0;
  return Math.max(0, t - (n + termDays(terms)));
}

// ---- the combined list ---------------------------------------------------------------------------

export interface SettlementItem {
  /** The receivable's id; "po:{order id}" or "pr:{payslip id}" for payables. */
  id: string;
  kind: SettlementKind;
  partner: string;
  bill: string;
  amount: number;
  date: string;
  terms: string;
  source: string;
  /** Receivables only. */
  incomeItem?: string;
  /** The receivable's flag; always false for payables. */
  settled: boolean;
  /** Payables only: where they are handled. */
  action?: { view: string; tab: string };
  /** "" when the date cannot be read. */
  due: string;
  overdue: boolean;
  overdueDays: number;
}

/** The parts of a purchase order a payable needs. */
export interface PurchaseLike {
  id: string;
  code: string;
  date: string;
  supplierId: string;
  total: number;
  status: string;
}

/** The parts of a payslip a payable needs. */
export interface PayslipLike {
  id: string;
  month: string;
  name: string;
  net: number;
  status: string;
  reviewedBy: string;
}

type Row0 = Omit<SettlementItem, 'due' | 'overdue' | 'overdueDays'>;

function withDue(row: Row0, today: number | null): SettlementItem {
  const n = dayNumber(row.date);
  if (n === null || today === null) return { ...row, due: '', overdue: false, overdueDays: 0 };
  const due = n + termDays(row.terms);
  const days = Math.max(0, today - due);
  return { ...row, due: dateOfDay(due), overdue: days > 0, overdueDays: days };
}

export function purchasePayable(order: PurchaseLike, supplier: string, today: number | null): SettlementItem {
  return withDue(
    {
      id: `po:${order.id}`,
      kind: PAYABLE,
      partner: supplier,
      bill: order.code,
      amount: order.total,
      date: order.date,
      terms: '单据约定',
      source: SOURCE_PURCHASE,
      settled: false,
      action: { view: 'purchase', tab: 'list' },
    },
    today,
  );
}

export function payrollPayable(slip: PayslipLike, today: number | null): SettlementItem {
  return withDue(
    {
      id: `pr:${slip.id}`,
      kind: PAYABLE,
      partner: slip.name,
      bill: `${slip.month} 工资`,
      amount: slip.net,
      date: `${slip.month}-25`,
      terms: '当月结清',
      source: SOURCE_PAYROLL,
      settled: false,
      action: { view: 'staff', tab: 'payroll' },
    },
    today,
  );
}

export function receivableItem(r: Receivable, today: number | null): SettlementItem {
  return withDue(
    {
      id: r.id,
      kind: RECEIVABLE,
      partner: r.partner,
      bill: r.bill,
      amount: r.amount,
      date: r.date,
      terms: r.terms,
      source: r.source,
      incomeItem: r.incomeItem,
      settled: r.settled,
    },
    today,
  );
}

export interface SettlementInputs {
  /** Every purchase order with whether it is settled. */
  purchases: readonly PurchaseLike[];
  isSettled: (order: PurchaseLike) => boolean;
  supplierName: (id: string) => string;
  /** Every payslip of every month. */
  payslips: readonly PayslipLike[];
  receivables: readonly Receivable[];
  today: string;
}

/**
 * Purchase payables (stocked in, not settled), payroll payables (approved drafts), then the
 * receivables; overdue items first, then by date, newest first (equal dates keep that order).
 */
export function buildSettlements(input: SettlementInputs): SettlementItem[] {
  const today = dayNumber(input.today);
  const rows: SettlementItem[] = [];
  for (const order of input.purchases) {
    if (order.status === '已入库' && !input.isSettled(order)) rows.push(purchasePayable(order, input.supplierName(order.supplierId), today));
  }
  for (const slip of input.payslips) {
    if (slip.status === '草稿' && slip.reviewedBy !== '') rows.push(payrollPayable(slip, today));
  }
  for (const r of input.receivables) rows.push(receivableItem(r, today));
  return sortSettlements(rows);
}

/** Overdue first, then by date, newest first; stable otherwise. A date that cannot be read sorts last. */
export function sortSettlements(rows: SettlementItem[]): SettlementItem[] {
  const keyed = rows.map((row, i) => ({ row, i, day: dayNumber(row.date) ?? Number.NEGATIVE_INFINITY }));
  keyed.sort((a, b) => Number(b.row.overdue) - Number(a.row.overdue) || (b.day > a.day ? 1 : b.day < a.day ? -1 : 0) || a.i - b.i);
  return keyed.map((k) => k.row);
}

// ---- figures -------------------------------------------------------------------------------------

export interface SourceTotal {
  source: string;
  amount: number;
  count: number;
}

export interface SettlementStats {
  /** Unsettled receivables. */
  receivable: number;
  receivableCount: number;
  /** Settled (received) items. */
  received: number;
  receivedCount: number;
  payable: number;
  payableCount: number;
  /** receivable − payable. */
  net: number;
  /** Number of unsettled overdue items. */
  overdue: number;
  overdueAmount: number;
  /** Unsettled items per source, in the order of SOURCES, sources without items left out. */
  bySource: SourceTotal[];
}

const fenOf = (amount: number) => toFen(amount) ?? 0;

export function statsOf(list: readonly SettlementItem[]): SettlementStats {
  let receivable = 0;
  let receivableCount = 0;
  let received = 0;
  let receivedCount = 0;
  let payable = 0;
  let payableCount = 0;
  let overdue = 0;
  let overdueAmount = 0;
  const bySource = new Map<string, { fen: number; count: number }>();
  for (const item of list) {
    const fen = fenOf(item.amount);
    if (item.settled) {
      received += fen;
      receivedCount += 1;
      continue;
    }
    if (item.kind === RECEIVABLE) {
      receivable += fen;
      receivableCount += 1;
    } else {
      payable += fen;
      payableCount += 1;
    }
    if (item.overdue) {
      overdue += 1;
      overdueAmount += fen;
    }
    const s = bySource.get(item.source);
    if (s) {
      s.fen += fen;
      s.count += 1;
    } else bySource.set(item.source, { fen, count: 1 });
  }
  return {
    receivable: fenToYuan(receivable),
    receivableCount,
    received: fenToYuan(received),
    receivedCount,
    payable: fenToYuan(payable),
    payableCount,
    net: fenToYuan(receivable - payable),
    overdue,
    overdueAmount: fenToYuan(overdueAmount),
    bySource: SOURCES.flatMap((source) => {
      const s = bySource.get(source);
      return s ? [{ source, amount: fenToYuan(s.fen), count: s.count }] : [];
    }),
  };
}

export interface PartnerTotal {
  partner: string;
  kind: SettlementKind;
  amount: number;
  count: number;
}

/** One entry per kind and partner, largest amount first (equal amounts in order of appearance). */
export function partnersOf(list: readonly SettlementItem[]): PartnerTotal[] {
  const groups = new Map<string, { partner: string; kind: SettlementKind; fen: number; count: number; at: number }>();
  for (const item of list) {
    const key = `${item.kind}\u0000${item.partner}`;
    const g = groups.get(key);
    if (g) {
      g.fen += fenOf(item.amount);
      g.count += 1;
    } else groups.set(key, { partner: item.partner, kind: item.kind, fen: fenOf(item.amount), count: 1, at: groups.size });
  }
  return [...groups.values()]
    .sort((a, b) => b.fen - a.fen || a.at - b.at)
    .map((g) => ({ partner: g.partner, kind: g.kind, amount: fenToYuan(g.fen), count: g.count }));
}

/** The sum of amounts, in fen. */
export function totalFen(list: readonly SettlementItem[]): number {
  let fen = 0;
  for (const item of list) fen += fenOf(item.amount);
  return fen;
}

// ---- the table's search and filter ------------------------------------------------------------

export type SettlementFilter = 'all' | 'receivable' | 'payable' | 'overdue';
export const FILTERS: ReadonlyArray<{ value: SettlementFilter; label: string }> = [
  { value: 'all', label: '全部' },
  { value: 'receivable', label: '应收' },
  { value: 'payable', label: '应付' },
  { value: 'overdue', label: '逾期' },
];

/** Rows matching the search (partner, bill or source, case-insensitive) and the filter. */
export function filterSettlements(list: readonly SettlementItem[], query: string, filter: SettlementFilter): SettlementItem[] {
  const q = query.trim().toLowerCase();
  return list.filter((item) => {
    if (filter === 'receivable' && item.kind !== RECEIVABLE) return false;
    if (filter === 'payable' && item.kind !== PAYABLE) return false;
    if (filter === 'overdue' && !item.overdue) return false;
    if (!q) return true;
    return item.partner.toLowerCase().includes(q) || item.bill.toLowerCase().includes(q) || item.source.toLowerCase().includes(q);
  });
}

/** The status column: "已收款", "逾期 {n} 天" or "未到期". */
export function statusText(item: SettlementItem): string {
  if (item.settled) return '已收款';
  return item.overdue ? `逾期 ${item.overdueDays} 天` : '未到期';
}

// ---- ageing ------------------------------------------------------------------------------------

export const AGEING_BUCKETS = ['未到期', '1–30 天', '31–60 天', '61–90 天', '90 天以上'] as const;
export type AgeingBucket = (typeof AGEING_BUCKETS)[number];

export function ageingBucketOf(item: SettlementItem): AgeingBucket {
  const d = item.overdueDays;
  if (d <= 0) return '未到期';
  if (d <= 30) return '1–30 天';
  if (d <= 60) return '31–60 天';
  if (d <= 90) return '61–90 天';
  return '90 天以上';
}

/** Count and amount of the unsettled items per ageing bucket, in bucket order. */
export function ageingOf(list: readonly SettlementItem[]): Array<{ bucket: AgeingBucket; amount: number; count: number }> {
  const fen = new Map<AgeingBucket, { fen: number; count: number }>(AGEING_BUCKETS.map((b) => [b, { fen: 0, count: 0 }]));
  for (const item of list) {
    if (item.settled) continue;
    const b = fen.get(ageingBucketOf(item))!;
    b.fen += fenOf(item.amount);
    b.count += 1;
  }
  return AGEING_BUCKETS.map((bucket) => ({ bucket, amount: fenToYuan(fen.get(bucket)!.fen), count: fen.get(bucket)!.count }));
}
