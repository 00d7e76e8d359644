import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../api/client';
import { installFakeService, type FakeService } from '../../stores/fakeService';
import type { Row } from '../../stores/normalize';
import { resetUnsavedForTests } from '../../stores/overridesStorage';
import type { PurchaseLike } from './settlementModel';

const KEY = 'norvale.receivable.overrides';
const FINANCE_KEY = 'norvale.finance.overrides';
const TODAY = new Date(2026, 3, 10, 9, 30);

// Purchasing as the payables see it; the tests change these lists.
const purchasing = vi.hoisted(() => ({
  orders: [] as PurchaseLike[],
  settled: new Set<string>(),
  listeners: new Set<() => void>(),
}));
vi.mock('./purchasingSource', () => ({
  purchasingSource: {
    listPurchases: () => purchasing.orders,
    isSettled: (o: PurchaseLike) => purchasing.settled.has(o.id),
    supplierName: (id: string) => (id === 'sup_a' ? '鑫盛烟草' : id),
    subscribe: (l: () => void) => {
      purchasing.listeners.add(l);
      return () => purchasing.listeners.delete(l);
    },
    key: () => purchasing.orders,
    isKnown: () => true,
  },
}));

let service: FakeService;
/** The data service's receivables by id, as sent. */
let held: Map<string, Row>;
let payslips: Row[];

const wire = (id: string, fields: Row = {}): Row => ({
  id,
  partner: '美团',
  bill: `AR-${id}`,
  amount: 120.5,
  date: '2026-03-01',
  terms: '月结30天',
  source: '平台结算',
  incomeItem: '网费收入',
  settled: false,
  ...fields,
});

async function settlementStore() {
  vi.resetModules();
  const mod = await import('./settlement');
  await mod.reloadSettlement();
  return mod;
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as { added?: Row[]; deleted?: string[] };
const booked = () => (JSON.parse(localStorage.getItem(FINANCE_KEY) ?? '{}') as { added?: Row[]; deleted?: string[] });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(TODAY);
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_acc', username: 'kuaiji', name: '钱会计' }));
  held = new Map();
  payslips = [];
  purchasing.orders = [];
  purchasing.settled = new Set();
  service = installFakeService();
  service.on('GET', '/receivables', () => [...held.values()]);
  service.on('POST', '/receivables', (req) => {
    const body = req.body as Row;
    held.set(String(body.id), body);
    return { ok: true };
  });
  service.on('DELETE', '/receivables/ar_1', () => (held.delete('ar_1') ? { ok: true } : { ok: false, error: '不存在' }));
  service.on('POST', '/sync/receivables', () => ({ ok: true }));
  service.on('GET', '/payslips', () => payslips);
  service.on('GET', '/finance', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  setToken(null);
});

describe('loading and the queue', () => {
  it('lays queued copies over the data service until it holds them, then retires them', async () => {
    held.set('ar_1', wire('ar_1'));
    held.set('ar_2', wire('ar_2', { date: '2026-04-01' }));
    localStorage.setItem(KEY, JSON.stringify({ added: [wire('ar_1', { amount: 99 }), wire('ar_3', { date: '2026-02-01' })], deleted: ['ar_2', 'ar_gone'] }));
    const s = await settlementStore();
    expect(s.listReceivables().map((r) => [r.id, r.amount])).toEqual([
      ['ar_1', 99],
      ['ar_3', 120.5],
    ]);
    // ar_gone is no longer held: its deletion is done; the queued copies differ or are missing.
    expect(stored()).toMatchObject({ added: [{ id: 'ar_1' }, { id: 'ar_3' }], deleted: ['ar_2'] });

    held.set('ar_1', wire('ar_1', { amount: 99 }));
    held.set('ar_3', wire('ar_3', { date: '2026-02-01' }));
    held.delete('ar_2');
    await s.reloadSettlement();
    expect(stored()).toMatchObject({ added: [], deleted: [] });
    expect(s.hasReceivableChanges()).toBe(false);
  });

  it.each([
    ['the older shape with `settled` and no `added`', { settled: { ar_1: true }, deleted: ['ar_1'] }, [], ['ar_1']],
    ['text that is not JSON', '{not json', [], []],
  ])('reads %s', async (_name, raw, added, deleted) => {
    held.set('ar_1', wire('ar_1'));
    localStorage.setItem(KEY, typeof raw === 'string' ? raw : JSON.stringify(raw));
    const s = await settlementStore();
    expect(s.exportSettlementState()).toEqual({ receivables: added, deleted });
    expect(s.listReceivables().map((r) => r.id)).toEqual(deleted.length ? [] : ['ar_1']);
  });

  it('shows the queued receivables while the data service is down', async () => {
    localStorage.setItem(KEY, JSON.stringify({ added: [wire('ar_9')], deleted: [] }));
    service.setDown(true);
    const s = await settlementStore();
    expect(s.isSettlementOffline()).toBe(true);
    expect(s.listReceivables().map((r) => r.id)).toEqual(['ar_9']);
  });
});

