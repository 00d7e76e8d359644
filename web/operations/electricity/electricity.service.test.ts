// The electricity store against the real data service: a manager's reading, top-up and
// revocation read back equal on a fresh page (balance, bills, the revocation mark) and a second
// revocation is refused; a cashier's top-up and an accountant's reading are refused by the data
// service and leave nothing behind; a slow answer does not let an earlier version of a bill
// overwrite a later one; an offline top-up reaches it through the push once.

import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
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

const PASSWORD = `electric-${Math.random().toString(36).slice(2)}`;
const KEY = 'norvale.electric.overrides';

let service: RunningService;
let dataDir = '';
let owner = '';

const api = (method: string, path: string, token: string, body?: unknown) => callService(service.origin, method, path, token, body);

type Person = ServiceUser;

const person = (username: string, name: string, role: string) => addServiceUser(service.origin, owner, username, name, role);

/** A page signed in as `who`: fresh modules over local storage of its own. */
async function openPage(who: Person) {
  vi.resetModules();
  signInPageStorage(service.origin, who);
  const electric = await import('./electricity');
  await electric.reloadElectric();
  return electric;
}

async function serviceBalance(meterId: string): Promise<{ balance: number; logs: Array<Record<string, unknown>> }> {
  const answer = (await api('GET', '/electric-balance', owner)) as { balances: Record<string, number>; logs: Array<Record<string, unknown>> };
  return { balance: answer.balances[meterId], logs: answer.logs.filter((e) => e.meterId === meterId) };
}

async function serviceExpenses(): Promise<unknown[]> {
  const answer = (await api('GET', '/finance', owner)) as unknown;
  const records = (Array.isArray(answer) ? answer : ((answer as { records?: unknown[] }).records ?? [])) as Array<Record<string, unknown>>;
  return records.filter((r) => r.item === '电费');
}

const queue = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as Record<string, unknown[]>;

let manager: Person;
let cashier: Person;
let accountant: Person;

