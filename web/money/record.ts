// The finance record: the unit of the ledger and of the wire format of "/finance".

import { parseDateText } from '../shell/dateRange';
import { toFen } from '../shell/money';
import { isRow, pick, toDate10, toNumber, toText, toTextOrNull } from '../stores/normalize';

export type FinanceKind = 'income' | 'expense';

export interface FinanceRecord {
  /** Empty for a record the data service sent without one (shown and counted, never editable). */
  id: string;
  date: string;
  kind: FinanceKind;
  category?: string;
  item: string;
  amount: number;
  account: string;
  note?: string;
}

export const DEFAULT_ACCOUNT_ID = 'company';

/** A row of the data service (or of the overrides record) with the read defaults applied. */
export function normalizeFinanceRecord(row: unknown): FinanceRecord | null {
  if (!isRow(row)) return null;
  const kind: FinanceKind = pick(row, 'kind') === 'expense' ? 'expense' : 'income';
  const record: FinanceRecord = {
    id: toText(pick(row, 'id')),
    date: toDate10(pick(row, 'date')),
    kind,
    item: toText(pick(row, 'item')) || '未分类',
    amount: toNumber(pick(row, 'amount'), 0),
    account: toText(pick(row, 'account')) || DEFAULT_ACCOUNT_ID,
  };
  const category = toTextOrNull(pick(row, 'category'));
  if (category) record.category = category;
  const note = toTextOrNull(pick(row, 'note'));
  if (note) record.note = note;
  return record;
}

export const FINANCE_MSG = {
  noDate: '缺少日期',
  badDate: '日期格式不正确',
  noItem: '缺少项目名',
  badAmount: '金额必须大于 0',
  noId: '缺少记录 id',
  notFound: '记录不存在或已被删除',
  writeFailed: '写入财务账目失败',
} as const;

/**
 * Checks a record as the ledger books it and answers the stored form (amount rounded half up to
 * the fen, item trimmed, no category on an income), or the refusal text.
 */
export function validateFinanceRecord(input: Partial<FinanceRecord> & { id: string }): { record: FinanceRecord } | { error: string } {
  const date = typeof input.date === 'string' ? input.date.trim() : '';
  if (!date) return { error: FINANCE_MSG.noDate };
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date.slice(0, 10)) || !parseDateText(date)) return { error: FINANCE_MSG.badDate };
  const item = typeof input.item === 'string' ? input.item.trim() : '';
  if (!item) return { error: FINANCE_MSG.noItem };
  const fen = typeof input.amount === 'number' || typeof input.amount === 'string' ? toFen(input.amount) : null;
  if (fen === null || fen <= 0) return { error: FINANCE_MSG.badAmount };
  const kind: FinanceKind = input.kind === 'expense' ? 'expense' : 'income';
  const record: FinanceRecord = {
    id: input.id,
    date: date.slice(0, 10),
    kind,
    item,
    amount: fen / 100,
    account: (typeof input.account === 'string' && input.account.trim()) || DEFAULT_ACCOUNT_ID,
  };
  if (kind === 'expense' && typeof input.category === 'string' && input.category.trim()) {
    record.category = input.category.trim();
  }
  const note = typeof input.note === 'string' ? input.note.trim() : '';
  if (note) record.note = note;
  return { record };
}

function base36Random(length: number, random: () => number = Math.random): string {
  let out = '';
  for (let i = 0; i < length; i += 1) out += Math.floor(random() * 36).toString(36);
  return out;
}

/** "fr_{ms in base 36}_{4 random base-36 characters}". */
export function makeFinanceId(now = Date.now(), random: () => number = Math.random): string {
  return `fr_${now.toString(36)}_${base36Random(4, random)}`;
}

/** "acc_{ms in base 36}{4 random base-36 characters}". */
export function makeAccountId(now = Date.now(), random: () => number = Math.random): string {
  return `acc_${now.toString(36)}${base36Random(4, random)}`;
}
