import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../api/client';
import { installFakeService, type FakeService } from '../../stores/fakeService';
import type { Row } from '../../stores/normalize';
import { resetUnsavedForTests } from '../../stores/overridesStorage';
import { normalizeOrder, type PurchaseOrder } from './purchaseModel';

const KEY = 'norvale.purchase.overrides';
const FINANCE_KEY = 'norvale.finance.overrides';

let service: FakeService;
let orders: Map<string, Row>;
let suppliers: Map<string, Row>;

const wire = (fields: Partial<PurchaseOrder> & { id: string }): Row =>
  normalizeOrder({ code: `PO-20260510-${fields.id}`, date: '2026-05-10', supplierId: 's1', createdAt: '2026/5/10 09:00:00', items: [{ name: '可乐', qty: 1, unit: '箱', price: 10, subtotal: 10 }], total: 10, ...fields }) as unknown as Row;

async function purchasing() {
  vi.resetModules();
  const mod = await import('./purchasing');
  await mod.reloadPurchases();
  return mod;
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as Record<string, unknown[]>;
const booked = () => (JSON.parse(localStorage.getItem(FINANCE_KEY) ?? '{}') as { added?: Row[]; deleted?: string[] });

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_boss', username: 'boss', name: '老板' }));
  orders = new Map();
  suppliers = new Map([['s1', { id: 's1', name: '可乐批发', contact: '', phone: '', settlement: '现结', note: '' }]]);
  service = installFakeService();
  service.on('GET', '/purchases', () => [...orders.values()]);
  service.on('GET', '/suppliers', () => [...suppliers.values()]);
  service.on('POST', '/purchases', (req) => {
    const body = req.body as Row;
    orders.set(String(body.id), body);
    return { ok: true };
  });
  service.on('POST', '/suppliers', (req) => {
    const body = req.body as Row;
    suppliers.set(String(body.id), body);
    return { ok: true };
  });
  service.on('GET', '/finance', () => []);
  service.on('GET', '/app-config', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
});

