// Prepaid electricity records: meters, readings, bills and balance entries, their normalisation
// on arrival, the bill rule, usage and cost in exact decimals, bill numbers and list orders.

import { amountFen, fenToYuan, toFen } from '../../shell/money';
import { isRow, pick, toBool, toDate10, toNumber, toText, type Row } from '../../stores/normalize';

export interface Meter {
  id: string;
  name: string;
  serial: string;
  location: string;
  ratio: number;
  price: number;
  active: boolean;
  openingBalance: number;
  note: string;
}

export interface MeterReading {
  id: string;
  meterId: string;
  date: string;
  value: number;
  ratio: number;
  price: number;
  readBy: string;
  note: string;
}

export type BillStatus = '已抵扣' | '欠费' | '已取消';

export interface ElectricBill {
  id: string;
  code: string;
  meterId: string;
  readingId: string;
  date: string;
  prevValue: number;
  currValue: number;
  ratio: number;
  price: number;
  usage: number;
  amount: number;
  deducted: number;
  dueAmount: number;
  status: BillStatus;
  createdBy: string;
  createdAt: string;
  clearedAt: string;
  note: string;
}

export type EntryKind = '充值' | '抵扣' | '补欠';

export interface BalanceEntry {
  id: string;
  meterId: string;
  date: string;
  amount: number;
  after: number;
  kind: EntryKind;
  ref: string;
  by: string;
  note: string;
  /** On a top-up: the day it was revoked. */
  revokedAt?: string;
  /** On the movements of a revocation: the id of the top-up entry it revokes. */
  revokes?: string;
}

export const PAID: BillStatus = '已抵扣';
export const OWING: BillStatus = '欠费';
export const CANCELLED: BillStatus = '已取消';
export const TOP_UP: EntryKind = '充值';
export const DEDUCTION: EntryKind = '抵扣';
export const ARREARS: EntryKind = '补欠';

export const ELECTRIC_MSG = {
  noMeter: '电表不存在',
  badValue: '读数必须 ≥ 0',
  badDate: '日期格式不正确',
  dateNotLater: (last: string) => `抄表日期必须晚于上次（${last}）`,
  valueSmaller: (last: number) => `本次读数不能小于上次（${last}）`,
  onlyLatest: (date: string) => `只能删除该电表最近一次抄表（${date}）`,
  readingMissing: '抄表记录不存在',
  badAmount: '充值金额必须大于 0',
  ledgerFailed: '写入财务账目失败',
  entryMissing: '找不到这条充值记录',
  alreadyRevoked: '这笔充值已撤销',
  revokeFailed: '撤销失败',
  busy: '上一笔操作尚未完成',
  meterInUse: (r: number, b: number) => `该电表下有 ${r} 期抄表记录和 ${b} 张电费单，不能删除；如不再使用请改为停用`,
  meterHasEntries: (n: number) => `该电表有 ${n} 条余额流水（充值/抵扣记录），不能删除；如不再使用请改为停用`,
  deleteRefused: '服务端拒绝删除',
  seedOffline: '数据服务不可用，无法导入',
};

// ---- exact decimals ----------------------------------------------------------------------------

/** A finite number as an exact decimal: digits × 10^-scale. */
function decimal(value: number): { digits: bigint; scale: number } {
  let text = String(value);
  if (/e/i.test(text)) text = value.toFixed(12).replace(/0+$/, '').replace(/\.$/, '');
  const negative = text.startsWith('-');
  const [whole, fraction = ''] = text.replace('-', '').split('.');
  const digits = BigInt(whole + fraction) * (negative ? -1n : 1n);
  return { digits, scale: fraction.length };
}

/** An exact decimal rounded half up (away from zero) to hundredths, as an integer count of them. */
function hundredths({ digits, scale }: { digits: bigint; scale: number }): number {
  if (scale <= 2) return Number(digits * 10n ** BigInt(2 - scale));
  const unit = 10n ** BigInt(scale - 2);
  const negative = digits < 0n;
  const abs = negative ? -digits : digits;
  const q = (abs * 2n + unit) / (unit * 2n);
  return Number(negative ? -q : q);
}

