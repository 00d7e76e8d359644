import { describe, expect, it } from 'vitest';
import { toFen } from '../../../shell/money';
import type { FinanceRecord } from '../../record';
import { amountFen } from '../../../shell/money';
import { deriveLedgerFigures, deriveRangeFigures, monthlyProfitList, overviewFigures } from './overviewFigures';
import { changeBadge, signedMoney, tenThousands } from './overviewText';

let seq = 0;
const inc = (date: string, amount: number, item = '网费收入'): FinanceRecord => ({ id: `r${++seq}`, date, kind: 'income', item, amount, account: 'company' });
const exp = (date: string, amount: number, category = '固定运营', item = '电费'): FinanceRecord => ({
  id: `r${++seq}`,
  date,
  kind: 'expense',
  category,
  item,
  amount,
  account: 'company',
});

describe('overview: amounts in fen', () => {
  it.each([12.34, 0.1 + 0.2, 1.005, 2.675, 7 * 0.145, 10_000_000_000.01, 0.004, 1e-7, -80.5, 33.333333])('%d gives the fen of the decimal rounding', (amount) => {
    expect(amountFen(amount)).toBe(toFen(amount));
  });

  it('counts a non-number as 0', () => {
    expect(amountFen(Number.NaN)).toBe(0);
  });
});

describe('overview: period cards', () => {
  // March 2025 has 31 days; its previous period is 29 January to 28 February.
  const records = [
    inc('2025-01-28', 999), // before the previous period
    inc('2025-01-29', 400),
    exp('2025-02-28', 150.1),
    inc('2025-03-01', 100.1),
    inc('2025-03-31', 400.2),
    exp('2025-03-15', 0.1),
    exp('2025-03-15', 0.2),
    inc('2025-04-01', 7777),
  ];

  it('adds the range and the previous period exactly, in fen', () => {
    const f = deriveRangeFigures(records, '2025-03-01', '2025-03-31');
    expect(f).toMatchObject({ days: 31, income: 50030, expense: 30, net: 50000, expenseCount: 2 });
    expect(f.previous).toEqual({ income: 40000, expense: 15010, net: 24990 });
    // (50030 − 40000) ÷ 40000 = 25.075 % → 25.1; (30 − 15010) ÷ 15010 = −99.80 %; (50000 − 24990) ÷ 24990 = 100.08 %.
    expect(f.change).toEqual({ income: 25.1, expense: -99.8, net: 100.1 });
    expect(f.margin).toBe(99.9);
  });

  it.each([
    // The range: income 100, expense 100, net 0.
    { name: 'without income', prev: [exp('2025-02-10', 50)], change: { income: null, expense: 100, net: 100 } },
    { name: 'without records', prev: [], change: { income: null, expense: null, net: null } },
    { name: 'with a loss', prev: [inc('2025-02-10', 20), exp('2025-02-11', 120)], change: { income: 400, expense: -16.7, net: 100 } },
    { name: 'with the same figures', prev: [inc('2025-02-10', 100), exp('2025-02-11', 100)], change: { income: 0, expense: 0, net: null } },
  ])('changes against a previous period $name', ({ prev, change }) => {
    const f = deriveRangeFigures([...prev, inc('2025-03-02', 100), exp('2025-03-02', 100)], '2025-03-01', '2025-03-31');
    expect(f.change).toEqual(change);
    // No previous value: the badge reads "—".
    expect(changeBadge(f.change.income, true).text).toBe(change.income === null ? '—' : `${change.income.toFixed(1)}%`);
  });

  it.each([
    { income: [0.05], from: '2025-03-01', to: '2025-03-02', daily: 3 }, // 2.5 fen → 3
    { income: [100], from: '2025-03-01', to: '2025-03-03', daily: 3333 },
    { income: [0.01, 0.02], from: '2025-03-01', to: '2025-03-02', daily: 2 }, // 1.5 fen → 2
    { income: [], from: '2025-03-01', to: '2025-03-31', daily: 0 },
  ])('日均 of $income over $from … $to is $daily fen', ({ income, from, to, daily }) => {
    const f = deriveRangeFigures(income.map((a) => inc(from, a)), from, to);
    expect(f.dailyIncome).toBe(daily);
    if (income.length === 0) expect(f.margin).toBeNull();
  });

  it('keeps the best income day of the range; among equal days the first in ledger order', () => {
    const list = [inc('2025-03-20', 300), exp('2025-03-05', 900), inc('2025-03-05', 100), inc('2025-03-05', 200), inc('2025-03-10', 250)];
    expect(deriveRangeFigures(list, '2025-03-01', '2025-03-31').bestDay).toEqual({ date: '2025-03-20', income: 30000 });
    expect(deriveRangeFigures([], '2025-03-01', '2025-03-31').bestDay).toBeNull();
  });

  it('gives one trend point per date with records, in date order, with MM-DD labels', () => {
    const list = [exp('2025-03-09', 5), inc('2025-03-02', 1.1), inc('2025-03-09', 2.2), inc('2025-03-02', 3.3), inc('2025-04-01', 1)];
    expect(deriveRangeFigures(list, '2025-03-01', '2025-03-31').trend).toEqual([
      { date: '2025-03-02', label: '03-02', income: 4.4, expense: 0 },
      { date: '2025-03-09', label: '03-09', income: 2.2, expense: 5 },
    ]);
  });
});