describe('life cycle', () => {
  const cases: Array<[string, Partial<PurchaseOrder>, string, string]> = [
    ['confirm', { status: '已入库' }, 'confirm', '该单据已入库'],
    ['confirm', { status: '已取消' }, 'confirm', '已取消的单据不能入库'],
    ['settle', { status: '已取消', settleStatus: '已结账' }, 'settle', '已取消的单据不能结算'],
    ['settle', { status: '已入库', settleStatus: '已结账' }, 'settle', '该单据已结账'],
    ['settle', { status: '草稿' }, 'settle', '请先确认入库，再结账'],
    ['undo', { status: '已入库' }, 'unsettle', '该单据尚未结账'],
    ['delete', { status: '已入库' }, 'delete', '已入库的单据不能删除，请先取消'],
    ['delete', { id: 'nobody' }, 'delete', '进货单不存在'],
  ];
  it.each(cases)('%s of %j is refused: %s', async (_, fields, op, error) => {
    orders.set('1', wire({ ...fields, id: '1' }));
    const p = await purchasing();
    const id = '1';
    const run: Record<string, () => unknown> = {
      confirm: () => p.confirmPurchase(fields.id ?? id, '店长'),
      settle: () => p.settlePurchase(fields.id ?? id, '店长', 'company'),
      unsettle: () => p.unsettlePurchase(fields.id ?? id),
      delete: () => p.deletePurchase(fields.id ?? id),
    };
    expect(await run[op]()).toEqual({ ok: false, error });
    expect(booked().added ?? []).toEqual([]);
  });

  it('books the settlement first, undoes and cancels by removing that expense, then deletes the cancelled order', async () => {
    const p = await purchasing();
    const created = p.createPurchase({ date: '2026-05-10', supplierId: 's1', items: [{ name: '可乐', qty: '1', price: '1.005' }, { name: '雪碧', qty: '7', price: '0.145' }, { name: '薯片', qty: 1, price: '8.325' }], note: '急', createdBy: '店长' });
    expect(created.ok).toBe(true);
    const id = created.ok ? created.id : '';
    await p.purchasingIdle();
    expect(p.listPurchases()[0]).toMatchObject({ code: 'PO-20260510-01', total: 10.36, status: '草稿', settleStatus: '未结账' });
    expect(stored().addedPurchases).toEqual([]);
    expect(p.confirmPurchase(id, '店长').ok).toBe(true);
    const settled = await p.settlePurchase(id, '老板', 'company');
    expect(settled).toEqual({ ok: true, amount: 10.36 });
    const [expense] = booked().added ?? [];
    expect(expense).toMatchObject({ kind: 'expense', category: '商品采购', item: '商品进货', amount: 10.36, account: 'company', note: 'PO-20260510-01 · 可乐批发 · 急' });
    expect(p.listPurchases()[0]).toMatchObject({ settleStatus: '已结账', settledBy: '老板', settleAccountId: 'company', financeRecordId: expense.id });
    await p.purchasingIdle();
    expect(orders.get(id)).toMatchObject({ settleStatus: '已结账', financeRecordId: expense.id });

    expect(await p.unsettlePurchase(id)).toEqual({ ok: true, id });
    expect(booked().added).toEqual([]);
    expect(p.listPurchases()[0]).toMatchObject({ settleStatus: '未结账', financeRecordId: null, settledBy: null });
    await p.settlePurchase(id, '老板', 'company');
    const second = booked().added![0].id as string;
    expect(await p.cancelPurchase(id)).toEqual({ ok: true, id });
    expect(booked().deleted).toContain(second);
    expect(p.listPurchases()[0]).toMatchObject({ status: '已取消', settleStatus: '未结账', confirmedBy: null, financeRecordId: null });
    service.on('DELETE', `/purchases/${id}`, () => {
      orders.delete(id);
      return { ok: true };
    });
    expect(p.deletePurchase(id)).toEqual({ ok: true });
    await p.purchasingIdle();
    expect(p.listPurchases()).toEqual([]);
    expect(stored().deletedPurchases).toEqual([]);
  });

  it('changes nothing when the ledger refuses the expense', async () => {
    orders.set('1', wire({ id: '1', status: '已入库', total: 0, items: [{ name: '赠品', qty: 1, unit: '箱', price: 0, subtotal: 0 }] }));
    const p = await purchasing();
    const before = p.listPurchases()[0];
    expect(await p.settlePurchase('1', '老板', 'company')).toEqual({ ok: false, error: '金额必须大于 0' });
    expect(p.listPurchases()[0]).toBe(before);
    expect(stored().addedPurchases ?? []).toEqual([]);
  });

  it('takes the expense back when the data service refuses the settled order, and shows its version', async () => {
    orders.set('1', wire({ id: '1', status: '已入库' }));
    service.on('POST', '/purchases', () => ({ ok: false, error: '没有权限' }));
    const p = await purchasing();
    expect((await p.settlePurchase('1', '老板', 'company')).ok).toBe(true);
    expect(booked().added).toHaveLength(1);
    await p.purchasingIdle();
    expect(booked().added).toEqual([]);
    expect(p.listPurchases()[0]).toMatchObject({ settleStatus: '未结账', financeRecordId: null });
    expect(stored().addedPurchases).toEqual([]);
  });

  it('refuses lines that are incomplete and gives the next free number after a deletion', async () => {
    orders.set('1', wire({ id: '1', code: 'PO-20260510-02', status: '草稿' }));
    const p = await purchasing();
    expect(p.createPurchase({ date: '2026-05-10', supplierId: 's1', items: [] })).toEqual({ ok: false, error: '至少添加一项商品' });
    expect(p.createPurchase({ date: '2026-05-10', supplierId: 's1', items: [{ name: '可乐', qty: 0, price: 1 }] })).toEqual({ ok: false, error: '商品名、数量、单价填写不完整' });
    expect(p.createPurchase({ date: '2026-05-10', supplierId: 's1', items: [{ name: ' ', qty: 1, price: 1 }] })).toEqual({ ok: false, error: '商品名、数量、单价填写不完整' });
    expect(p.nextCode('2026-05-10')).toBe('PO-20260510-03');
  });
});

