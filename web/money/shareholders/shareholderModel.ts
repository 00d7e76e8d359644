// The shareholders' records and the pure figures over them: share ratios, outstanding draws, the
// dividend split and the transfer list. Money runs in integer fen; ratios run in integer units of
// 0.0001 percent, so the split is exact (BigInt where a product can pass 2^53).

import { divideHalfUp, fenToYuan, toFen } from '../../shell/money';
import { isRow, pick, toDate10, toNumber, toText } from '../../stores/normalize';

export interface ShareRatio {
  storeId: string;
  ratio: number;
  capital: number;
  effectiveFrom: string;
}

export interface Shareholder {
  id: string;
  name: string;
  phone?: string;
  joinDate?: string;
  enabled: boolean;
  note?: string;
  createdAt?: string;
  ratios: ShareRatio[];
}

export type EquityKind = 'capital' | 'draw' | 'repay' | 'distribution' | 'adjust';

export interface EquityEntry {
  id: string;
  shareholderId: string;
  storeId: string;
  batchId?: string;
  date: string;
  kind: EquityKind;
  amount: number;
  note?: string;
  by?: string;
  createdAt?: string;
}

export type KindTone = 'green' | 'red' | 'amber' | 'muted';

/** The entry kinds in the order of the filter chips. */
export const EQUITY_KIND_META: ReadonlyArray<{ kind: EquityKind; label: string; sign: 1 | -1; desc: string; tone: KindTone }> = [
  { kind: 'capital', label: '出资', sign: 1, desc: '股东投钱进公司（权益 +）', tone: 'green' },
  { kind: 'draw', label: '预支', sign: -1, desc: '股东拿走钱（权益 −）', tone: 'red' },
  { kind: 'repay', label: '还款', sign: 1, desc: '股东把钱还回来（权益 +）', tone: 'green' },
  { kind: 'distribution', label: '分红', sign: -1, desc: '分配利润（权益 −，不是费用）', tone: 'amber' },
  { kind: 'adjust', label: '调整', sign: 1, desc: '其他修正', tone: 'muted' },
];

export const kindMeta = (kind: string) => EQUITY_KIND_META.find((m) => m.kind === kind);

export type PayoutChannel = 'alipay' | 'wechat' | 'bank' | 'cash';

export const PAYOUT_CHANNELS: ReadonlyArray<{ value: PayoutChannel; label: string }> = [
  { value: 'alipay', label: '支付宝' },
  { value: 'wechat', label: '微信' },
  { value: 'bank', label: '银行卡' },
  { value: 'cash', label: '现金' },
];

export const channelLabel = (channel: string) => PAYOUT_CHANNELS.find((c) => c.value === channel)?.label ?? channel;

export interface PayoutAccount {
  id: string;
  ownerKind: string;
  ownerId: string;
  isDefault: boolean;
  channel: string;
  accountNo: string;
  accountName: string;
}

export interface PayoutRecord {
  id: string;
  batchId: string;
  scene: string;
  date: string;
  ownerKind: string;
  ownerId: string;
  ownerName: string;
  amount: number;
  channel: string;
  accountNo: string;
  accountName: string;
  note: string;
  status: string;
  paidAt: string;
  createdAt: string;
}

export const PAYOUT_PENDING = '待转账';
export const PAYOUT_PAID = '已转账';

// ---- reading rows -------------------------------------------------------------------------------

const optional = (value: unknown) => {
  const text = toText(value).trim();
  return text ? text : undefined;
};

const truth = (value: unknown) => value === true || value === 1 || value === '1' || value === 'true';

function normalizeRatio(row: unknown): ShareRatio | null {
  if (!isRow(row)) return null;
  return {
    storeId: toText(pick(row, 'storeId', 'store_id')) || 's1',
    ratio: toNumber(row.ratio, 0),
    capital: toNumber(row.capital, 0),
    effectiveFrom: toDate10(pick(row, 'effectiveFrom', 'effective_from')),
  };
}

