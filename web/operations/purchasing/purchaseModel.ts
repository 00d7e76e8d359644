// Purchase orders and suppliers as records: their shape on the wire (the data service keeps the
// fields as sent, so a record read back compares equal to the copy queued here), the order
// numbers, the exact line arithmetic in fen, the order of the list, and the figures and
// rankings of the statistics tab. Pure functions only; the store is purchasing.ts.

import { fenToYuan, sumFen, toFen } from '../../shell/money';
import { isRow, pick, toDate10, toNumber, toText, toTextOrNull } from '../../stores/normalize';

export const DRAFT = '草稿';
export const STOCKED = '已入库';
export const CANCELLED = '已取消';
export const SETTLED = '已结账';
export const UNSETTLED = '未结账';
export const ORDER_STATUSES = [DRAFT, STOCKED, CANCELLED] as const;
export const SETTLEMENT_TERMS = ['现结', '月结15天', '月结30天', '货到付款'] as const;
export const DEFAULT_UNIT = '箱';

export const PURCHASE_MSG = {
  notFound: '进货单不存在',
  noLines: '至少添加一项商品',
  incomplete: '商品名、数量、单价填写不完整',
  alreadyStocked: '该单据已入库',
  cancelledNoStock: '已取消的单据不能入库',
  cancelledNoSettle: '已取消的单据不能结算',
  alreadySettled: '该单据已结账',
  stockFirst: '请先确认入库，再结账',
  notSettled: '该单据尚未结账',
  stockedNoDelete: '已入库的单据不能删除，请先取消',
  ledgerFailed: '写入财务账目失败',
  seedOffline: '数据服务不可用，无法导入',
} as const;

export interface Supplier {
  id: string;
  name: string;
  contact: string;
  phone: string;
  settlement: string;
  note: string;
}

export interface PurchaseLine {
  name: string;
  qty: number;
  unit: string;
  price: number;
  subtotal: number;
}

export interface PurchaseOrder {
  id: string;
  code: string;
  date: string;
  supplierId: string;
  items: PurchaseLine[];
  total: number;
  status: string;
  settleStatus: string;
  note: string;
  createdBy: string;
  createdAt: string;
  confirmedBy: string | null;
  confirmedAt: string | null;
  settledBy: string | null;
  settledAt: string | null;
  settleAccountId: string | null;
  financeRecordId: string | null;
}

/** A line as typed or sent: quantity and unit price as numbers or their decimal text. */
export interface LineInput {
  name?: string;
  qty?: number | string;
  unit?: string;
  price?: number | string;
  subtotal?: number;
}

// ---- exact line arithmetic ------------------------------------------------------------------------

/** A decimal value as an integer and a power of ten: "12.345" → 12345n, 3. Null when not a number. */
function decimalOf(value: unknown): { digits: bigint; scale: number } | null {
  let text: string;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    text = String(value);
    if (/e/i.test(text)) text = value.toFixed(20).replace(/0+$/, '').replace(/\.$/, '');
  } else if (typeof value === 'string') {
    text = value.trim();
  } else return null;
  const m = /^([+-]?)(\d*)(?:\.(\d*))?$/.exec(text);
  if (!m || (m[2] === '' && (m[3] ?? '') === '')) return null;
  const fraction = m[3] ?? '';
  const digits = BigInt(`${m[2] || '0'}${fraction}`);
  return { digits: m[1] === '-' ? -digits : digits, scale: fraction.length };
}

/**
 * Quantity × unit price in fen, taken exactly from their decimal text and rounded half up (away
 * from zero) once: 3 × 12.345 → 3704, 1 × 1.005 → 101, 7 × 0.145 → 102. Null when either is not a
 * number.
 */
export function lineFen(qty: unknown, price: unknown): number | null {
  const q = decimalOf(qty);
  const p = decimalOf(price);
  if (!q || !p) return null;
  const product = q.digits * p.digits * 100n;
  const divisor = 10n ** BigInt(q.scale + p.scale);
  const negative = product < 0n;
  const magnitude = negative ? -product : product;
  const fen = (magnitude * 2n + divisor) / (divisor * 2n);
  const n = Number(negative ? -fen : fen);
  return Number.isSafeInteger(n) ? n : null;
}

export function toQuantity(value: unknown): number {
  const n = typeof value === 'string' ? Number(value.trim()) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : Number.NaN;
}