describe('writing', () => {
  const fields = { partner: ' 抖音 ', bill: 'AR-1', amount: 88.888, date: '2026-04-01', terms: 'T+7', source: '会员挂账', incomeItem: '商品零售' };

  it('creates on top, queued first, and leaves the queue once the data service took it', async () => {
    held.set('ar_old', wire('ar_old', { date: '2026-04-09' }));
    const s = await settlementStore();
    const made = s.addReceivable(fields);
    expect(made.ok).toBe(true);
    const id = made.ok ? made.id : '';
    expect(id).toMatch(/^ar_[0-9a-z]+$/);
    expect(s.listReceivables().map((r) => r.id)).toEqual([id, 'ar_old']);
    expect(stored().added).toEqual([
      { id, partner: '抖音', bill: 'AR-1', amount: 88.89, date: '2026-04-01', terms: 'T+7', source: '会员挂账', incomeItem: '商品零售', settled: false },
    ]);
    await s.settlementIdle();
    expect(held.get(id)).toMatchObject({ partner: '抖音', amount: 88.89 });
    expect(stored().added).toEqual([]);

    // The clock stands still here: the next one still gets an id of its own.
    const next = s.addReceivable({ ...fields, bill: 'AR-2' });
    expect(next.ok && next.id).not.toBe(id);
    await s.settlementIdle();
    expect([...held.keys()].sort()).toEqual([id, next.ok ? next.id : '', 'ar_old'].sort());
  });

  it.each([
    ['refused: it leaves the queue and the data service’s version shows', false, 0, 120.5],
    ['unanswered: it stays queued and shown', true, 1, 50],
  ])('an update %s', async (_name, down, queued, shown) => {
    held.set('ar_1', wire('ar_1'));
    const s = await settlementStore();
    service.on('POST', '/receivables', () => ({ ok: false, error: '没有财务编辑权限' }));
    service.setDown(down);
    expect(s.updateReceivable('ar_1', { amount: 50 })).toEqual({ ok: true });
    await s.settlementIdle();
    expect(stored().added).toHaveLength(queued);
    expect(s.listReceivables().find((r) => r.id === 'ar_1')?.amount).toBe(shown);
  });

  it.each([
    ['an unknown id', 'ar_x', {}, '应收单据不存在'],
    ['a received one', 'ar_1', { settled: true, settledAt: '2026-04-01', financeRecordId: 'fr_1' }, '该笔已收款，请先「撤销收款」再编辑'],
    ['an amount that becomes 0', 'ar_1', { amount: 0.004 }, '金额必须是大于 0 的数字'],
  ])('refuses to edit %s', async (_name, id, state, error) => {
    held.set('ar_1', wire('ar_1', 'settled' in state ? state : {}));
    const s = await settlementStore();
    expect(s.updateReceivable(id, 'settled' in state ? { amount: 1 } : state)).toEqual({ ok: false, error });
  });

  it('deletes: refused for a received one, done on ok, given back when the data service refuses', async () => {
    held.set('ar_1', wire('ar_1'));
    held.set('ar_2', wire('ar_2', { settled: true, settledAt: '2026-04-01', financeRecordId: 'fr_1' }));
    service.on('DELETE', '/receivables/ar_3', () => ({ ok: false, error: '没有财务编辑权限' }));
    held.set('ar_3', wire('ar_3'));
    const s = await settlementStore();
    expect(await s.deleteReceivable('ar_2')).toEqual({ ok: false, error: '该笔已收款，不能直接删除。请先「撤销收款」删除对应财务记录，再删除单据' });
    expect(await s.deleteReceivable('ar_1')).toEqual({ ok: true });
    expect(held.has('ar_1')).toBe(false);
    expect(await s.deleteReceivable('ar_3')).toEqual({ ok: false, error: '没有财务编辑权限' });
    expect(s.listReceivables().map((r) => r.id).sort()).toEqual(['ar_2', 'ar_3']);
    expect(stored().deleted).toEqual([]);
  });

  it('keeps a deletion without an answer for the next push', async () => {
    held.set('ar_1', wire('ar_1'));
    const s = await settlementStore();
    service.setDown(true);
    const answer = await s.deleteReceivable('ar_1');
    expect(answer.ok).toBe(false);
    expect(stored().deleted).toEqual(['ar_1']);
    expect(s.exportSettlementState()).toEqual({ receivables: [], deleted: ['ar_1'] });
    expect(s.listReceivables()).toEqual([]);
  });

  it('pushes the queue; what the data service refused leaves it and its version shows', async () => {
    held.set('ar_1', wire('ar_1'));
    localStorage.setItem(KEY, JSON.stringify({ added: [wire('ar_1', { amount: 1 }), wire('ar_new')], deleted: [] }));
    service.on('POST', '/sync/receivables', (req) => {
      for (const r of (req.body as { receivables: Row[] }).receivables) if (r.id !== 'ar_1') held.set(String(r.id), r);
      return { ok: true, refused: ['ar_1'] };
    });
    const s = await settlementStore();
    expect(await s.pushSettlementQueue()).toEqual({ ok: true });
    expect(stored().added).toEqual([]);
    await vi.waitFor(() => expect(s.listReceivables().find((r) => r.id === 'ar_1')?.amount).toBe(120.5));
    expect(await s.pushSettlementQueue()).toEqual({ ok: true });
  });
});

