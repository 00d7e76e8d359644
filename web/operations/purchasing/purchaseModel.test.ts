import { describe, expect, it } from 'vitest';
import {
  calcTotals,
  groupByItem,
  groupBySupplier,
  lineFen,
  nextCode,
  normalizeOrder,
  orderWire,
  priceAlarm,
  purchaseStats,
  SEED_ORDERS,
  sortOrders,
  type PurchaseOrder,
} from './purchaseModel';

const order = (fields: Partial<Omit<PurchaseOrder, 'items'>> & { items?: object[] }): PurchaseOrder => normalizeOrder({ id: 'po_x', ...fields })!;

describe('line arithmetic in fen', () => {
  it.each([
    [3, 12.345, 37.04],
    [1, 0.015, 0.02],
    [1, 1.005, 1.01],
    [7, 0.145, 1.02],
    [1, 8.325, 8.33],
    ['2.5', '3.333', 8.33],
    [0.1, 0.2, 0.02],
    [1000, 1.1, 1100],
    [3, 0, 0],
  ])('%s × %s → %s', (qty, price, subtotal) => {
    expect(calcTotals([{ name: 'x', qty, price }]).items[0].subtotal).toBe(subtotal);
  });

  it.each([
    [[[3, 12.345], [1, 0.015]], 37.06],
    [[[1, 1.005], [7, 0.145], [1, 8.325]], 10.36],
    [[[0.5, 0.01], [0.5, 0.01]], 0.02],
  ])('the total adds the rounded subtotals: %j → %s', (lines, total) => {
    expect(calcTotals(lines.map(([qty, price]) => ({ name: 'x', qty, price }))).total).toBe(total);
  });

  it('reads exponents and refuses what is not a number', () => {
    expect(lineFen(1e-7, 1)).toBe(0);
    expect(lineFen('abc', 1)).toBeNull();
    expect(lineFen('', 1)).toBeNull();
  });
});

describe('order numbers', () => {
  const codes = (...list: string[]) => list.map((code) => ({ code }));
  it.each([
    ['no order of the date', codes('PO-20260509-01'), 'PO-20260510-01'],
    ['two orders of the date', codes('PO-20260510-01', 'PO-20260510-02'), 'PO-20260510-03'],
    ['the first of two deleted', codes('PO-20260510-02'), 'PO-20260510-03'],
    ['a gap in the middle', codes('PO-20260510-01', 'PO-20260510-05'), 'PO-20260510-06'],
    ['past 99', codes('PO-20260510-99'), 'PO-20260510-100'],
  ])('%s', (_, existing, next) => {
    expect(nextCode('2026-05-10', existing)).toBe(next);
  });
});

describe('order of the list', () => {
  it('puts the newest date first, then the newest creation time read as a time', () => {
    const list = sortOrders([
      order({ id: 'a', date: '2026-05-09', createdAt: '2026/5/9 09:00:00' }),
      order({ id: 'b', date: '2026-05-10', createdAt: '2026/5/9 09:00:00' }),
      order({ id: 'c', date: '2026-05-10', createdAt: '2026/5/10 08:00:00' }),
      order({ id: 'd', date: '2026-05-10', createdAt: '2026/5/10 18:00:00' }),
      order({ id: 'e', date: '2026-05-10', createdAt: '2026/5/10 9:30:00' }),
    ]);
    expect(list.map((o) => o.id)).toEqual(['d', 'e', 'c', 'b', 'a']);
  });
});

describe('reading orders', () => {
  it('takes the settle status from either spelling and keeps the wire order of the fields', () => {
    const a = normalizeOrder({ id: 'p', settleStatus: '已结账', supplier_id: 's', total: 10.36 })!;
    const b = normalizeOrder({ id: 'p', settle_status: '已结账', supplierId: 's', total: 10.36 })!;
    expect(a.settleStatus).toBe('已结账');
    expect(b).toEqual(a);
    expect(normalizeOrder({ id: 'p' })!.settleStatus).toBe('未结账');
    expect(Object.keys(a)).toEqual([
      'id', 'code', 'date', 'supplierId', 'items', 'total', 'status', 'settleStatus', 'note', 'createdBy', 'createdAt',
      'confirmedBy', 'confirmedAt', 'settledBy', 'settledAt', 'settleAccountId', 'financeRecordId',
    ]);
    expect(JSON.stringify(orderWire(JSON.parse(JSON.stringify(a)) as PurchaseOrder))).toBe(JSON.stringify(a));
  });

  it('keeps the invoiced amounts of the built-in seed instead of recomputing them', () => {
    expect(SEED_ORDERS).toHaveLength(30);
    expect(SEED_ORDERS[SEED_ORDERS.length - 1].date).toBe('2026-05-08');
    expect(SEED_ORDERS[0].date).toBe('2026-09-15');
    const differing = SEED_ORDERS.filter((o) => calcTotals(o.items).total !== o.total);
    expect(differing.length).toBeGreaterThan(0);
    for (const o of SEED_ORDERS) expect(o.total).toBe(o.items[0].subtotal);
  });
});

describe('statistics and rankings', () => {
  const orders = [
    order({ id: '1', supplierId: 's1', status: '已入库', settleStatus: '已结账', total: 0.1, items: [{ name: '可乐', qty: 1, price: 0.1, subtotal: 0.1 }] }),
    order({ id: '2', supplierId: 's1', status: '已入库', total: 0.2, items: [{ name: '可乐', qty: 2, price: 0.1, subtotal: 0.2 }] }),
    order({ id: '3', supplierId: 's2', status: '草稿', total: 5, items: [{ name: '薯片', qty: 5, price: 1, subtotal: 5 }] }),
    order({ id: '4', supplierId: 's2', status: '已取消', total: 100, items: [{ name: '香烟', qty: 1, price: 100, subtotal: 100 }] }),
  ];

  it('counts every order, leaves cancelled ones out of the sums and counts drafts in the total', () => {
    expect(purchaseStats(orders)).toEqual({
      count: 4, total: 5.3, draft: 1, confirmed: 2, cancelled: 1, unsettled: 1, payable: 0.2, settled: 1, paid: 0.1,
    });
  });

  it('ranks suppliers and goods by amount without the cancelled order', () => {
    expect(groupBySupplier(orders, (id) => `名${id}`)).toEqual([
      { supplierId: 's2', name: '名s2', amount: 5 },
      { supplierId: 's1', name: '名s1', amount: 0.3 },
    ]);
    expect(groupByItem(orders)).toEqual([
      { name: '薯片', qty: 5, amount: 5 },
      { name: '可乐', qty: 3, amount: 0.3 },
    ]);
  });
});

describe('price watch', () => {
  const h = (...prices: number[]) => prices.map((price) => ({ date: '', code: '', supplierId: '', price }));
  it.each([
    [h(10, 10, 10), 11, true],
    [h(10, 10, 10), 10.99, false],
    [h(10, 12, 8, 100), 11, true],
    [h(), 50, false],
  ])('%j then %s → %s', (history, price, alarm) => {
    expect(priceAlarm(history, price)).toBe(alarm);
  });
});
