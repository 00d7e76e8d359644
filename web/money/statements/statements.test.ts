import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { presetRange } from '../../shell/dateRange';
import { toFen } from '../../shell/money';
import type { FinanceAccount } from '../accounts';
import type { FinanceRecord } from '../record';
import { balanceSheet, cashFlowStatement, groupLedger, incomeStatement, monthlyList, ORPHAN_ACCOUNT, statementsOf } from './statements';
import { recordsBehind, traceOfAccount, traceOfRow, traceTotalFen } from './trace';

let seq = 0;
const inc = (date: string, amount: number, item = '网费收入', account = 'company'): FinanceRecord => ({ id: `r${++seq}`, date, kind: 'income', item, amount, account });
const exp = (date: string, amount: number, category: string | undefined, item = '电费', account = 'company'): FinanceRecord => ({
  id: `r${++seq}`,
  date,
  kind: 'expense',
  item,
  amount,
  account,
  ...(category === undefined ? {} : { category }),
});
const acc = (id: string, name: string, opening: number): FinanceAccount => ({ id, name, kind: '银行账户', opening, enabled: true, sortOrder: 0 });

const income = (records: FinanceRecord[], from: string, to: string) => incomeStatement(groupLedger(records, from, to));
const cashFlow = (records: FinanceRecord[], accounts: FinanceAccount[], from: string, to: string) => cashFlowStatement(groupLedger(records, from, to), accounts, []);
const fen = (yuan: number) => toFen(yuan) ?? Number.NaN;
const rowsOf = (rows: { label: string; amount: number; ratio: number; depth: number }[]) => rows.map((r) => [r.depth, r.label, r.amount, r.ratio]);