describe('receiving', () => {
  it('books exactly the amount as today’s income, then undoes it', async () => {
    held.set('ar_1', wire('ar_1', { amount: 1234.5, date: '2026-01-05', incomeItem: '酒店房费' }));
    const s = await settlementStore();
    expect(await s.receiveReceivable('ar_1', 'acc_cmb')).toEqual({ ok: true, amount: 1234.5 });
    const [income] = booked().added ?? [];
    expect(income).toMatchObject({ date: '2026-04-10', kind: 'income', item: '酒店房费', amount: 1234.5, account: 'acc_cmb', note: '收款 · 美团 · AR-ar_1' });
    expect(income).not.toHaveProperty('category');
    expect(held.get('ar_1')).toMatchObject({ settled: true, settledAt: '2026-04-10', financeRecordId: income!.id });
    expect(await s.receiveReceivable('ar_1', 'company')).toEqual({ ok: false, error: '该笔款项已收' });

    expect(await s.unreceiveReceivable('ar_1')).toEqual({ ok: true });
    expect(booked()).toMatchObject({ added: [], deleted: [income!.id] });
    expect(held.get('ar_1')).toEqual(wire('ar_1', { amount: 1234.5, date: '2026-01-05', incomeItem: '酒店房费' }));
    expect(await s.unreceiveReceivable('ar_1')).toEqual({ ok: false, error: '该笔款项尚未收款' });
  });

  it('changes nothing when the ledger refuses', async () => {
    held.set('ar_0', wire('ar_0', { amount: 0 }));
    const s = await settlementStore();
    expect(await s.receiveReceivable('ar_0', 'company')).toEqual({ ok: false, error: '金额必须大于 0' });
    expect(booked().added ?? []).toEqual([]);
    expect(stored().added ?? []).toEqual([]);
    expect(s.listReceivables()[0]?.settled).toBe(false);
    expect(await s.receiveReceivable('ar_missing', 'company')).toEqual({ ok: false, error: '应收单据不存在' });
  });

  it('takes the income back when the data service refuses the receipt', async () => {
    held.set('ar_1', wire('ar_1'));
    const s = await settlementStore();
    service.on('POST', '/receivables', () => ({ ok: false, error: '没有财务编辑权限' }));
    expect(await s.receiveReceivable('ar_1', 'company')).toEqual({ ok: false, error: '没有财务编辑权限' });
    const ledger = booked();
    expect(ledger.added).toEqual([]);
    expect(ledger.deleted).toHaveLength(1);
    expect(s.listReceivables()[0]?.settled).toBe(false);
  });

  it('receives while the data service is down and sends it later', async () => {
    held.set('ar_1', wire('ar_1'));
    const s = await settlementStore();
    service.setDown(true);
    expect(await s.receiveReceivable('ar_1', 'company')).toEqual({ ok: true, amount: 120.5 });
    expect(stored().added).toMatchObject([{ id: 'ar_1', settled: true, settledAt: '2026-04-10' }]);
  });
});

