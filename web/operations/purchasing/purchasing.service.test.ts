// The purchasing store against the real data service and its order rules: a manager writes,
// stocks in and settles, and what the service holds reads back equal (settled stays settled after
// a fresh load); an accountant's push of a draft edit it may not make is refused, leaves the queue
// and the service's version shows; a supplier with orders that are not cancelled is kept.

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalizeOrder } from './purchaseModel';
import {
  addServiceUser,
  callService,
  freshDataDir,
  removeDataDir,
  SERVICE_AVAILABLE,
  signIn,
  signInPageStorage,
  startDataService,
  type RunningService,
  type ServiceUser,
} from '../../testing/dataServiceProcess';

const PASSWORD = `purchase-${Math.random().toString(36).slice(2)}`;
const KEY = 'norvale.purchase.overrides';

let service: RunningService;
let dataDir = '';
let owner = '';

const api = (method: string, path: string, token: string, body?: unknown) => callService(service.origin, method, path, token, body);

async function serviceOrders(): Promise<Record<string, Record<string, unknown>>> {
  const list = (await (await fetch(`${service.origin}/api/purchases`, { headers: { Authorization: `Bearer ${owner}` } })).json()) as Array<Record<string, unknown>>;
  return Object.fromEntries(list.map((o) => [String(o.id), o]));
}

type Person = ServiceUser;

const person = (username: string, name: string, role: string) => addServiceUser(service.origin, owner, username, name, role);

/** A page signed in as `who`: fresh modules over local storage of its own. */
async function openPage(who: Person) {
  vi.resetModules();
  signInPageStorage(service.origin, who);
  const purchasing = await import('./purchasing');
  await purchasing.reloadPurchases();
  return purchasing;
}

const queue = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as Record<string, unknown[]>;

let manager: Person;
let accountant: Person;

describe.skipIf(!SERVICE_AVAILABLE)('purchasing against the data service', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    owner = await signIn(service.origin, 'admin', PASSWORD);
    await api('POST', '/seed/roles', owner, {});
    manager = await person('dianzhang', '周店长', 'manager');
    accountant = await person('kuaiji', '钱会计', 'accountant');
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    if (dataDir) removeDataDir(dataDir);
  });

  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it('writes, stocks in and settles; the service copy reads back equal and settled', async () => {
    const p = await openPage(manager);
    const supplier = p.addSupplier({ name: '蓝海饮料', settlement: '月结30天' });
    await p.purchasingIdle();
    const created = p.createPurchase({ date: '2026-10-10', supplierId: supplier.id, items: [{ name: '可乐', qty: '1', price: '1.005' }, { name: '雪碧', qty: '7', price: '0.145' }, { name: '矿泉水', qty: '1', price: '8.325' }], createdBy: manager.name });
    expect(created.ok).toBe(true);
    const id = created.ok ? created.id : '';
    await p.purchasingIdle();
    expect(p.confirmPurchase(id, manager.name).ok).toBe(true);
    await p.purchasingIdle();
    expect(await p.settlePurchase(id, manager.name, 'company')).toEqual({ ok: true, amount: 10.36 });
    await p.purchasingIdle();
    const held = (await serviceOrders())[id];
    expect(held).toMatchObject({ total: 10.36, status: '已入库', settleStatus: '已结账', settledBy: manager.name });
    expect(queue().addedPurchases ?? []).toEqual([]);

    const again = await openPage(manager);
    const order = again.listPurchases().find((o) => o.id === id)!;
    expect(again.isSettled(order)).toBe(true);
    // Read back in the record's own field order, it is the very copy that was queued and sent.
    expect(JSON.stringify(order)).toBe(JSON.stringify(normalizeOrder(held)));
    expect(order).toEqual(held);
  });

  it("drops an accountant's refused draft edit from the queue so that the service's version shows", async () => {
    const p = await openPage(manager);
    const supplierId = p.listSuppliers()[0].id;
    const created = p.createPurchase({ date: '2026-10-11', supplierId, items: [{ name: '红牛', qty: 2, price: 6 }] });
    const id = created.ok ? created.id : '';
    await p.purchasingIdle();

    const a = await openPage(accountant);
    expect(a.updatePurchase(id, { note: '会计改的' }).ok).toBe(true);
    expect(a.listPurchases().find((o) => o.id === id)?.note).toBe('会计改的');
    await a.purchasingIdle();
    expect(queue().addedPurchases ?? []).toEqual([]);
    expect(a.listPurchases().find((o) => o.id === id)?.note).toBe('');
    expect((await serviceOrders())[id].note).toBe('');
  });

  it('keeps a supplier that orders still use, and puts it back on screen', async () => {
    const p = await openPage(manager);
    const supplier = p.listSuppliers().find((s) => s.name === '蓝海饮料')!;
    const result = await p.deleteSupplier(supplier.id);
    expect(result.ok).toBe(false);
    expect(result.ok ? 0 : result.used).toBe(2);
    expect(p.listSuppliers().some((s) => s.id === supplier.id)).toBe(true);
  });
});