export function normalizeShareholder(row: unknown): Shareholder | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  const ratios = Array.isArray(row.ratios) ? row.ratios.map(normalizeRatio).filter((r): r is ShareRatio => r !== null) : [];
  const joinDate = optional(pick(row, 'joinDate', 'join_date'));
  return {
    id,
    name: toText(row.name),
    phone: optional(row.phone),
    joinDate: joinDate?.slice(0, 10),
    enabled: truth(row.enabled),
    note: optional(row.note),
    createdAt: optional(pick(row, 'createdAt', 'created_at')),
    ratios,
  };
}

export function normalizeEntry(row: unknown): EquityEntry | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  return {
    id,
    shareholderId: toText(pick(row, 'shareholderId', 'shareholder_id')),
    storeId: toText(pick(row, 'storeId', 'store_id')) || 's1',
    batchId: optional(pick(row, 'batchId', 'batch_id')),
    date: toDate10(row.date),
    kind: (toText(row.kind) || 'draw') as EquityKind,
    amount: toNumber(row.amount, 0),
    note: optional(row.note),
    by: optional(pick(row, 'createdBy', 'created_by', 'by', 'by_user')),
    createdAt: optional(pick(row, 'createdAt', 'created_at')),
  };
}

export function normalizePayoutAccount(row: unknown): PayoutAccount | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  return {
    id,
    ownerKind: toText(pick(row, 'ownerKind', 'owner_kind')),
    ownerId: toText(pick(row, 'ownerId', 'owner_id')),
    isDefault: truth(pick(row, 'isDefault', 'is_default')),
    channel: toText(row.channel),
    accountNo: toText(pick(row, 'accountNo', 'account_no')),
    accountName: toText(pick(row, 'accountName', 'account_name')),
  };
}

export function normalizePayoutRecord(row: unknown): PayoutRecord | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  return {
    id,
    batchId: toText(pick(row, 'batchId', 'batch_id')),
    scene: toText(row.scene),
    date: toDate10(row.date),
    ownerKind: toText(pick(row, 'ownerKind', 'owner_kind')),
    ownerId: toText(pick(row, 'ownerId', 'owner_id')),
    ownerName: toText(pick(row, 'ownerName', 'owner_name')),
    amount: toNumber(row.amount, 0),
    channel: toText(row.channel),
    accountNo: toText(pick(row, 'accountNo', 'account_no')),
    accountName: toText(pick(row, 'accountName', 'account_name')),
    note: toText(row.note),
    status: toText(row.status) || PAYOUT_PENDING,
    paidAt: toText(pick(row, 'paidAt', 'paid_at')),
    createdAt: toText(pick(row, 'createdAt', 'created_at')),
  };
}

// ---- ratios -------------------------------------------------------------------------------------

/** A percentage in integer units of 0.0001, rounded half up on its decimal value (33.33335 → 333334). */
export function ratioUnits(value: unknown): number {
  const text = typeof value === 'number' ? (Number.isFinite(value) ? String(value) : '') : toText(value).trim();
  const match = /^([+-]?)(\d*)\.?(\d*)$/.exec(text);
  if (!match || !/\d/.test(text)) return 0;
  const [, sign, whole, fraction] = match;
  const padded = (fraction + '00000').slice(0, 5);
  let units = Number(whole || '0') * 10000 + Number(padded.slice(0, 4));
  if (Number(padded[4]) >= 5) units += 1;
  return sign === '-' && units ? -units : units;
}

/** Integer units of 0.0001 percent back to a percentage rounded half up to four decimals. */
export const unitsToRatio = (units: number) => units / 10000;

/** A shareholder's ratio (the sum of its ratio records) in units of 0.0001 percent. */
export function shareholderUnits(s: Shareholder): number {
  let units = 0;
  for (const r of s.ratios) units += ratioUnits(r.ratio);
  return units;
}

/** A shareholder's ratio as a percentage. */
export const ratioOf = (s: Shareholder) => unitsToRatio(shareholderUnits(s));