function product(a: number, b: number): { digits: bigint; scale: number } {
  const x = decimal(a);
  const y = decimal(b);
  return { digits: x.digits * y.digits, scale: x.scale + y.scale };
}

function difference(a: number, b: number): { digits: bigint; scale: number } {
  const x = decimal(a);
  const y = decimal(b);
  const scale = Math.max(x.scale, y.scale);
  return { digits: x.digits * 10n ** BigInt(scale - x.scale) - y.digits * 10n ** BigInt(scale - y.scale), scale };
}

export interface Usage {
  diff: number;
  usage: number;
  amount: number;
}

/**
 * Dial difference, kWh (difference × ratio) and yuan (kWh × price), each rounded half up to
 * hundredths on the decimal value: (101.5 − 100) × 1 × 0.69 gives 1.5 kWh and ¥1.04.
 */
export function calcUsage(prev: number, curr: number, ratio: number, price: number): Usage {
  const values = [prev, curr, ratio, price].map((v) => (Number.isFinite(v) ? v : 0));
  const diff = hundredths(difference(values[1], values[0])) / 100;
  const usage = hundredths(product(diff, values[2])) / 100;
  const amount = hundredths(product(usage, values[3])) / 100;
  return { diff, usage, amount };
}

// ---- normalising -------------------------------------------------------------------------------

const yuan = (value: unknown) => fenToYuan(amountFen(toNumber(value)));

export function normalizeMeter(row: unknown): Meter | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  return {
    id,
    name: toText(row.name),
    serial: toText(row.serial),
    location: toText(row.location),
    ratio: toNumber(row.ratio, 1),
    price: toNumber(row.price, 0),
    active: toBool(row.active, true),
    openingBalance: yuan(pick(row, 'openingBalance', 'opening_balance')),
    note: toText(row.note),
  };
}

export function normalizeReading(row: unknown): MeterReading | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  return {
    id,
    meterId: toText(pick(row, 'meterId', 'meter_id')),
    date: toDate10(row.date),
    value: toNumber(row.value, 0),
    ratio: toNumber(row.ratio, 1),
    price: toNumber(row.price, 0),
    readBy: toText(pick(row, 'readBy', 'read_by')),
    note: toText(row.note),
  };
}

/** The bill rule: deduction and owed amount in fen, the status following them. */
export function applyBillRule(bill: ElectricBill, rawDeducted: unknown, rawStatus: string): ElectricBill {
  const amount = amountFen(bill.amount);
  let status = rawStatus;
  let deducted: number;
  if (rawDeducted === undefined || rawDeducted === null || rawDeducted === '') {
    const paid = status === '已缴费' || status === PAID;
    deducted = paid ? amount : 0;
    if (status !== CANCELLED) status = paid ? PAID : OWING;
  } else {
    deducted = amountFen(toNumber(rawDeducted));
  }
  if (status !== CANCELLED && status !== PAID && status !== OWING) status = deducted >= amount ? PAID : OWING;
  const due = Math.max(0, amount - deducted);
  const settled = due === 0;
  return {
    ...bill,
    amount: fenToYuan(amount),
    deducted: fenToYuan(deducted),
    dueAmount: fenToYuan(due),
    status: settled ? (status === CANCELLED ? CANCELLED : PAID) : OWING,
  };
}

export function normalizeBill(row: unknown): ElectricBill | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  const bill: ElectricBill = {
    id,
    code: toText(row.code),
    meterId: toText(pick(row, 'meterId', 'meter_id')),
    readingId: toText(pick(row, 'readingId', 'reading_id')),
    date: toDate10(row.date),
    prevValue: toNumber(pick(row, 'prevValue', 'prev_value')),
    currValue: toNumber(pick(row, 'currValue', 'curr_value')),
    ratio: toNumber(row.ratio, 1),
    price: toNumber(row.price, 0),
    usage: toNumber(row.usage),
    amount: yuan(row.amount),
    deducted: 0,
    dueAmount: 0,
    status: OWING,
    createdBy: toText(pick(row, 'createdBy', 'created_by')),
    createdAt: toText(pick(row, 'createdAt', 'created_at')),
    clearedAt: toDate10(pick(row, 'clearedAt', 'cleared_at')),
    note: toText(row.note),
  };
  return applyBillRule(bill, row.deducted, toText(row.status, OWING));
}

