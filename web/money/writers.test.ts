import { describe, expect, it } from 'vitest';
import { summarizeByAccount } from './queries';
import type { FinanceRecord } from './record';
import {
  electricityTopUpRecord,
  payrollPaymentRecord,
  purchaseSettlementRecord,
  receivableReceiptRecord,
  reimbursementRecord,
} from './writers';

const today = '2026-12-13';

describe('records booked by other modules', () => {
  it.each([
    [
      'electricity top-up with a remark',
      electricityTopUpRecord({ meterName: '一楼总表', amount: 500.005, account: 'wechat', remark: '月初预存', today }),
      { date: today, kind: 'expense', category: '固定运营', item: '电费', amount: 500.01, account: 'wechat', note: '一楼总表 电费充值 · 月初预存' },
    ],
    [
      'electricity top-up without a remark',
      electricityTopUpRecord({ meterName: '一楼总表', amount: 200, account: 'company', remark: '  ', today }),
      { date: today, kind: 'expense', category: '固定运营', item: '电费', amount: 200, account: 'company', note: '一楼总表 电费充值' },
    ],
    [
      'purchase settlement with the order note',
      purchaseSettlementRecord({ orderCode: 'PO-20261213-01', supplierName: '可乐批发', total: 1234.5, account: 'bank', orderNote: '含运费', today }),
      { date: today, kind: 'expense', category: '商品采购', item: '商品进货', amount: 1234.5, account: 'bank', note: 'PO-20261213-01 · 可乐批发 · 含运费' },
    ],
    [
      'payroll payment: net pays summed in fen, dated the 18th',
      payrollPaymentRecord({ month: '2026-11', netPays: [3333.1, 3333.2, 3333.7], account: 'company' }),
      { date: '2026-11-18', kind: 'expense', category: '人力成本', item: '员工工资', amount: 10000, account: 'company', note: '2026-11 月工资发放（3 人）' },
    ],
    [
      'reimbursement with its own category and item',
      reimbursementRecord({ amount: 88.8, applicantName: '张三', spendDate: '2026-12-01', category: '设备维护', item: '维修', purpose: '换键盘', receipt: '发票 1 张', today }),
      { date: '2026-12-01', kind: 'expense', category: '设备维护', item: '维修', amount: 88.8, account: 'company', note: '报销 · 张三 · 换键盘 · 发票 1 张' },
    ],
    [
      'reimbursement falling back to 资金往来 / 报销 and today',
      reimbursementRecord({ amount: 20, applicantName: '李四', today }),
      { date: today, kind: 'expense', category: '资金往来', item: '报销', amount: 20, account: 'company', note: '报销 · 李四' },
    ],
    [
      'reimbursement with a category but no item takes the category as item',
      reimbursementRecord({ amount: 20, applicantName: '李四', category: '平台内容', today }),
      { date: today, kind: 'expense', category: '平台内容', item: '平台内容', amount: 20, account: 'company', note: '报销 · 李四' },
    ],
    [
      'receivable receipt',
      receivableReceiptRecord({ amount: 3000, account: 'bank', partner: '美团', billNo: 'AR-7', today }),
      { date: today, kind: 'income', item: '网费收入', amount: 3000, account: 'bank', note: '收款 · 美团 · AR-7' },
    ],
  ])('%s', (_, built, expected) => {
    expect(built).toEqual(expected);
  });
});

describe('summarizeByAccount', () => {
  const rec = (account: string, kind: FinanceRecord['kind'], amount: number): FinanceRecord => ({
    id: `${account}-${amount}`,
    date: '2026-03-01',
    kind,
    item: 'x',
    amount,
    account,
  });

  it('books records without an account to company, keeps accounts without records, and adds in fen', () => {
    const out = summarizeByAccount(
      [rec('', 'income', 0.1), rec('company', 'income', 0.2), rec('cash', 'expense', 33.1), rec('cash', 'expense', 33.2), rec('cash', 'income', 66.3)],
      { cash: 1000, idle: 50, broken: 'x' },
    );
    expect(out.company).toEqual({ opening: 0, income: 0.3, expense: 0, count: 2, balance: 0.3 });
    expect(out.cash).toEqual({ opening: 1000, income: 66.3, expense: 66.3, count: 3, balance: 1000 });
    expect(out.idle).toEqual({ opening: 50, income: 0, expense: 0, count: 0, balance: 50 });
    expect(out.broken).toEqual({ opening: 0, income: 0, expense: 0, count: 0, balance: 0 });
  });
});