describe('merging the queue with the data service', () => {
  it('shows the queued copy over the data service until it holds it, then retires it', async () => {
    orders.set('1', wire({ id: '1', status: '已入库' }));
    const queued = { ...wire({ id: '1', status: '已入库' }), settleStatus: '已结账', financeRecordId: 'f1' };
    localStorage.setItem(KEY, JSON.stringify({ addedPurchases: [queued] }));
    const p = await purchasing();
    expect(p.listPurchases()[0].settleStatus).toBe('已结账');
    expect(stored().addedPurchases).toHaveLength(1);
    orders.set('1', queued);
    await p.reloadPurchases();
    expect(p.listPurchases()[0].settleStatus).toBe('已结账');
    expect(stored().addedPurchases).toEqual([]);
  });

  it('hides queued deletions until the data service no longer has them', async () => {
    orders.set('1', wire({ id: '1', status: '已取消' }));
    localStorage.setItem(KEY, JSON.stringify({ deletedPurchases: ['1'] }));
    const p = await purchasing();
    expect(p.listPurchases()).toEqual([]);
    expect(stored().deletedPurchases).toEqual(['1']);
    orders.delete('1');
    await p.reloadPurchases();
    expect(stored().deletedPurchases).toEqual([]);
  });

  it('sends the queue whole and drops what the data service refused, so its version shows', async () => {
    orders.set('1', wire({ id: '1', status: '已入库' }));
    orders.set('2', wire({ id: '2', status: '草稿' }));
    localStorage.setItem(
      KEY,
      JSON.stringify({ addedPurchases: [{ ...wire({ id: '1', status: '已入库' }), settleStatus: '已结账', financeRecordId: 'f1' }], deletedPurchases: ['2'] }),
    );
    const p = await purchasing();
    const body = p.exportPurchaseState();
    expect(Object.keys(body)).toEqual(['purchases', 'suppliers', 'deletedPurchases', 'deletedSuppliers']);
    p.purchaseStoreForTests.acceptPushAnswer({ ok: true, refused: ['1'], blocked: ['2'] }, body);
    await p.purchasingIdle();
    await p.reloadPurchases();
    expect(stored().addedPurchases).toEqual([]);
    expect(stored().deletedPurchases).toEqual([]);
    expect(p.listPurchases().map((o) => [o.id, o.settleStatus]).sort()).toEqual([
      ['1', '未结账'],
      ['2', '未结账'],
    ]);
  });

  it('queues an edited supplier whole (the push carries it) and PUTs the changes', async () => {
    service.on('PUT', '/suppliers/s1', () => {
      throw new TypeError('Failed to fetch');
    });
    const p = await purchasing();
    p.updateSupplier('s1', { phone: '13900000000' });
    await p.purchasingIdle();
    expect(stored().addedSuppliers).toEqual([{ id: 's1', name: '可乐批发', contact: '', phone: '13900000000', settlement: '现结', note: '' }]);
    expect(stored().updatedSuppliers ?? {}).toEqual({});
    expect(service.requests.find((r) => r.method === 'PUT')?.body).toEqual({ phone: '13900000000' });
    expect((p.exportPurchaseState().suppliers as Row[])[0]).toMatchObject({ id: 's1', phone: '13900000000' });
  });
});

describe('deleting a supplier', () => {
  it.each([
    ['accepted', () => ({ ok: true }), { ok: true }, [], false],
    ['refused', () => ({ ok: false, error: '该供应商仍有进货单', used: 3 }), { ok: false, error: '该供应商仍有进货单', used: 3 }, ['s1'], true],
    ['refused without a reason', () => ({ ok: false }), { ok: false, error: '删除失败' }, ['s1'], true],
    [
      'unreachable',
      () => {
        throw new TypeError('Failed to fetch');
      },
      { ok: false, error: 'Failed to fetch' },
      ['s1'],
      true,
    ],
  ])('%s', async (_, answer, result, deleted, shown) => {
    service.on('DELETE', '/suppliers/s1', () => {
      const out = answer();
      if ((out as Row).ok) suppliers.delete('s1');
      return out;
    });
    const p = await purchasing();
    const pending = p.deleteSupplier('s1');
    expect(p.listSuppliers()).toEqual([]);
    const outcome = await pending;
    expect(outcome.ok ? { ok: true } : outcome).toEqual(result);
    expect(stored().deletedSuppliers).toEqual(deleted);
    expect(p.listSuppliers().some((s) => s.id === 's1')).toBe(shown);
  });
});