describe('the combined list', () => {
  it('follows purchasing, payroll and the receivables, overdue first', async () => {
    held.set('ar_1', wire('ar_1', { date: '2026-03-01' }));
    held.set('ar_2', wire('ar_2', { date: '2026-04-09', settled: true, settledAt: '2026-04-09', financeRecordId: 'fr_9', amount: 30 }));
    payslips = [
      { id: 'slip_2026-03_e1', month: '2026-03', employeeId: 'e1', name: '张三', post: '收银员', base: 3000, fullAttendance: 0, overtime: 0, deduction: 0, net: 3000, status: '草稿', reviewedBy: '周店长' },
      { id: 'slip_2026-03_e2', month: '2026-03', employeeId: 'e2', name: '李四', post: '收银员', base: 2800, fullAttendance: 0, overtime: 0, deduction: 0, net: 2800, status: '待审批', reviewedBy: '' },
    ];
    purchasing.orders = [
      { id: 'po_1', code: 'PO-20260201-01', date: '2026-02-01', supplierId: 'sup_a', total: 10.36, status: '已入库' },
      { id: 'po_2', code: 'PO-20260405-01', date: '2026-04-05', supplierId: 'sup_a', total: 20, status: '已入库' },
    ];
    const s = await settlementStore();
    const { loadPayroll } = await import('../../operations/payroll');
    await loadPayroll(true);
    const heard = vi.fn();
    const off = s.subscribeSettlement(heard);
    expect(s.listSettlements().map((i) => [i.id, i.overdueDays])).toEqual([
      ['ar_1', 10],
      ['po:po_1', 38],
      ['ar_2', 0],
      ['po:po_2', 0],
      ['pr:slip_2026-03_e1', 0],
    ]);
    expect(s.settlementStats()).toMatchObject({ receivable: 120.5, received: 30, receivedCount: 1, payable: 3030.36, payableCount: 3, overdue: 2, overdueAmount: 130.86 });
    expect(s.overviewFigures()).toEqual({
      purchasePayables: { amount: 30.36, count: 2 },
      payrollPayables: { amount: 3000, count: 1 },
      receivedTotal: 30,
      overdue: { amount: 130.86, count: 2 },
    });
    expect(s.groupByPartner(s.listSettlements()).map((g) => g.partner)).toEqual(['张三', '美团', '鑫盛烟草']);

    purchasing.settled.add('po_1');
    purchasing.orders = [...purchasing.orders];
    purchasing.listeners.forEach((l) => l());
    expect(heard).toHaveBeenCalled();
    expect(s.listSettlements().map((i) => i.id)).not.toContain('po:po_1');
    off();
  });
});
