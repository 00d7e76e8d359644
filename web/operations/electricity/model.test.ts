import { describe, expect, it } from 'vitest';
import { calcUsage, entriesInOrder, nextBillCode, normalizeBill, normalizeEntry, parseCreatedAt, sortBills, type ElectricBill } from './model';
import { SEED_BILLS, SEED_READINGS } from './seed';
import { computeBillStats, computeGroupByMeter, computeGroupByMonth } from './statistics';

describe('usage and cost', () => {
  const cases: Array<[number, number, number, number, { diff: number; usage: number; amount: number }]> = [
    [100, 101.5, 1, 0.69, { diff: 1.5, usage: 1.5, amount: 1.04 }], // 1.035 up, not the binary 1.0349…
    [400, 500, 8, 0.66, { diff: 100, usage: 800, amount: 528 }],
    [0, 1217, 80, 0.66, { diff: 1217, usage: 97360, amount: 64257.6 }],
    [0.1, 0.3, 1, 1, { diff: 0.2, usage: 0.2, amount: 0.2 }],
    [10, 10.333, 3, 0.725, { diff: 0.33, usage: 0.99, amount: 0.72 }], // 0.71775 → 0.72
    [5, 5, 40, 0.72, { diff: 0, usage: 0, amount: 0 }],
  ];
  it.each(cases)('(%s → %s) × %s × %s', (prev, curr, ratio, price, want) => {
    expect(calcUsage(prev, curr, ratio, price)).toEqual(want);
  });
});

describe('the bill rule', () => {
  const bill = (fields: Record<string, unknown>) => normalizeBill({ id: 'b', amount: 100, ...fields })!;
  const cases: Array<[string, Record<string, unknown>, Partial<ElectricBill>]> = [
    ['no deduction, paid by its old status', { status: '已缴费' }, { deducted: 100, dueAmount: 0, status: '已抵扣' }],
    ['no deduction, owing', { status: '待缴' }, { deducted: 0, dueAmount: 100, status: '欠费' }],
    ['partial deduction keeps owing', { deducted: 40.005, status: '已抵扣' }, { deducted: 40.01, dueAmount: 59.99, status: '欠费' }],
    ['a stored due amount is not used', { deducted: 100, dueAmount: 7, status: '欠费' }, { dueAmount: 0, status: '已抵扣' }],
    ['cancelled and settled stays cancelled', { deducted: 100, status: '已取消' }, { status: '已取消' }],
    ['cancelled but owing becomes owing', { deducted: 10, status: '已取消' }, { status: '欠费', dueAmount: 90 }],
    ['an unknown status follows the money', { deducted: 100, status: '?' }, { status: '已抵扣' }],
    ['missing amount is 0 and settled', { amount: undefined, status: '欠费' }, { amount: 0, dueAmount: 0, status: '已抵扣' }],
    ['snake_case fields', { meter_id: 'm', reading_id: 'r', due_amount: 3, created_at: '2026/9/15 09:00:00', cleared_at: '2026-09-15T01:00' }, { meterId: 'm', readingId: 'r', clearedAt: '2026-09-15' }],
  ];
  it.each(cases)('%s', (_, fields, want) => {
    expect(bill(fields)).toMatchObject(want);
  });

  it('reads entries with their revocation marks, and only then', () => {
    expect(normalizeEntry({ id: 'bg_1', meter_id: 'm', amount: '1.005', by_user: '店长' })).toEqual({ id: 'bg_1', meterId: 'm', date: '', amount: 1.01, after: 0, kind: '充值', ref: '', by: '店长', note: '' });
    expect(normalizeEntry({ id: 'bg_2', kind: '补欠', revokes: 'bg_1', revokedAt: '2026-09-20' })).toMatchObject({ kind: '补欠', revokes: 'bg_1', revokedAt: '2026-09-20' });
  });
});