/** A shareholder's capital paid in (the sum over its ratio records), in yuan. */
export function capitalOf(s: Shareholder): number {
  let fen = 0;
  for (const r of s.ratios) fen += toFen(r.capital) ?? 0;
  return fenToYuan(fen);
}

/** Units of 0.0001 percent rounded half up to 0.01 percent. */
const unitsToHundredths = (units: number) => divideHalfUp(units, 100) ?? 0;

/** The sum of the ratios, rounded half up to 0.01. */
export function ratioSum(list: readonly Shareholder[]): number {
  let units = 0;
  for (const s of list) units += shareholderUnits(s);
  return unitsToHundredths(units) / 100;
}

/** "40", "33.33", "12.5": a percentage rounded to 0.01 without trailing zeros (no "%"). */
export function ratioText(value: number): string {
  const hundredths = unitsToHundredths(ratioUnits(value));
  const sign = hundredths < 0 ? '-' : '';
  const abs = Math.abs(hundredths);
  const fraction = String(abs % 100).padStart(2, '0').replace(/0+$/, '');
  return `${sign}${Math.floor(abs / 100)}${fraction ? `.${fraction}` : ''}`;
}

/** "已平衡": the sum is within 0.01 of 100. */
export const isBalanced = (sum: number) => Math.abs(ratioUnits(sum) - 1_000_000) <= 100;

// ---- the dividend split -------------------------------------------------------------------------

export interface PreviewLine {
  shareholderId: string;
  name: string;
  ratio: number;
  amount: number;
}

/**
 * The split of a total over the enabled shareholders in store order, by each ratio's share of
 * their sum R: round-half-up(T × r ÷ R) on the exact quotient, and the remainder T − P to the last
 * shareholder whose ratio is above 0, so the amounts add up to T. A ratio of 0 gets 0.00. Empty
 * when R ≤ 0.
 */
export function splitDividend(shareholders: readonly Shareholder[], total: number): PreviewLine[] {
  const enabled = shareholders.filter((s) => s.enabled);
  const units = enabled.map(shareholderUnits);
  const sum = units.reduce((a, b) => a + b, 0);
  if (sum <= 0) return [];
  const totalFen = toFen(total) ?? 0;
  const T = BigInt(Math.abs(totalFen));
  const R = BigInt(sum);
  const sign = totalFen < 0 ? -1 : 1;
  let last = -1;
  units.forEach((u, i) => {
    if (u > 0) last = i;
  });
  let given = 0;
  const fen = units.map((u, i) => {
    if (u <= 0 || i === last) return 0;
    const share = sign * Number((2n * T * BigInt(u) + R) / (2n * R));
    given += share;
    return share;
  });
  fen[last] = totalFen - given;
  return enabled.map((s, i) => ({ shareholderId: s.id, name: s.name, ratio: unitsToRatio(units[i]), amount: fenToYuan(fen[i]) }));
}

export const SPLIT_TOO_SMALL = '分红总额太小，按持股比例取整到分后无法分配';

/**
 * Whether no line is below 0: rounding the others half up can leave the last shareholder less
 * than nothing (0.02 over four equal ratios), and such a dividend cannot be booked.
 */
export const splitFits = (lines: readonly PreviewLine[]) => lines.every((l) => l.amount >= 0);

// ---- figures per shareholder -------------------------------------------------------------------

export interface ShareholderFigures {
  draws: number;
  repays: number;
  capitalIn: number;
  adjusts: number;
  distributions: number;
  /** draws − repays − adjusts. */
  outstanding: number;
}

