import { describe, expect, it } from 'vitest';
import { currentMeter, latestByMeter, meterInput, offeredMeters, owedOfMeter, readingUsages, reconcile, runwayDays, shareText, topUpPreview, unreadToday } from './electricViewModel';

const meter = (id: string, active = true) => ({ id, name: id, active });
const reading = (id: string, meterId: string, date: string, value: number, ratio = 1, price = 1) => ({ id, meterId, date, value, ratio, price });
const bill = (meterId: string, date: string, amount: number, dueAmount: number, status = dueAmount > 0 ? '欠费' : '已抵扣') => ({ meterId, date, amount, dueAmount, status });

describe('the meters readings and top-ups concern', () => {
  it.each([
    ['the first active meter', [meter('a', false), meter('b'), meter('c')], 'b', ['b', 'c']],
    ['the first meter when none is active', [meter('a', false), meter('b', false)], 'a', ['a']],
    ['no meter at all', [], null, []],
  ])('%s', (_, meters, current, offered) => {
    expect(currentMeter(meters)?.id ?? null).toBe(current);
    expect(offeredMeters(meters).map((m) => m.id)).toEqual(offered);
  });

  it('offers "抄表" until every active meter was read today, whatever the other meters did', () => {
    const meters = [meter('a'), meter('b'), meter('off', false)];
    const today = '2026-10-10';
    expect(unreadToday(meters, [reading('r1', 'a', today, 5)], today).map((m) => m.id)).toEqual(['b']);
    expect(unreadToday(meters, [reading('r1', 'a', today, 5), reading('r2', 'b', today, 5)], today)).toEqual([]);
    expect(unreadToday(meters, [reading('r1', 'a', '2026-10-09', 5), reading('r2', 'b', today, 5)], today).map((m) => m.id)).toEqual(['a']);
  });
});

describe('reading rows', () => {
  it("count from the meter's previous reading by date with the row's ratio, the first one its whole dial value", () => {
    const calc = (prev: number, curr: number, ratio: number) => ({ usage: (curr - prev) * ratio });
    const rows = [reading('r3', 'a', '2026-03-01', 160, 2), reading('r1', 'a', '2026-01-01', 100, 2), reading('x1', 'b', '2026-02-01', 50, 1), reading('r2', 'a', '2026-02-01', 130, 2)];
    expect(Object.fromEntries(readingUsages(rows, calc))).toEqual({ r1: 200, r2: 60, r3: 60, x1: 50 });
    expect(Object.fromEntries([...latestByMeter(rows)].map(([k, r]) => [k, r.id]))).toEqual({ a: 'r3', b: 'x1' });
  });
});

describe('the top-up preview of one meter', () => {
  const bills = [bill('a', '2026-01-01', 528, 528), bill('a', '2026-02-01', 264, 100.5), bill('a', '2026-03-01', 10, 0), bill('b', '2026-01-01', 999, 999), bill('a', '2026-04-01', 50, 50, '已取消')];

  it("sums only that meter's owing bills", () => {
    expect(owedOfMeter(bills, 'a')).toEqual({ fen: 62850, count: 2 });
    expect(owedOfMeter(bills, 'c')).toEqual({ fen: 0, count: 0 });
  });

  it.each([
    ['covers the arrears and keeps the rest', 80000, 0, 62850, { payFen: 62850, covers: true, restFen: 0, afterFen: 17150 }],
    ['pays part of them', 50000, 0, 62850, { payFen: 50000, covers: false, restFen: 12850, afterFen: 0 }],
    ['nothing owed', 10000, 1234, 0, { payFen: 0, covers: true, restFen: 0, afterFen: 11234 }],
    ['exactly the arrears', 62850, 0, 62850, { payFen: 62850, covers: true, restFen: 0, afterFen: 0 }],
  ])('%s', (_, amount, balance, owed, expected) => {
    expect(topUpPreview(amount, balance, owed)).toEqual(expected);
  });
});

describe('the prepaid runway', () => {
  it.each([
    ['90 days of 900 yuan last 100 days on 1000', [bill('a', '2026-07-13', 450, 0), bill('a', '2026-10-10', 450, 0)], 1000, 100],
    ['bills before the window and cancelled ones do not count', [bill('a', '2026-07-12', 9000, 0), bill('a', '2026-10-01', 900, 0), bill('a', '2026-10-02', 900, 0, '已取消')], 50, 5],
    ['no cost in the window', [bill('a', '2026-01-01', 900, 0)], 50, null],
    ['an empty balance', [bill('a', '2026-10-01', 900, 900)], 0, 0],
  ])('%s', (_, bills, balance, days) => {
    expect(runwayDays(bills, 'a', balance, '2026-10-10')).toBe(days);
  });
});

describe('the meter form', () => {
  const form = { name: ' 二楼分表 ', location: ' 二楼 ', serial: ' 123 ', ratio: '40', price: '0.72', note: '  ' };
  it.each([
    ['a blank name', { name: '  ' }, '请填写电表名称'],
    ['a ratio of 0', { ratio: '0' }, '倍率必须大于 0'],
    ['a ratio that is no number', { ratio: 'abc' }, '倍率必须大于 0'],
    ['a negative price', { price: '-1' }, '单价必须大于 0'],
    ['an empty price', { price: '' }, '单价必须大于 0'],
  ])('refuses %s', (_, change, error) => {
    expect(meterInput({ ...form, ...change })).toEqual({ ok: false, error });
  });

  it('trims the texts and drops an empty note', () => {
    expect(meterInput(form)).toEqual({ ok: true, input: { name: '二楼分表', location: '二楼', serial: '123', ratio: 40, price: 0.72 } });
  });

  it('keeps the share to one decimal', () => {
    expect([shareText(1, 3), shareText(2, 3), shareText(0, 0)]).toEqual(['33.3', '66.7', '0.0']);
  });
});

describe('the reconciliation trace', () => {
  const top = (id: string, amount: number, ref: string, fields = {}) => ({ id, meterId: 'a', amount, kind: '充值', ref, ...fields });
  const move = (id: string, amount: number, meterId = 'a') => ({ id, meterId, amount, kind: '抵扣', ref: 'EL-1' });
  const expense = (id: string, amount: number, item = '电费') => ({ id, date: '2026-10-10', kind: 'expense', category: '固定运营', item, amount, account: 'acc' });

  it('runs the balance from the opening one and finds each exception once', () => {
    const entries = [top('t1', 800, 'f1'), move('d1', -528), move('x1', -5, 'b'), top('t2', 100, 'f2', { revokedAt: '2026-10-11' }), top('t3', 50, 'f3'), top('t4', 70, 'f4'), top('b1', 30, 'fb', { meterId: 'b' })];
    const records = [expense('f1', 800), expense('f2', 100), expense('f4', 60), expense('fb', 30), expense('f9', 12), expense('w1', 99, '水费')];
    const { rows, orphans, problems } = reconcile('a', 10, entries, records);
    expect(rows.map((r) => [r.entry.id, r.runningFen, r.problem ?? ''])).toEqual([
      ['t1', 81000, ''],
      ['d1', 28200, ''],
      ['t2', 38200, '已撤销的充值仍有支出'],
      ['t3', 43200, '找不到对应的财务支出'],
      ['t4', 50200, '支出金额与充值不符'],
    ]);
    expect(rows[0].record?.id).toBe('f1');
    expect(orphans.map((r) => r.id)).toEqual(['f9']);
    expect(problems).toBe(4);
  });
});
