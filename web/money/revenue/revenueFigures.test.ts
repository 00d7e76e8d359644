import { describe, expect, it } from 'vitest';
import type { FinanceAccount } from '../accounts';
import type { FinanceRecord } from '../record';
import { axisExtent, axisTick, deriveRevenue, distribution, prevTotalText, rateBadge, revenueCards, revenueFigures, sourceColour } from './revenueFigures';

let seq = 0;
const inc = (date: string, amount: number, item = '网费收入', account = 'company'): FinanceRecord => ({ id: `r${++seq}`, date, kind: 'income', item, amount, account });
const exp = (date: string, amount: number): FinanceRecord => ({ id: `r${++seq}`, date, kind: 'expense', category: '固定运营', item: '电费', amount, account: 'company' });
const acc = (id: string, name: string): FinanceAccount => ({ id, name, kind: '现金', opening: 0, enabled: true, sortOrder: 0 });

describe('revenue figures', () => {
  it('averages over the dates with income, names the earlier of two best days and keeps first-seen order among equal sources', () => {
    const days = [2, 5, 7, 9, 12, 15, 18, 21, 25, 30];
    const records = [
      ...days.map((d) => inc(`2026-03-${String(d).padStart(2, '0')}`, d === 9 || d === 21 ? 500 : 100.01, d % 2 ? '商品零售' : '网费收入')),
      exp('2026-03-04', 999),
      inc('2026-04-01', 50),
    ];
    const f = deriveRevenue(records, '2026-03-01', '2026-03-31');
    expect(f.total).toBe(180_008);
    expect(f.incomeDays).toBe(10);
    expect(f.average).toBe(18_001); // 1800.08 ÷ 10, half up to the fen
    expect(f.best).toMatchObject({ date: '2026-03-09', label: '03/09', fen: 50_000 });
    expect(f.daily.map((d) => d.label)).toEqual(days.map((d) => `03/${String(d).padStart(2, '0')}`));
    // 商品零售: 5, 7, 9 (500), 15, 21 (500), 25 = 4 × 100.01 + 1000; 网费收入: 2, 12, 18, 30 = 4 × 100.01
    expect(f.categories.map((c) => [c.name, c.fen, c.share])).toEqual([
      ['商品零售', 140_004, 77.8],
      ['网费收入', 40_004, 22.2],
    ]);
    const tie = deriveRevenue([inc('2026-03-01', 10, 'B'), inc('2026-03-02', 10, 'A'), inc('2026-03-03', 10, 'B'), inc('2026-03-03', 10, 'A')], '2026-03-01', '2026-03-31');
    expect(tie.categories.map((c) => c.name)).toEqual(['B', 'A']);
  });

  it('compares with the previous period of the same length', () => {
    // March 2026 against January 29 – February 28; March 2028 against January 30 – February 29.
    const records = [inc('2026-01-28', 999), inc('2026-01-29', 100), inc('2026-02-28', 100), inc('2026-03-01', 250)];
    expect(deriveRevenue(records, '2026-03-01', '2026-03-31')).toMatchObject({ prevTotal: 20_000, rate: 25 });
    const leap = [inc('2028-01-29', 999), inc('2028-01-30', 300), inc('2028-02-29', 100), inc('2028-03-10', 200)];
    expect(deriveRevenue(leap, '2028-03-01', '2028-03-31')).toMatchObject({ prevTotal: 40_000, rate: -50 });
  });

  it('sets beside each day the income of the previous period on the same day offset', () => {
    // The tenth day of March 2028 against the tenth of its previous period, February 8.
    const records = [inc('2028-02-08', 70), inc('2028-02-09', 5), inc('2028-03-01', 1), inc('2028-03-10', 200), inc('2028-01-30', 30)];
    expect(deriveRevenue(records, '2028-03-01', '2028-03-31').daily.map((d) => [d.label, d.prevFen])).toEqual([
      ['03/01', 3000],
      ['03/10', 7000],
    ]);
  });

  it('gives a previous period without income a green +0.0%', () => {
    expect(rateBadge(deriveRevenue([inc('2026-03-02', 5)], '2026-03-01', '2026-03-31').rate)).toEqual({ text: '+0.0%', up: true });
  });

  it.each([
    [33.3, '+33.3%', true],
    [-12.3, '-12.3%', false],
  ])('badges a rate of %d as %s', (rate, text, up) => {
    expect(rateBadge(rate)).toEqual({ text, up });
  });

  it.each([
    [8_000_000, '¥8.0万'],
    [1_000_000, '¥1.0万'],
    [1_234_500, '¥1.2万'],
    [1_235_000, '¥1.2万'],
    [1_250_000, '¥1.3万'],
    [850_000, '¥8,500'],
    [850_050, '¥8,500.5'],
    [0, '¥0'],
  ])('writes a previous total of %i fen as %s', (fen, text) => {
    expect(prevTotalText(fen)).toBe(text);
  });

  it('writes the four cards, with "暂无数据" without income', () => {
    const f = deriveRevenue([inc('2026-02-15', 80_000), inc('2026-03-03', 300.5, '酒店房费'), inc('2026-03-04', 200)], '2026-03-01', '2026-03-31');
    expect(revenueCards(f, '2026 年 3 月').map((c) => [c.value, c.caption])).toEqual([
      ['¥500.50', '2026 年 3 月 · 对比上期 ¥8.0万'],
      ['¥250.25', '按 2 个有收入的日期计算'],
      ['¥300.50', '03/03 创下'],
      ['2', '主要来源：酒店房费'],
    ]);
    const none = revenueCards(deriveRevenue([], '2026-03-01', '2026-03-31'), '自定义');
    expect(none.map((c) => [c.value, c.caption])).toEqual([
      ['¥0.00', '自定义 · 对比上期 ¥0'],
      ['¥0.00', '按 0 个有收入的日期计算'],
      ['¥0.00', '暂无数据'],
      ['0', '暂无数据'],
    ]);
  });

  it.each([
    ['8000 to 12000', [8000, 9500, 12000], [6400, 13600]],
    ['1000 and 5000', [1000, 5000], [0, null]],
    ['no income', [], [0, null]],
    ['a single day', [100], [92, 108]],
    ['10 and 20', [10, 20], [6, 24]],
  ])('gives the value axis of %s', (_name, totals, extent) => {
    expect(axisExtent(totals.map((y) => ({ fen: y * 100 })))).toEqual(extent);
  });

  it.each([
    [9999, '9999'],
    [10000, '1万'],
    [12500, '1.25万'],
  ])('writes the axis tick %d as %s', (value, text) => {
    expect(axisTick(value)).toBe(text);
  });

  it('distributes over accounts when two took income, else over months; six rows and the rest counted', () => {
    const accounts = [acc('acc_wx', '微信')];
    const one = deriveRevenue([inc('2026-03-01', 100), inc('2026-04-01', 300)], '2026-01-01', '2026-12-31');
    expect(distribution(one, accounts)).toMatchObject({ title: '月度分布', caption: '各月收入金额', hidden: 0 });
    expect(distribution(one, accounts).rows.map((r) => [r.label, r.share, Number(r.bar.toFixed(3))])).toEqual([
      ['2026 年 03 月', 25, 33.333],
      ['2026 年 04 月', 75, 100],
    ]);
    const two = deriveRevenue([inc('2026-03-01', 1, '网费收入', 'company'), inc('2026-03-02', 999, '网费收入', 'acc_wx')], '2026-03-01', '2026-03-31');
    expect(distribution(two, accounts)).toMatchObject({ title: '账户分布', caption: '收入进入各账户的金额' });
    expect(distribution(two, accounts).rows.map((r) => [r.label, r.share, r.bar])).toEqual([
      ['微信', 99.9, 100],
      ['公司账户', 0.1, 2],
    ]);
    const eight = deriveRevenue(
      Array.from({ length: 8 }, (_, i) => inc(`2026-${String(i + 1).padStart(2, '0')}-10`, 100 + i, `来源${i}`)),
      '2026-01-01',
      '2026-08-31',
    );
    const d = distribution(eight, accounts);
    expect(d.rows.map((r) => r.label)).toEqual(['01', '02', '03', '04', '05', '06'].map((m) => `2026 年 ${m} 月`));
    expect(d.hidden).toBe(2);
    expect(eight.categories).toHaveLength(8);
    expect(distribution(deriveRevenue([], '2026-03-01', '2026-03-31'), accounts)).toMatchObject({ rows: [], hidden: 0 });
  });

  it('colours the known sources by name and the others by their place in the cycle', () => {
    expect(['网费收入', '酒店房费', '会员充值', '商品零售', '饮料', '赛事', '场地', '广告'].map(sourceColour)).toEqual([
      '#3b82f6',
      '#8b5cf6',
      '#8b5cf6',
      '#10b981',
      '#ef4444',
      '#06b6d4',
      '#3b82f6',
      '#10b981',
    ]);
  });

  it('estimates the rest of a range that holds today from the same weekdays of the last four weeks', () => {
    // Sunday 15 March 2026: Mondays average (4 × 100 + 20) ÷ 4, Saturdays 10 ÷ 4; 14 February is a fifth week back.
    const records = [
      ...['2026-02-16', '2026-02-23', '2026-03-02', '2026-03-09'].map((d) => inc(d, 100)),
      inc('2026-03-09', 20),
      inc('2026-03-14', 10),
      inc('2026-02-14', 999),
    ];
    const p = deriveRevenue(records, '2026-03-01', '2026-03-31', '2026-03-15').projection!;
    expect(p.total).toBe(55_000); // 230 so far + 3 Mondays × 105 + 2 Saturdays × 2.50
    expect(p.days).toHaveLength(16);
    expect(p.days.filter((d) => d.fen > 0).map((d) => [d.label, d.fen])).toEqual([
      ['03/16', 10_500],
      ['03/21', 250],
      ['03/23', 10_500],
      ['03/28', 250],
      ['03/30', 10_500],
    ]);
    for (const today of [undefined, '2026-03-31', '2026-04-01', '2026-02-28']) expect(deriveRevenue(records, '2026-03-01', '2026-03-31', today).projection).toBeNull();
  });

  it('derives once per snapshot and range', () => {
    const snapshot = { records: [inc('2026-03-01', 1)] };
    const first = revenueFigures(snapshot, '2026-03-01', '2026-03-31');
    expect(revenueFigures(snapshot, '2026-03-01', '2026-03-31')).toBe(first);
    expect(revenueFigures(snapshot, '2026-03-01', '2026-03-30')).not.toBe(first);
    expect(revenueFigures({ records: snapshot.records }, '2026-03-01', '2026-03-31')).not.toBe(first);
  });
});