describe('numbers and orders', () => {
  const billOf = (id: string, code: string, date = '2026-09-15', createdAt = '') => ({ ...SEED_BILLS[0], id, code, date, createdAt });

  it('numbers a bill one above the highest of its date, so a deleted lower one is never reused', () => {
    const bills = [billOf('a', 'EL-20260915-01'), billOf('c', 'EL-20260915-03'), billOf('x', 'EL-20260916-07')];
    expect(nextBillCode('2026-09-15', bills)).toBe('EL-20260915-04');
    expect(nextBillCode('2026-09-17', bills)).toBe('EL-20260917-01');
  });

  it('orders same-date bills by their parsed creation time, not by the text', () => {
    const list = sortBills([billOf('a', '1', '2026-09-15', '2026/9/15 9:05:00'), billOf('b', '2', '2026-09-15', '2026/9/15 10:00:00'), billOf('c', '3', '2026-09-16', '2026/9/16 08:00:00')]);
    expect(list.map((b) => b.id)).toEqual(['c', 'b', 'a']);
    expect(parseCreatedAt('2026/9/15 09:00:00')).toBe(new Date(2026, 8, 15, 9).getTime());
  });

  it('keeps entries in the order they were made, by the stamp in their ids', () => {
    const e = (id: string, date: string) => normalizeEntry({ id, date })!;
    expect(entriesInOrder([e('bg_zz_a', '2026-01-01'), e('bg_10_b', '2026-12-01'), e('bg_11_a', '2025-01-01')]).map((x) => x.id)).toEqual(['bg_10_b', 'bg_11_a', 'bg_zz_a']);
  });

  it('builds the 38 built-in readings and bills from 2025-08-10 to 2026-09-15, owing in full', () => {
    expect(SEED_READINGS.map((r) => [r.id, r.date, r.value]).filter((_, i) => i === 0 || i === 37)).toEqual([
      ['rd_001', '2025-08-10', 1217],
      ['rd_038', '2026-09-15', 5635],
    ]);
    expect(SEED_BILLS).toHaveLength(38);
    expect(SEED_BILLS[0]).toMatchObject({ code: 'EL-20250810-01', prevValue: 71, usage: 91680, amount: 60508.8, deducted: 0, status: '欠费', createdAt: '2025/8/10 09:00:00' });
    expect(SEED_BILLS.every((b, i) => i === 0 || b.prevValue === SEED_READINGS[i - 1].value)).toBe(true);
  });
});

describe('statistics', () => {
  const b = (id: string, meterId: string, date: string, amount: number, deducted: number, status = '', usage = amount) =>
    normalizeBill({ id, meterId, date, amount, deducted, usage, status })!;
  const bills = [
    b('1', 'm1', '2026-08-03', 100.1, 100.1),
    b('2', 'm1', '2026-09-01', 0.2, 0.1),
    b('3', 'm2', '2026-09-20', 50, 0),
    b('4', 'm2', '2026-07-01', 999, 999, '已取消'),
  ];

  it('sums in fen over bills not cancelled', () => {
    expect(computeBillStats(bills)).toEqual({
      count: 4,
      total: 150.3,
      totalUsage: 150.3,
      owedCount: 2,
      owedAmount: 50.1,
      settledCount: 1,
      settledAmount: 100.1,
      deductedAmount: 100.2,
      cancelled: 1,
    });
  });

  it('groups by month oldest first and by meter largest amount first', () => {
    expect(computeGroupByMonth(bills)).toEqual([
      { month: '2026-08', usage: 100.1, amount: 100.1, count: 1 },
      { month: '2026-09', usage: 50.2, amount: 50.2, count: 2 },
    ]);
    expect(computeGroupByMeter(bills, (id) => `表${id}`)).toEqual([
      { meterId: 'm1', name: '表m1', usage: 100.3, amount: 100.3, count: 2 },
      { meterId: 'm2', name: '表m2', usage: 50, amount: 50, count: 1 },
    ]);
  });
});