/** Every line's subtotal as qty × price to the fen, and the total as the sum of the subtotals. */
export function calcTotals(lines: readonly LineInput[]): { items: PurchaseLine[]; total: number } {
  const items = lines.map((l) => {
    const fen = lineFen(l.qty, l.price);
    return {
      name: (l.name ?? '').trim(),
      qty: toQuantity(l.qty),
      unit: (l.unit ?? '').trim() || DEFAULT_UNIT,
      price: toQuantity(l.price),
      subtotal: fen === null ? 0 : fenToYuan(fen),
    };
  });
  return { items, total: fenToYuan(sumFen(items.map((i) => i.subtotal))) };
}

/** The first failing rule of a set of lines, or null. */
export function checkLines(lines: readonly LineInput[]): string | null {
  if (lines.length === 0) return PURCHASE_MSG.noLines;
  for (const l of lines) {
    const qty = toQuantity(l.qty);
    const price = toQuantity(l.price);
    if (!(l.name ?? '').trim() || !(qty > 0) || !(price >= 0)) return PURCHASE_MSG.incomplete;
  }
  return null;
}

// ---- order numbers and order ----------------------------------------------------------------------

/** "PO-{YYYYMMDD}-{NN}": one above the highest number in use on that date. */
export function nextCode(date: string, orders: readonly Pick<PurchaseOrder, 'code'>[]): string {
  const prefix = `PO-${date.replace(/-/g, '')}-`;
  let highest = 0;
  for (const o of orders) {
    if (!o.code.startsWith(prefix)) continue;
    const n = Number(o.code.slice(prefix.length));
    if (Number.isInteger(n) && n > highest) highest = n;
  }
  return `${prefix}${String(highest + 1).padStart(2, '0')}`;
}

/**
 * A zh-CN local date-time text ("2026/5/10 08:00:00", "2026-05-10 8:00") as a comparable number;
 * 0 when it cannot be read.
 */