describe('overview: expense structure', () => {
  it('lists at most five categories, largest first, equal ones in table order, with shares of all expenses', () => {
    const list = [
      exp('2025-03-01', 100, '资金往来'),
      exp('2025-03-01', 300, '人力成本'),
      exp('2025-03-01', 100, '设备维护'),
      exp('2025-03-01', 50, '平台内容'),
      exp('2025-03-01', 100, '商品采购'),
      exp('2025-03-01', 10, '固定运营'),
      exp('2025-03-01', 6, '其他自定义'),
      inc('2025-03-01', 5000),
    ];
    const top = deriveRangeFigures(list, '2025-03-01', '2025-03-31').topCategories;
    // 666 in all: 300 → 45.045 % → 45.0; 100 → 15.015 % → 15.0; 50 → 7.507 % → 7.5.
    expect(top.map((c) => [c.name, c.fen, c.share])).toEqual([
      ['人力成本', 30000, 45],
      ['商品采购', 10000, 15],
      ['设备维护', 10000, 15],
      ['资金往来', 10000, 15],
      ['平台内容', 5000, 7.5],
    ]);
  });
});

describe('overview: monthly profit list', () => {
  it('groups every record by month, skipping empty months, with margins and whole-percent changes', () => {
    const list = [
      inc('2025-04-10', 300),
      inc('2025-01-05', 1000),
      exp('2025-01-20', 800), // profit 200
      inc('2025-03-03', 500),
      exp('2025-03-04', 200.5), // profit 299.5: (299.5 − 200) ÷ 200 = 49.75 % → 50
      exp('2025-05-01', 300), // profit −300 after 300: −200 %
      inc('2025-06-01', 10), // (10 + 300) ÷ 300 = 103.3 % → 103
      exp('2025-07-01', 20), // profit −20 after 10: −300 %
      inc('2025-08-01', 10), // (10 − (−20)) ÷ 20 = 150 %
    ];
    expect(monthlyProfitList(list)).toEqual([
      { month: '2025-01', label: '2025 年 1 月', income: 1000, expense: 800, profit: 200, margin: 20, momProfit: null, txnCount: 2 },
      { month: '2025-03', label: '2025 年 3 月', income: 500, expense: 200.5, profit: 299.5, margin: 59.9, momProfit: 50, txnCount: 2 },
      { month: '2025-04', label: '2025 年 4 月', income: 300, expense: 0, profit: 300, margin: 100, momProfit: 0, txnCount: 1 },
      { month: '2025-05', label: '2025 年 5 月', income: 0, expense: 300, profit: -300, margin: 0, momProfit: -200, txnCount: 1 },
      { month: '2025-06', label: '2025 年 6 月', income: 10, expense: 0, profit: 10, margin: 100, momProfit: 103, txnCount: 1 },
      { month: '2025-07', label: '2025 年 7 月', income: 0, expense: 20, profit: -20, margin: 0, momProfit: -300, txnCount: 1 },
      { month: '2025-08', label: '2025 年 8 月', income: 10, expense: 0, profit: 10, margin: 100, momProfit: 150, txnCount: 1 },
    ]);
  });

  it.each([
    { name: 'a zero-profit month', months: [[100, 100], [50, 0]], changes: [null, null] },
    { name: 'a month after it', months: [[100, 100], [50, 0], [75, 0]], changes: [null, null, 50] },
    { name: 'half a percent rounds up', months: [[200, 0], [201, 0]], changes: [null, 1] },
    { name: 'just under half a percent rounds down', months: [[1000, 0], [1004.99, 0]], changes: [null, 0] },
  ])('momProfit with $name', ({ months, changes }) => {
    const list = months.flatMap(([i, e], n) => {
      const month = `2025-${String(n + 1).padStart(2, '0')}-01`;
      return [inc(month, i!), ...(e ? [exp(month, e)] : [])];
    });
    expect(monthlyProfitList(list).map((r) => r.momProfit)).toEqual(changes);
  });
});

