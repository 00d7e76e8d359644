import { describe, expect, it } from 'vitest';
import type { FinanceRecord } from '../../record';
import { toFen } from '../../../shell/money';
import { amountFen } from '../../../shell/money';
import { changeText, deriveExpenses } from './expenseData';
import { detailColumnsOf, newestFirst, unitPriceOf, usageOf } from './itemDetail';

let seq = 0;
const ex = (date: string, category: string | undefined, item: string, amount: number, extra: Partial<FinanceRecord> = {}): FinanceRecord => ({
  id: `r${++seq}`,
  date,
  kind: 'expense',
  ...(category ? { category } : {}),
  item,
  amount,
  account: 'company',
  ...extra,
});

// March 2026; its previous period is 2026-01-29 … 2026-02-28.
const MARCH = { from: '2026-03-01', to: '2026-03-31' };

const LEDGER: FinanceRecord[] = [
  ex('2026-03-02', '固定运营', '电费', 100.1, { note: '用量：1,001 度 · 单价：0.10' }),
  ex('2026-03-05', '固定运营', '水费', 0.1),
  ex('2026-03-06', '固定运营', '水费', 0.2),
  ex('2026-03-07', '固定运营', '杂费', 9.7), // not a minor item of 固定运营
  ex('2026-02-28', '固定运营', '电费', 50), // previous period, last day
  ex('2026-01-28', '固定运营', '电费', 999), // before the previous period
  ex('2026-03-10', '人力成本', '员工工资', 1000), // nothing the period before
  ex('2026-02-10', '商品采购', '商品进货', 300), // previous period only
  ex('2026-03-11', '平台内容', '游戏特权', 1.19),
  ex('2026-02-11', '平台内容', '游戏特权', 1.12),
  ex('2026-03-12', '设备维护', '维修', 2),
  ex('2026-02-12', '设备维护', '维修', 3),
  ex('2026-03-15', undefined, '未分类', 20), // expense without a category
  ex('2026-03-16', '其他开销', '杂费', 30), // a category outside the table
  { id: 'in1', date: '2026-03-03', kind: 'income', item: '电费', amount: 5, account: 'company' },
  ex('2026-04-01', '固定运营', '电费', 77), // after the range
];

describe('the range broken down by category', () => {
  const b = deriveExpenses(LEDGER, MARCH);
  const cat = (name: string) => b.categories.find((c) => c.meta.name === name);

  it('totals every expense of the range, categorised or not, and leaves out categories without any', () => {
    expect(b.total).toBe(1163.29); // 110.10 + 1000 + 1.19 + 2 + 20 + 30 (incomes and other dates excluded)
    expect(b.categories.map((c) => c.meta.name)).toEqual(['固定运营', '人力成本', '设备维护', '平台内容']);
  });

  it.each([
    // name, total, previous, change, share of S
    ['固定运营', 110.1, 50, 120.2, 9.5],
    ['人力成本', 1000, 0, 0, 86], // no previous total: no change, so no badge
    ['设备维护', 2, 3, -33.3, 0.2],
    ['平台内容', 1.19, 1.12, 6.3, 0.1], // 6.25 % rounds half up (in floats it is 6.2499…)
  ])('%s: total %s, previous %s, change %s %%, share %s %%', (name, total, previous, change, share) => {
    expect(cat(name)).toMatchObject({ total, previous, change, share });
  });

  it('adds an item outside the category to the category and to no item row', () => {
    const fixed = cat('固定运营')!;
    expect(fixed.items).toEqual([
      { name: '电费', total: 100.1, share: 91 },
      { name: '水费', total: 0.3, share: 0 },
    ]);
    const itemsFen = fixed.items.reduce((s, i) => s + Math.round(i.total * 100), 0);
    expect(itemsFen).toBeLessThan(fixed.fen);
  });

  it('indexes the range records by item only, so an income named like a minor item is listed', () => {
    expect(b.byItem.get('电费')?.map((r) => r.id)).toEqual([LEDGER[0]!.id, 'in1']);
    expect(b.byItem.get('商品进货')).toBeUndefined();
  });

  it('has nothing for a range without expenses', () => {
    const empty = deriveExpenses(LEDGER, { from: '2027-01-01', to: '2027-01-31' });
    expect(empty).toMatchObject({ total: 0, categories: [] });
  });
});

it.each([
  [120.2, '+120.2%'],
  [0.1, '+0.1%'],
  [-33.3, '-33.3%'],
  [-5, '-5.0%'],
])('a change of %s reads %s', (change, text) => {
  expect(changeText(change)).toBe(text);
});

describe('figures read from the note', () => {
  it.each([
    ['用量：12,345 度 · 单价：1.05', '12,345', '1.05'],
    ['用量: 80 吨 · 单价: 1.05', '80', '1.05'],
    ['用量:   7度，单价:0.8元', '7', '0.8'],
    ['东区电表 电费充值', '', ''],
    ['用量 很多', '', ''],
    ['', '', ''],
    [undefined, '', ''],
  ])('%j → 用量 %j, 单价 %j', (note, usage, price) => {
    expect(usageOf(note)).toBe(usage);
    expect(unitPriceOf(note)).toBe(price);
  });
});

describe('detail tables', () => {
  it.each([
    ['电费', ['日期', '用量(度)', '单价', '金额', '账户']],
    ['水费', ['日期', '用量(吨)', '单价', '金额', '账户']],
    ['员工工资', ['发放日期', '名目', '实发金额', '账户', '备注']],
    ['股东预支', ['日期', '股东 / 事由', '金额', '支付方式', '备注']],
  ])('%s has the columns %j', (item, labels) => {
    expect(detailColumnsOf(item)?.map((c) => c.label)).toEqual(labels);
  });

  it('every minor item of the table has a column set, and nothing else has', () => {
    const minor = ['电费', '水费', '网络宽带', '员工工资', '工资预支', '奖金补贴', '商品货款', '商品进货', '酒水采购', '装修', '维修', '游戏特权', '点卡采购', '股东预支', '报销', '备用金'];
    expect(minor.filter((item) => !detailColumnsOf(item))).toEqual([]);
    expect(detailColumnsOf('杂费')).toBeUndefined();
    expect(detailColumnsOf('constructor')).toBeUndefined();
  });

  it('lists rows newest first, the later booking first within a day', () => {
    const rows = [ex('2026-03-01', '固定运营', '电费', 1, { id: 'a' }), ex('2026-03-09', '固定运营', '电费', 1, { id: 'b' }), ex('2026-03-01', '固定运营', '电费', 1, { id: 'c' })];
    expect(newestFirst(rows).map((r) => r.id)).toEqual(['b', 'c', 'a']);
  });
});

it.each([0, 0.01, 0.1 + 0.2, 1.005, 2.675, -1.005, 7 * 0.145, 1234567.89, 19.999, 1e-7, 12345678901234.56, 1e20, Number.NaN, Number.POSITIVE_INFINITY])(
  'the fen of %s are those of toFen',
  (amount) => {
    expect(amountFen(amount)).toBe(toFen(amount) ?? 0);
  },
);
