// The detail table of one minor expense item: its column set, the figures read from a record's
// note and the order of its rows (newest first).

import type { FinanceRecord } from '../../record';

/** Which field of the record a column shows. */
export type DetailField = 'date' | 'item' | 'amount' | 'account' | 'note' | 'usage' | 'price';

export interface DetailColumn {
  label: string;
  field: DetailField;
}

const metered = (unit: string): DetailColumn[] => [
  { label: '日期', field: 'date' },
  { label: `用量(${unit})`, field: 'usage' },
  { label: '单价', field: 'price' },
  { label: '金额', field: 'amount' },
  { label: '账户', field: 'account' },
];

const plain = (date: string, item: string, amount: string, account: string, note: string): DetailColumn[] => [
  { label: date, field: 'date' },
  { label: item, field: 'item' },
  { label: amount, field: 'amount' },
  { label: account, field: 'account' },
  { label: note, field: 'note' },
];

const COLUMNS = new Map<string, readonly DetailColumn[]>([
  ['电费', metered('度')],
  ['水费', metered('吨')],
  ['员工工资', plain('发放日期', '名目', '实发金额', '账户', '备注')],
  ['工资预支', plain('日期', '名目', '预支金额', '账户', '事由')],
  ['奖金补贴', plain('日期', '名目', '金额', '账户', '备注')],
  ['商品进货', plain('日期', '商品 / 品项', '金额', '账户', '供应商 / 备注')],
  ['商品货款', plain('日期', '商品 / 品项', '金额', '账户', '供应商 / 备注')],
  ['酒水采购', plain('日期', '品项', '金额', '账户', '供应商 / 备注')],
  ['网络宽带', plain('日期', '运营商 / 带宽', '金额', '账户', '备注')],
  ['维修', plain('日期', '维修项目', '金额', '账户', '经手人 / 备注')],
  ['装修', plain('日期', '项目', '金额', '账户', '施工方 / 备注')],
  ['游戏特权', plain('日期', '游戏 / 平台', '金额', '账户', '有效期 / 备注')],
  ['点卡采购', plain('日期', '平台', '金额', '账户', '备注')],
  ['股东预支', plain('日期', '股东 / 事由', '金额', '支付方式', '备注')],
  ['报销', plain('日期', '报销人', '金额', '账户', '事由')],
  ['备用金', plain('日期', '经手人', '金额', '账户', '用途')],
]);

/** The item's detail-table columns, left to right; undefined for an item without a table. */
export function detailColumnsOf(item: string): readonly DetailColumn[] | undefined {
  return COLUMNS.get(item);
}

export const isRightAligned = (field: DetailField) => field === 'amount' || field === 'usage' || field === 'price';

/** The usage written in a note as "用量：12,345 度" or "用量: 80" → "12,345"; "" when there is none. */
export function usageOf(note: string | undefined): string {
  return (note && /用量\s*[:：]\s*([\d,]+)/.exec(note)?.[1]) || '';
}

/** The unit price written in a note as "单价：1.05" or "单价: 1.05" → "1.05"; "" when there is none. */
export function unitPriceOf(note: string | undefined): string {
  return (note && /单价\s*[:：]\s*([\d.]+)/.exec(note)?.[1]) || '';
}

/** The records newest first; of one date, the later in the ledger first. */
export function newestFirst(records: readonly FinanceRecord[]): FinanceRecord[] {
  const out = [...records].reverse();
  // Array.prototype.sort is stable: the reversed ledger order holds within a date.
  return out.sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0));
}