describe('overview: latest records', () => {
  it('takes the ten latest dates of the whole ledger; equal dates keep ledger order', () => {
    const list = [
      inc('2025-01-03', 1, 'a'),
      inc('2025-05-01', 1, 'b'),
      inc('2025-05-01', 1, 'c'),
      inc('2024-12-31', 1, 'd'),
      inc('2025-05-02', 1, 'e'),
      inc('2025-02-01', 1, 'f'),
      inc('2025-02-01', 1, 'g'),
      inc('2025-02-01', 1, 'h'),
      inc('2025-02-01', 1, 'i'),
      inc('2025-03-01', 1, 'j'),
      inc('2025-02-01', 1, 'k'),
      inc('2025-05-01', 1, 'l'),
      inc('2025-02-01', 1, 'm'),
    ];
    expect(deriveLedgerFigures(list).recent.map((r) => r.item)).toEqual(['e', 'b', 'c', 'l', 'j', 'f', 'g', 'h', 'i', 'k']);
    expect(deriveLedgerFigures(list.slice(0, 3)).recent.map((r) => r.item)).toEqual(['b', 'c', 'a']);
  });
});

describe('overview: texts', () => {
  it.each([
    { change: 12.34, rising: true, badge: { text: '12.3%', direction: 'up', good: true } },
    { change: -4.5, rising: true, badge: { text: '4.5%', direction: 'down', good: false } },
    { change: 8, rising: false, badge: { text: '8.0%', direction: 'up', good: false } },
    { change: -8, rising: false, badge: { text: '8.0%', direction: 'down', good: true } },
    { change: 0, rising: true, badge: { text: '0.0%', direction: 'up', good: true } },
    { change: null, rising: true, badge: { text: '—', direction: null, good: null } },
  ])('badge of $change (rising good: $rising)', ({ change, rising, badge }) => {
    expect(changeBadge(change, rising)).toEqual(badge);
  });

  it.each([
    [12345, '+¥123.45'],
    [-8000, '-¥80.00'],
    [0, '¥0.00'],
    [123456789, '+¥1,234,567.89'],
  ])('net of %d fen reads %s', (fen, text) => {
    expect(signedMoney(fen)).toBe(text);
    expect(signedMoney(fen, false)).toBe('—');
  });

  it.each([
    [0, '0万'],
    [20000, '2万'],
    [25000, '3万'],
    [4999, '0万'],
    [1_500_000, '150万'],
  ])('axis tick %d reads %s', (value, text) => {
    expect(tenThousands(value)).toBe(text);
  });
});

describe('overview: memoised per snapshot and range', () => {
  it('derives once per snapshot and range', () => {
    const snapshot = { records: [inc('2025-03-02', 10)] };
    const a = overviewFigures(snapshot, '2025-03-01', '2025-03-31');
    const b = overviewFigures(snapshot, '2025-03-01', '2025-03-31');
    expect(b.range).toBe(a.range);
    expect(b.ledger).toBe(a.ledger);
    const c = overviewFigures(snapshot, '2025-02-01', '2025-02-28');
    expect(c.range).not.toBe(a.range);
    expect(c.ledger).toBe(a.ledger);
    expect(overviewFigures({ records: snapshot.records }, '2025-03-01', '2025-03-31').range).not.toBe(a.range);
  });
});