describe.skipIf(!SERVICE_AVAILABLE)('electricity against the data service', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    owner = await signIn(service.origin, 'admin', PASSWORD);
    await api('POST', '/seed/roles', owner, {});
    manager = await person('dianzhang', '周店长', 'manager');
    cashier = await person('shouyin', '吴收银', 'cashier');
    accountant = await person('kuaiji', '钱会计', 'accountant');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    if (dataDir) removeDataDir(dataDir);
  });

  it('reads back a reading, a top-up and its revocation equal, and refuses a second revocation', async () => {
    const page = await openPage(manager);
    const meter = page.addMeter({ name: '一号表', ratio: 8, price: 0.66 });
    await page.electricIdle();
    expect((await page.addReading({ meterId: meter.id, date: '2026-09-01', value: 0, readBy: manager.name })).ok).toBe(true);
    expect((await page.addReading({ meterId: meter.id, date: '2026-09-10', value: 100, readBy: manager.name })).ok).toBe(true);
    const topUp = await page.recharge(meter.id, 800, manager.name, 'company', '');
    expect(topUp).toMatchObject({ ok: true, balance: 272, clearedTotal: 528 });
    await page.electricIdle();
    const { pushEntityQueues } = await import('../../sync/queues');
    await pushEntityQueues();
    expect(await serviceExpenses()).toHaveLength(1);
    expect(queue().balanceLog).toEqual([]);

    const other = await openPage(manager);
    expect(other.meterBalance(meter.id)).toBe((await serviceBalance(meter.id)).balance);
    expect(other.listBills().map((b) => [b.amount, b.deducted, b.status])).toEqual([
      [528, 528, '已抵扣'],
      [0, 0, '已抵扣'],
    ]);
    const entry = other.balanceLog(meter.id).find((e) => e.kind === '充值')!;
    expect((await other.revokeRecharge(entry.id)).ok).toBe(true);
    await other.electricIdle();
    await (await import('../../sync/queues')).pushEntityQueues();
    expect(await serviceExpenses()).toHaveLength(0);
    const held = await serviceBalance(meter.id);
    expect(held.balance).toBe(0);
    expect(held.logs.find((e) => e.id === entry.id)?.revokedAt).toBeTruthy();

    const third = await openPage(manager);
    expect(third.meterBalance(meter.id)).toBe(0);
    expect(third.listBills().map((b) => [b.deducted, b.status])).toEqual([
      [0, '欠费'],
      [0, '已抵扣'],
    ]);
    expect(await third.revokeRecharge(entry.id)).toEqual({ ok: false, error: '这笔充值已撤销' });
    // The same revocation sent again is accepted and changes nothing; another one is refused.
    const marked = held.logs.find((e) => e.id === entry.id)!;
    const movements = held.logs.filter((e) => e.revokes === entry.id);
    expect(await api('POST', '/electric-balance', owner, { meterId: meter.id, entries: [marked, ...movements] })).toMatchObject({ ok: true, balance: 0 });
    const extra = { ...movements[0], id: 'bg_extra_001' };
    expect(await api('POST', '/electric-balance', owner, { meterId: meter.id, entries: [marked, extra] })).toEqual({ ok: false, error: '这笔充值已撤销' });
  });

  it("drops a cashier's top-up and an accountant's reading that the data service refuses", async () => {
    const setup = await openPage(manager);
    const meter = setup.addMeter({ name: '二号表', ratio: 1, price: 1 });
    await setup.electricIdle();

    const till = await openPage(cashier);
    expect((await till.addReading({ meterId: meter.id, date: '2026-09-05', value: 30, readBy: cashier.name })).ok).toBe(true);
    expect((await till.recharge(meter.id, 50, cashier.name, 'company', '')).ok).toBe(true);
    await till.electricIdle();
    expect(till.meterBalance(meter.id)).toBe(0);
    expect(till.listBills().find((b) => b.meterId === meter.id)).toMatchObject({ amount: 30, deducted: 0, status: '欠费' });
    expect(queue().balanceLog).toEqual([]);
    expect((await serviceBalance(meter.id)).logs).toEqual([]);

    const books = await openPage(accountant);
    expect((await books.addReading({ meterId: meter.id, date: '2026-09-06', value: 40, readBy: accountant.name })).ok).toBe(true);
    await books.electricIdle();
    expect(books.readingsOfMeter(meter.id).map((r) => r.value)).toEqual([30]);
    expect(queue().addedReadings).toEqual([]);
  });

  it('keeps the top-up\'s version of a bill when the reading before it is answered slowly', async () => {
    const page = await openPage(manager);
    const meter = page.addMeter({ name: '四号表', ratio: 1, price: 1 });
    await page.electricIdle();
    await page.addReading({ meterId: meter.id, date: '2026-09-01', value: 0, readBy: manager.name });
    await page.electricIdle();
    // The reading's bill (owing) reaches the data service 400 ms late; the top-up made right after
    // it clears that bill.
    const reachable = globalThis.fetch;
    let slowed = false;
    vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
      if (!slowed && init?.method === 'POST' && String(input).endsWith('/electric-balance')) {
        slowed = true;
        await new Promise((resolve) => setTimeout(resolve, 400));
      }
      return reachable(input, init);
    });
    try {
      expect((await page.addReading({ meterId: meter.id, date: '2026-09-10', value: 100, readBy: manager.name })).ok).toBe(true);
      expect(await page.recharge(meter.id, 300, manager.name, 'company', '')).toMatchObject({ ok: true, balance: 200, clearedTotal: 100 });
      await page.electricIdle();
      const { pushEntityQueues } = await import('../../sync/queues');
      await pushEntityQueues();
    } finally {
      vi.stubGlobal('fetch', reachable);
    }
    expect(slowed).toBe(true);
    const stored = (await api('GET', '/electric-bills', owner)) as unknown as Array<Record<string, unknown>>;
    expect(stored.filter((b) => b.meterId === meter.id).map((b) => [b.amount, b.deducted, b.status])).toEqual([
      [0, 0, '已抵扣'],
      [100, 100, '已抵扣'],
    ]);
    expect((await serviceBalance(meter.id)).balance).toBe(200);
  });

  it('takes an offline top-up through the push once, paying the bill once', async () => {
    const page = await openPage(manager);
    const meter = page.addMeter({ name: '三号表', ratio: 1, price: 1 });
    await page.electricIdle();
    await page.addReading({ meterId: meter.id, date: '2026-09-05', value: 100, readBy: manager.name });
    await page.electricIdle();
    const reachable = globalThis.fetch;
    vi.stubGlobal('fetch', () => Promise.reject(new TypeError('Failed to fetch')));
    await page.reloadElectric();
    expect(page.isElectricOffline()).toBe(true);
    expect(await page.recharge(meter.id, 150, manager.name, 'company', '')).toMatchObject({ ok: true, balance: 50 });
    await page.electricIdle();
    vi.stubGlobal('fetch', reachable);
    await page.reloadElectric();
    const { pushEntityQueues } = await import('../../sync/queues');
    await pushEntityQueues();
    await pushEntityQueues();
    const again = await openPage(manager);
    expect(again.meterBalance(meter.id)).toBe(50);
    expect((await serviceBalance(meter.id)).balance).toBe(50);
    expect(again.listBills().find((b) => b.meterId === meter.id)).toMatchObject({ deducted: 100, status: '已抵扣' });
    expect(await again.recharge(meter.id, 10, manager.name, 'company', '')).toMatchObject({ ok: true, balance: 60, cleared: [] });
  });
});