export function timeKey(text: string): number {
  const m = /(\d{4})\D(\d{1,2})\D(\d{1,2})(?:\D+?(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?/.exec(text);
  if (!m) return 0;
  let hour = Number(m[4] ?? 0);
  if (/下午|晚上/.test(text) && hour < 12) hour += 12;
  if (/上午|凌晨/.test(text) && hour === 12) hour = 0;
  return ((((Number(m[1]) * 100 + Number(m[2])) * 100 + Number(m[3])) * 100 + hour) * 100 + Number(m[5] ?? 0)) * 100 + Number(m[6] ?? 0);
}

/** Newest date first, then newest creation time first (read as a time, not as text). */
export function sortOrders(list: PurchaseOrder[]): PurchaseOrder[] {
  const keyed = list.map((o) => ({ o, t: timeKey(o.createdAt) }));
  keyed.sort((a, b) => (a.o.date < b.o.date ? 1 : a.o.date > b.o.date ? -1 : b.t - a.t));
  return keyed.map((k) => k.o);
}

export function isSettled(order: Pick<PurchaseOrder, 'settleStatus'>): boolean {
  return order.settleStatus === SETTLED;
}

// ---- reading and the wire form ----------------------------------------------------------------------

export function normalizeSupplier(row: unknown): Supplier | null {
  if (!isRow(row)) return null;
  const id = toText(pick(row, 'id'));
  if (!id) return null;
  return {
    id,
    name: toText(pick(row, 'name')),
    contact: toText(pick(row, 'contact')),
    phone: toText(pick(row, 'phone')),
    settlement: toText(pick(row, 'settlement')),
    note: toText(pick(row, 'note')),
  };
}

function normalizeLine(row: unknown): PurchaseLine | null {
  if (!isRow(row)) return null;
  return {
    name: toText(pick(row, 'name')),
    qty: toNumber(pick(row, 'qty'), 0),
    unit: toText(pick(row, 'unit')) || DEFAULT_UNIT,
    price: toNumber(pick(row, 'price'), 0),
    subtotal: toNumber(pick(row, 'subtotal'), 0),
  };
}

/** An order from the data service, in the wire form's field order (amounts as they came). */
export function normalizeOrder(row: unknown): PurchaseOrder | null {
  if (!isRow(row)) return null;
  const id = toText(pick(row, 'id'));
  if (!id) return null;
  const items = pick(row, 'items');
  return {
    id,
    code: toText(pick(row, 'code')),
    date: toDate10(pick(row, 'date')),
    supplierId: toText(pick(row, 'supplierId', 'supplier_id')),
    items: Array.isArray(items) ? items.map(normalizeLine).filter((l): l is PurchaseLine => l !== null) : [],
    total: toNumber(pick(row, 'total'), 0),
    status: toText(pick(row, 'status')) || DRAFT,
    settleStatus: toText(pick(row, 'settleStatus', 'settle_status')) === SETTLED ? SETTLED : UNSETTLED,
    note: toText(pick(row, 'note')),
    createdBy: toText(pick(row, 'createdBy', 'created_by')),
    createdAt: toText(pick(row, 'createdAt', 'created_at')),
    confirmedBy: toTextOrNull(pick(row, 'confirmedBy', 'confirmed_by')),
    confirmedAt: toTextOrNull(pick(row, 'confirmedAt', 'confirmed_at')),
    settledBy: toTextOrNull(pick(row, 'settledBy', 'settled_by')),
    settledAt: toTextOrNull(pick(row, 'settledAt', 'settled_at')),
    settleAccountId: toTextOrNull(pick(row, 'settleAccountId', 'settle_account_id')),
    financeRecordId: toTextOrNull(pick(row, 'financeRecordId', 'finance_record_id')),
  };
}

/** The wire form: every field, in the order of the record. */
export function orderWire(o: PurchaseOrder): PurchaseOrder {
  return normalizeOrder(o) ?? o;
}

// ---- statistics -------------------------------------------------------------------------------------

export interface PurchaseStats {
  count: number;
  total: number;
  draft: number;
  confirmed: number;
  cancelled: number;
  unsettled: number;
  payable: number;
  settled: number;
  paid: number;
}

export function purchaseStats(orders: readonly PurchaseOrder[]): PurchaseStats {
  let total = 0;
  let payable = 0;
  let paid = 0;
  const s = { count: orders.length, draft: 0, confirmed: 0, cancelled: 0, unsettled: 0, settled: 0 };
  for (const o of orders) {
    const fen = toFen(o.total) ?? 0;
    if (o.status === CANCELLED) {
      s.cancelled += 1;
      continue;
    }
    total += fen;
    if (o.status === DRAFT) s.draft += 1;
    if (o.status !== STOCKED) continue;
    s.confirmed += 1;
    if (isSettled(o)) {
      s.settled += 1;
      paid += fen;
    } else {
      s.unsettled += 1;
      payable += fen;
    }
  }
  return { ...s, total: fenToYuan(total), payable: fenToYuan(payable), paid: fenToYuan(paid) };
}

export interface SupplierRank {
  supplierId: string;
  name: string;
  amount: number;
}

export interface ItemRank {
  name: string;
  qty: number;
  amount: number;
}

/** Totals of the orders that are not cancelled per supplier, largest first. */
export function groupBySupplier(orders: readonly PurchaseOrder[], nameOf: (id: string) => string): SupplierRank[] {
  const fen = new Map<string, number>();
  for (const o of orders) {
    if (o.status === CANCELLED) continue;
    fen.set(o.supplierId, (fen.get(o.supplierId) ?? 0) + (toFen(o.total) ?? 0));
  }
  return [...fen]
    .map(([supplierId, f]) => ({ supplierId, name: nameOf(supplierId), amount: fenToYuan(f), f }))
    .sort((a, b) => b.f - a.f)
    .map(({ supplierId, name, amount }) => ({ supplierId, name, amount }));
}

/** Quantities and subtotals per goods name over the orders that are not cancelled, largest first. */
export function groupByItem(orders: readonly PurchaseOrder[]): ItemRank[] {
  const by = new Map<string, { qty: number; fen: number }>();
  for (const o of orders) {
    if (o.status === CANCELLED) continue;
    for (const l of o.items) {
      const e = by.get(l.name) ?? { qty: 0, fen: 0 };
      e.qty += Number.isFinite(l.qty) ? l.qty : 0;
      e.fen += toFen(l.subtotal) ?? 0;
      by.set(l.name, e);
    }
  }
  return [...by]
    .sort((a, b) => b[1].fen - a[1].fen)
    .map(([name, e]) => ({ name, qty: Math.round(e.qty * 1e6) / 1e6, amount: fenToYuan(e.fen) }));
}

/** Supplier card figures: orders that are not cancelled, their number and sum per supplier. */
export function supplierUsage(orders: readonly PurchaseOrder[]): Map<string, { count: number; amount: number }> {
  const fen = new Map<string, { count: number; fen: number }>();
  for (const o of orders) {
    if (o.status === CANCELLED) continue;
    const e = fen.get(o.supplierId) ?? { count: 0, fen: 0 };
    e.count += 1;
    e.fen += toFen(o.total) ?? 0;
    fen.set(o.supplierId, e);
  }
  return new Map([...fen].map(([id, e]) => [id, { count: e.count, amount: fenToYuan(e.fen) }]));
}

// ---- price watch ------------------------------------------------------------------------------------

export interface PriceHistoryEntry {
  date: string;
  code: string;
  supplierId: string;
  price: number;
}

/** Per goods name, its purchases (orders not cancelled), newest first. */
export function priceHistory(orders: readonly PurchaseOrder[]): Map<string, PriceHistoryEntry[]> {
  const by = new Map<string, PriceHistoryEntry[]>();
  for (const o of orders) {
    if (o.status === CANCELLED) continue;
    for (const l of o.items) {
      const name = l.name.trim();
      if (!name) continue;
      const list = by.get(name) ?? [];
      list.push({ date: o.date, code: o.code, supplierId: o.supplierId, price: l.price });
      by.set(name, list);
    }
  }
  // Orders come newest first already; lines of one order keep their order.
  return by;
}

/** Whether a new unit price is at least 10 % above the average of the last three purchases. */
export function priceAlarm(history: readonly PriceHistoryEntry[], price: number): boolean {
  const last = history.slice(0, 3);
  if (last.length === 0 || !Number.isFinite(price)) return false;
  const avg = last.reduce((s, e) => s + e.price, 0) / last.length;
  return price * 100 >= avg * 110 - 1e-9 && avg >= 0 && price > avg;
}

// ---- the built-in seed ------------------------------------------------------------------------------

export const SEED_SUPPLIER: Supplier = {
  id: 'sup_xsd',
  name: '鑫盛达烟草批发',
  contact: '刘经理',
  phone: '13800001234',
  settlement: '现结',
  note: '',
};

function seedOrders(): PurchaseOrder[] {
  const orders: PurchaseOrder[] = [];
  // 30 deliveries from 2026-05-08 to 2026-09-15, roughly every four days.
  const start = Date.UTC(2026, 4, 8);
  const end = Date.UTC(2026, 8, 15);
  for (let i = 0; i < 30; i += 1) {
    const at = new Date(start + Math.round(((end - start) / 29) * i / 86400000) * 86400000);
    const date = at.toISOString().slice(0, 10);
    const [y, m, d] = date.split('-').map(Number);
    const qty = 20 + ((i * 7) % 5) * 5; // 20–40 条
    // Invoiced amounts: a carton price near ¥236 with the supplier's own rounding of discounts.
    const invoicedFen = qty * 23600 - ((i * 37) % 9) * 3 - (i % 4) * 11;
    const subtotal = invoicedFen / 100;
    const price = Math.round(invoicedFen / qty) / 100;
    const time = `${y}/${m}/${d} 09:00:00`;
    orders.push({
      id: `po_xsd_${String(i + 1).padStart(3, '0')}`,
      code: `PO-${date.replace(/-/g, '')}-01`,
      date,
      supplierId: SEED_SUPPLIER.id,
      items: [{ name: '香烟', qty, unit: '条', price, subtotal }],
      total: subtotal,
      status: STOCKED,
      settleStatus: UNSETTLED,
      note: `销售单号 XSD${date.replace(/-/g, '')}${String(i + 1).padStart(3, '0')}`,
      createdBy: '店长',
      createdAt: time,
      confirmedBy: '店长',
      confirmedAt: time,
      settledBy: null,
      settledAt: null,
      settleAccountId: null,
      financeRecordId: null,
    });
  }
  return sortOrders(orders);
}

export const SEED_SUPPLIERS: readonly Supplier[] = [SEED_SUPPLIER];
export const SEED_ORDERS: readonly PurchaseOrder[] = seedOrders();