export function normalizeEntry(row: unknown): BalanceEntry | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  const kind = toText(row.kind, TOP_UP);
  const entry: BalanceEntry = {
    id,
    meterId: toText(pick(row, 'meterId', 'meter_id')),
    date: toDate10(row.date),
    amount: yuan(row.amount),
    after: yuan(row.after),
    kind: (kind === DEDUCTION || kind === ARREARS ? kind : TOP_UP) as EntryKind,
    ref: toText(row.ref),
    by: toText(pick(row, 'by', 'by_user')),
    note: toText(row.note),
  };
  const revokedAt = toDate10(pick(row, 'revokedAt', 'revoked_at'));
  const revokes = toText(row.revokes);
  if (revokedAt) entry.revokedAt = revokedAt;
  if (revokes) entry.revokes = revokes;
  return entry;
}

// ---- numbers and orders -------------------------------------------------------------------------

/** "EL-{YYYYMMDD}-{NN}": one more than the highest number of that date in use. */
export function nextBillCode(date: string, bills: readonly ElectricBill[]): string {
  const prefix = `EL-${date.replaceAll('-', '')}-`;
  let highest = 0;
  for (const b of bills) {
    if (!b.code.startsWith(prefix)) continue;
    const n = Number(b.code.slice(prefix.length));
    if (Number.isInteger(n) && n > highest) highest = n;
  }
  return `${prefix}${String(highest + 1).padStart(2, '0')}`;
}

/** Milliseconds of a zh-CN local date-time text such as "2026/9/15 09:00:00" (0 when unreadable). */
export function parseCreatedAt(text: string): number {
  const m = /^(\d{4})[/-](\d{1,2})[/-](\d{1,2})(?:\D+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?/.exec(text.trim());
  if (!m) return 0;
  const [y, mo, d, h, mi, s] = m.slice(1).map((v) => Number(v ?? 0));
  return new Date(y, mo - 1, d, h, mi, s).getTime();
}

/** Newest first; the same date: the larger id first. */
export function sortReadings(list: MeterReading[]): MeterReading[] {
  return [...list].sort((a, b) => (a.date === b.date ? (a.id < b.id ? 1 : a.id > b.id ? -1 : 0) : a.date < b.date ? 1 : -1));
}

/** Newest first; the same date: the latest created first. */
export function sortBills(list: ElectricBill[]): ElectricBill[] {
  const at = new Map(list.map((b) => [b.id, parseCreatedAt(b.createdAt)]));
  return [...list].sort((a, b) => (a.date === b.date ? at.get(b.id)! - at.get(a.id)! || (a.id < b.id ? 1 : -1) : a.date < b.date ? 1 : -1));
}

/** The creation stamp in an entry id ("bg_{base-36 ms}_{xyz}"), NaN when it has none. */
function entryStamp(id: string): number {
  const m = /^bg_([0-9a-z]+)(?:_|$)/.exec(id);
  return m ? parseInt(m[1], 36) : Number.NaN;
}

/** Entries in the order they were made (their id stamp; by date for ids without one). */
export function entriesInOrder(list: readonly BalanceEntry[]): BalanceEntry[] {
  const keyed = list.map((e) => {
    const stamp = entryStamp(e.id);
    return { e, key: Number.isNaN(stamp) ? Date.parse(`${e.date}T00:00:00Z`) || 0 : stamp };
  });
  keyed.sort((a, b) => a.key - b.key || (a.e.id < b.e.id ? -1 : a.e.id > b.e.id ? 1 : 0));
  return keyed.map((k) => k.e);
}

let lastStamp = 0;

/** An id whose time part rises with every call, so that entries made together keep their order. */
export function nextStampedId(prefix: string, random: number): string {
  lastStamp = Math.max(Date.now(), lastStamp + 1);
  let tail = '';
  while (tail.length < random) tail += Math.random().toString(36).slice(2);
  return `${prefix}_${lastStamp.toString(36)}${random > 0 ? `_${tail.slice(0, random)}` : ''}`;
}

/** Fen of an amount (helper re-exported for the operations). */
export const fen = (value: number) => toFen(value) ?? 0;

export type { Row };