// The clock stands just after midnight of New Year in a zone fourteen hours ahead of UTC, where
// the UTC date is still 31 December: "this month" and "last month" must be read locally.
describe('statements on a fixed clock in Pacific/Kiritimati', () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'Pacific/Kiritimati';
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 1, 0, 30));
  });
  afterAll(() => {
    vi.useRealTimers();
    process.env.TZ = zone;
  });

  it('reads the presets on the local date', () => {
    expect(new Date().toISOString().slice(0, 10)).toBe('2025-12-31');
    expect(presetRange('thisMonth')).toMatchObject({ from: '2026-01-01', to: '2026-01-31' });
    expect(presetRange('lastMonth')).toMatchObject({ from: '2025-12-01', to: '2025-12-31', label: '2025 年 12 月' });
  });

  describe('income statement', () => {
    it.each([
      {
        name: 'income items largest first, categories largest first with their items, then 未分类',
        records: [
          inc('2025-12-01', 300),
          inc('2025-12-02', 400, '商品零售'),
          exp('2025-12-03', 100, '固定运营', '电费'),
          exp('2025-12-04', 20.5, '固定运营', '水费'),
          exp('2025-12-05', 150, '人力成本', '员工工资'),
          exp('2025-12-06', 7, undefined, '杂费'),
          exp('2025-12-07', 3, '其他开销', '杂费'),
          inc('2025-11-30', 999), // before the range
          exp('2026-01-01', 999, '固定运营'), // after it
        ],
        incomeRows: [
          [0, '商品零售', 400, 57.1],
          [0, '网费收入', 300, 42.9],
        ],
        expenseRows: [
          [0, '人力成本', 150, 21.4],
          [1, '员工工资', 150, 21.4],
          [0, '固定运营', 120.5, 17.2],
          [1, '电费', 100, 14.3],
          [1, '水费', 20.5, 2.9],
          [0, '未分类', 10, 1.4],
        ],
        totals: { totalIncome: 700, totalExpense: 280.5, netProfit: 419.5, margin: 59.9 },
      },
      {
        name: 'without income: every ratio and the margin are 0',
        records: [exp('2025-12-03', 80, '设备维护', '维修'), exp('2025-12-03', 20, '设备维护', '装修')],
        incomeRows: [],
        expenseRows: [
          [0, '设备维护', 100, 0],
          [1, '维修', 80, 0],
          [1, '装修', 20, 0],
        ],
        totals: { totalIncome: 0, totalExpense: 100, netProfit: -100, margin: 0 },
      },
      {
        name: 'amounts added in fen: 0.1 + 0.2 is 0.3, a loss gives a negative margin',
        records: [inc('2025-12-10', 0.1), inc('2025-12-11', 0.2), exp('2025-12-12', 0.45, '平台内容', '点卡采购')],
        incomeRows: [[0, '网费收入', 0.3, 100]],
        expenseRows: [
          [0, '平台内容', 0.45, 150],
          [1, '点卡采购', 0.45, 150],
        ],
        totals: { totalIncome: 0.3, totalExpense: 0.45, netProfit: -0.15, margin: -50 },
      },
      { name: 'an empty range', records: [inc('2025-11-01', 5)], incomeRows: [], expenseRows: [], totals: { totalIncome: 0, totalExpense: 0, netProfit: 0, margin: 0 } },
    ])('$name', ({ records, incomeRows, expenseRows, totals }) => {
      const { from, to } = presetRange('lastMonth');
      const s = income(records, from, to);
      expect(rowsOf(s.incomeRows)).toEqual(incomeRows);
      expect(rowsOf(s.expenseRows)).toEqual(expenseRows);
      expect(s).toMatchObject({ from, to, ...totals });
      // The totals are the sums of their rows to the fen.
      expect(s.incomeRows.reduce((t, r) => t + fen(r.amount), 0)).toBe(fen(s.totalIncome));
      expect(s.expenseRows.filter((r) => r.depth === 0).reduce((t, r) => t + fen(r.amount), 0)).toBe(fen(s.totalExpense));
    });
  });

  describe('cash flow', () => {
    const accounts = [acc('acc_bank', '招商银行', 1000), acc('acc_cash', '前台现金', 200.5)];

    it.each([
      {
        name: 'opening from the records before the range, records after it left out',
        accounts,
        records: [
          inc('2025-10-05', 500, '网费收入', 'acc_bank'),
          exp('2025-11-30', 100, '固定运营', '电费', 'acc_bank'),
          inc('2025-12-01', 50, '网费收入', 'acc_bank'),
          exp('2025-12-31', 20, '固定运营', '电费', 'acc_bank'),
          inc('2026-01-01', 9999, '网费收入', 'acc_bank'),
          inc('2025-12-15', 0.3, '商品零售', 'acc_cash'),
        ],
        rows: [
          ['company', '公司账户', 0, 0, 0, 0, 0, 0],
          ['acc_bank', '招商银行', 1400, 50, 20, 30, 1430, 2],
          ['acc_cash', '前台现金', 200.5, 0.3, 0, 0.3, 200.8, 1],
        ],
        totals: { totalInflow: 50.3, totalOutflow: 20, totalNet: 30.3 },
      },
      {
        name: 'a deleted account in the range gives 未指定账户 with opening 0; before the range it gives none',
        accounts,
        records: [inc('2025-11-01', 70, '网费收入', 'acc_gone'), inc('2025-12-02', 40, '网费收入', 'acc_gone'), exp('2025-12-03', 15, '报销', '报销', 'acc_old')],
        rows: [
          ['company', '公司账户', 0, 0, 0, 0, 0, 0],
          ['acc_bank', '招商银行', 1000, 0, 0, 0, 1000, 0],
          ['acc_cash', '前台现金', 200.5, 0, 0, 0, 200.5, 0],
          [ORPHAN_ACCOUNT, '未指定账户', 0, 40, 15, 25, 25, 2],
        ],
        totals: { totalInflow: 40, totalOutflow: 15, totalNet: 25 },
      },
      {
        name: 'a store that holds "company" keeps its own name, opening and place',
        accounts: [acc('acc_bank', '招商银行', 0), acc('company', '基本户', 88)],
        records: [inc('2025-12-02', 12, '网费收入', 'company'), inc('2025-12-02', 1, '网费收入', '')],
        rows: [
          ['acc_bank', '招商银行', 0, 0, 0, 0, 0, 0],
          ['company', '基本户', 88, 13, 0, 13, 101, 2],
        ],
        totals: { totalInflow: 13, totalOutflow: 0, totalNet: 13 },
      },
    ])('$name', ({ accounts: list, records, rows, totals }) => {
      const { from, to } = presetRange('lastMonth');
      const s = cashFlow(records, list, from, to);
      expect(s.rows.map((r) => [r.account, r.accountName, r.opening, r.inflow, r.outflow, r.net, r.closing, r.txnCount])).toEqual(rows);
      expect(s).toMatchObject(totals);
      expect(s.rows.reduce((t, r) => t + fen(r.net), 0)).toBe(fen(s.totalNet));
    });
  });

  describe('balance sheet', () => {
    const accounts = [acc('acc_bank', '招商银行', 1000)];
    const records = [
      inc('2025-11-10', 300, '网费收入', 'acc_bank'),
      exp('2025-12-10', 120.25, '固定运营', '电费', 'acc_bank'),
      inc('2025-12-20', 80, '网费收入', 'acc_gone'),
      inc('2026-01-01', 50, '网费收入', 'company'),
    ];
    const exposure = { receivable: 500.1, payable: 2000 };

    it.each([
      // The range ends before 10 December: only the November income moved the bank.
      { preset: 'custom', from: '2025-11-01', to: '2025-12-09', cash: 1300, lines: [['公司账户', 0, true], ['招商银行', 1300, true]] },
      { preset: 'lastMonth', from: '', to: '', cash: 1179.75, lines: [['公司账户', 0, true], ['招商银行', 1179.75, true], ['未指定账户', 80, false]] },
      { preset: 'thisMonth', from: '', to: '', cash: 1229.75, lines: [['公司账户', 50, true], ['招商银行', 1179.75, true]] },
    ])('$preset: cash moves with the range, receivable and payable stay', ({ preset, from, to, cash, lines }) => {
      const range = preset === 'custom' ? { from, to } : presetRange(preset);
      const sheet = balanceSheet(cashFlow(records, accounts, range.from, range.to), exposure);
      expect(sheet.accounts.map((l) => [l.name, l.balance, l.counted])).toEqual(lines);
      expect(sheet).toMatchObject({ cash, receivable: 500.1, payable: 2000 });
      expect(fen(sheet.totalAssets)).toBe(fen(cash) + fen(500.1));
      expect(fen(sheet.netAssets)).toBe(fen(cash) + fen(500.1) - fen(2000));
    });
  });

  describe('monthly lists', () => {
    it('cover every month of the ledger in order across a year end and a leap day, whatever the range', () => {
      const records = [
        inc('2026-01-01', 10),
        exp('2025-12-31', 4, '固定运营'),
        inc('2025-12-01', 6),
        inc('2024-02-29', 1.1),
        exp('2024-02-01', 0.1, undefined),
        inc('', 100), // no date: counted nowhere in the months
        inc('2026-13-01', 100),
      ];
      const months = new Map();
      groupLedger(records, '2026-01-01', '2026-01-31', months);
      expect(monthlyList(months)).toEqual([
        { month: '2024-02', label: '2024 年 2 月', inflow: 1.1, outflow: 0.1, net: 1 },
        { month: '2025-12', label: '2025 年 12 月', inflow: 6, outflow: 4, net: 2 },
        { month: '2026-01', label: '2026 年 1 月', inflow: 10, outflow: 0, net: 10 },
      ]);
    });

    it('are built once per snapshot; a range or accounts change reuses them', () => {
      const snapshot = { records: [inc('2025-12-01', 6), inc('2026-01-05', 4, '网费收入', 'acc_bank')] };
      const accounts: FinanceAccount[] = [];
      const last = presetRange('lastMonth');
      const a = statementsOf(snapshot, accounts, last.from, last.to);
      expect(statementsOf(snapshot, accounts, last.from, last.to)).toBe(a);
      const now = presetRange('thisMonth');
      const b = statementsOf(snapshot, accounts, now.from, now.to);
      expect(b.cashFlow.monthly).toBe(a.cashFlow.monthly);
      expect(b.cashFlow.rows.map((r) => r.account)).toEqual(['company', ORPHAN_ACCOUNT]);
      const c = statementsOf(snapshot, [acc('acc_bank', '招商银行', 0)], now.from, now.to);
      expect(c.cashFlow.rows.map((r) => [r.account, r.closing])).toEqual([
        ['company', 6],
        ['acc_bank', 4],
      ]);
      expect(c.cashFlow.monthly).toBe(a.cashFlow.monthly);
      expect(statementsOf({ records: [...snapshot.records] }, accounts, now.from, now.to).cashFlow.monthly).not.toBe(a.cashFlow.monthly);
    });
  });

  it('traces every row to records whose total is its figure', () => {
    const accounts = [acc('acc_bank', '招商银行', 10)];
    const records = [
      inc('2025-12-01', 100.1, '网费收入', 'acc_bank'),
      inc('2025-12-02', 0.2, '网费收入'),
      inc('2025-12-03', 55, '商品零售', 'acc_gone'),
      exp('2025-12-04', 30.3, '固定运营', '电费', 'acc_bank'),
      exp('2025-12-05', 12, '固定运营', '水费'),
      exp('2025-12-06', 7.77, undefined, '杂费', 'acc_gone'),
      exp('2025-12-07', 1, '人力成本', '电费'), // the same item in another category
      inc('2025-11-30', 500, '网费收入', 'acc_bank'),
      exp('2026-01-01', 500, '固定运营', '电费'),
    ];
    const { from, to } = presetRange('lastMonth');
    const groups = groupLedger(records, from, to);
    const statement = incomeStatement(groups);
    const flow = cashFlowStatement(groups, accounts, []);
    const checked = [
      ...[...statement.incomeRows, ...statement.expenseRows].map((row) => ({ target: traceOfRow(row), figure: row.amount, label: row.label })),
      ...flow.rows.map((row) => ({ target: traceOfAccount(row), figure: row.net, label: row.accountName })),
    ];
    expect(checked.map((c) => c.label)).toEqual(['网费收入', '商品零售', '固定运营', '电费', '水费', '人力成本', '电费', '未分类', '公司账户', '招商银行', '未指定账户']);
    for (const { target, figure, label } of checked) {
      const behind = recordsBehind(records, from, to, target, accounts);
      expect(behind.length, label).toBeGreaterThan(0);
      expect(traceTotalFen(behind, target), label).toBe(fen(figure));
    }
  });
});