/** Per shareholder id, the sums of its entries by kind (one pass over the ledger). */
export function figuresByShareholder(entries: readonly EquityEntry[]): Map<string, ShareholderFigures> {
  const fen = new Map<string, Record<EquityKind, number>>();
  for (const e of entries) {
    let row = fen.get(e.shareholderId);
    if (!row) fen.set(e.shareholderId, (row = { capital: 0, draw: 0, repay: 0, distribution: 0, adjust: 0 }));
    if (e.kind in row) row[e.kind] += toFen(e.amount) ?? 0;
  }
  const out = new Map<string, ShareholderFigures>();
  for (const [id, f] of fen) {
    out.set(id, {
      draws: fenToYuan(f.draw),
      repays: fenToYuan(f.repay),
      capitalIn: fenToYuan(f.capital),
      adjusts: fenToYuan(f.adjust),
      distributions: fenToYuan(f.distribution),
      outstanding: fenToYuan(f.draw - f.repay - f.adjust),
    });
  }
  return out;
}

export const NO_FIGURES: ShareholderFigures = { draws: 0, repays: 0, capitalIn: 0, adjusts: 0, distributions: 0, outstanding: 0 };

/** Outstanding draws of one shareholder: its draws − repays − adjusts; dividends never count. */
export function outstandingIn(entries: readonly EquityEntry[], shareholderId: string): number {
  return (figuresByShareholder(entries.filter((e) => e.shareholderId === shareholderId)).get(shareholderId) ?? NO_FIGURES).outstanding;
}

/** The net of entries (sign × amount) leaving distributions out: capital movements only. */
export function capitalNet(entries: readonly EquityEntry[]): number {
  let fen = 0;
  for (const e of entries) {
    const meta = kindMeta(e.kind);
    if (meta && e.kind !== 'distribution') fen += meta.sign * (toFen(e.amount) ?? 0);
  }
  return fenToYuan(fen);
}

// ---- the transfer list --------------------------------------------------------------------------

export interface TransferItem {
  ownerId: string;
  name: string;
  amount: number;
  channel: string;
  accountNo: string;
  accountName: string;
}

/** The owner's account marked default, else its first account, else none. */
export function defaultAccountIn(accounts: readonly PayoutAccount[], ownerKind: string, ownerId: string): PayoutAccount | undefined {
  const own = accounts.filter((a) => a.ownerKind === ownerKind && a.ownerId === ownerId);
  return own.find((a) => a.isDefault) ?? own[0];
}

/**
 * One transfer per booked distribution entry (the data service's answer: shareholder id and
 * amount), with the shareholder's default payout account; entries of 0 get none.
 */
export function transferItems(entries: readonly unknown[], accounts: readonly PayoutAccount[]): TransferItem[] {
  const items: TransferItem[] = [];
  for (const row of entries) {
    if (!isRow(row)) continue;
    const ownerId = toText(pick(row, 'shareholderId', 'shareholder_id'));
    const fen = toFen(row.amount) ?? 0;
    if (!ownerId || fen <= 0) continue;
    const account = defaultAccountIn(accounts, 'shareholder', ownerId);
    items.push({
      ownerId,
      name: toText(row.name) || ownerId,
      amount: fenToYuan(fen),
      channel: account?.channel || 'alipay',
      accountNo: account?.accountNo ?? '',
      accountName: account?.accountName ?? '',
    });
  }
  return items;
}

/** "1234.50": two decimals, no thousands separators. */
export function plainAmount(value: number): string {
  const fen = toFen(value) ?? 0;
  const abs = Math.abs(fen);
  return `${fen < 0 ? '-' : ''}${Math.floor(abs / 100)}.${String(abs % 100).padStart(2, '0')}`;
}

const RULE = '—'.repeat(17);

/** The text "📋 复制清单" puts on the clipboard. */
export function transferListText(items: readonly TransferItem[], date: string): string {
  let fen = 0;
  for (const item of items) fen += toFen(item.amount) ?? 0;
  const total = plainAmount(fenToYuan(fen));
  const lines = items.map((item, i) => {
    const account = item.accountNo ? `${channelLabel(item.channel)} ${item.accountNo}` : '（未登记收款账号）';
    return `${i + 1}. ${item.name}   ¥${plainAmount(item.amount)}   ${account}`;
  });
  return [`【股东分红】${date}  共 ${items.length} 笔，合计 ¥${total}`, RULE, ...lines, RULE, `合计：¥${total}`].join('\n');
}
