// The records other modules book into the ledger, one builder per writer, so that dates,
// categories, items, fen rounding and note formats cannot drift between modules. Each writer
// calls `addRecord(builder(…))`, keeps the returned id, and undoes with `removeRecord(id)`.

import { todayText } from '../shell/dateRange';
import { fenToYuan, roundYuan, sumFen } from '../shell/money';
import { FINANCE_MSG, type FinanceRecord } from './record';

export type BookedRecord = Omit<FinanceRecord, 'id'>;

/** What a writer reports when the ledger refused without saying why. */
export const FINANCE_WRITE_FAILED = FINANCE_MSG.writeFailed;

const joinNote = (...parts: Array<string | undefined | null>) =>
  parts.map((p) => (typeof p === 'string' ? p.trim() : '')).filter(Boolean).join(' · ');

const yuan = (amount: number) => roundYuan(amount) ?? Number.NaN;

/** A prepaid top-up of a meter. */
export function electricityTopUpRecord(a: { meterName: string; amount: number; account: string; remark?: string; today?: string }): BookedRecord {
  return {
    date: a.today ?? todayText(),
    kind: 'expense',
    category: '固定运营',
    item: '电费',
    amount: yuan(a.amount),
    account: a.account,
    note: joinNote(`${a.meterName} 电费充值`, a.remark),
  };
}

/** Settling a stocked-in purchase order. */
export function purchaseSettlementRecord(a: {
  orderCode: string;
  supplierName: string;
  total: number;
  account: string;
  orderNote?: string;
  today?: string;
}): BookedRecord {
  return {
    date: a.today ?? todayText(),
    kind: 'expense',
    category: '商品采购',
    item: '商品进货',
    amount: yuan(a.total),
    account: a.account,
    note: joinNote(a.orderCode, a.supplierName, a.orderNote),
  };
}

/** Paying a month's approved payslips: one record for all, dated the 18th of the pay month. */
export function payrollPaymentRecord(a: { month: string; netPays: readonly number[]; account: string }): BookedRecord {
  return {
    date: `${a.month}-18`,
    kind: 'expense',
    category: '人力成本',
    item: '员工工资',
    amount: fenToYuan(sumFen(a.netPays)),
    account: a.account,
    note: `${a.month} 月工资发放（${a.netPays.length} 人）`,
  };
}

/** An approved reimbursement, always paid from the company account. */
export function reimbursementRecord(a: {
  amount: number;
  applicantName: string;
  spendDate?: string;
  category?: string;
  item?: string;
  purpose?: string;
  receipt?: string;
  today?: string;
}): BookedRecord {
  const category = a.category?.trim() || '资金往来';
  return {
    date: a.spendDate?.trim() || a.today || todayText(),
    kind: 'expense',
    category,
    item: a.item?.trim() || a.category?.trim() || '报销',
    amount: yuan(a.amount),
    account: 'company',
    note: joinNote(`报销 · ${a.applicantName}`, a.purpose, a.receipt),
  };
}

/** Receiving a receivable. */
export function receivableReceiptRecord(a: {
  amount: number;
  account: string;
  partner: string;
  billNo: string;
  incomeCategory?: string;
  today?: string;
}): BookedRecord {
  return {
    date: a.today ?? todayText(),
    kind: 'income',
    item: a.incomeCategory?.trim() || '网费收入',
    amount: yuan(a.amount),
    account: a.account,
    note: `收款 · ${a.partner} · ${a.billNo}`,
  };
}
