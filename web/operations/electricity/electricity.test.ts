import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../api/client';
import type { Row } from '../../stores/normalize';
import { resetUnsavedForTests } from '../../stores/overridesStorage';
import { installElectricFake, type ElectricFake } from './electricityFake';

// 00:30 on 1 October in UTC+8: still 30 September in UTC.
const NOW = new Date('2026-09-30T16:30:00Z');
const TODAY = '2026-10-01';
const KEY = 'norvale.electric.overrides';
const FINANCE_KEY = 'norvale.finance.overrides';

let fake: ElectricFake;
const zone = process.env.TZ;

beforeAll(() => {
  process.env.TZ = 'Asia/Shanghai';
});
afterAll(() => {
  process.env.TZ = zone;
});

async function electric() {
  vi.resetModules();
  const mod = await import('./electricity');
  await mod.reloadElectric();
  return mod;
}
type Electric = Awaited<ReturnType<typeof electric>>;

/** The Part's meter: ratio 8, price 0.66, its last reading 400 and nothing owing. */
function meterAt400(opening = 0) {
  fake.meters.set('m1', { id: 'm1', name: '一号表', ratio: 8, price: 0.66, active: true, openingBalance: opening });
  fake.readings.set('rd_0', { id: 'rd_0', meterId: 'm1', date: '2026-09-01', value: 400, ratio: 8, price: 0.66 });
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as Row & { balanceLog?: Row[] };
/** The electricity expenses: the data service's with this machine's queued changes over them. */
function expenses(): Row[] {
  const queued = JSON.parse(localStorage.getItem(FINANCE_KEY) ?? '{}') as { added?: Row[]; deleted?: string[] };
  const all = new Map(fake.finance);
  for (const r of queued.added ?? []) all.set(String(r.id), r);
  for (const id of queued.deleted ?? []) all.delete(id);
  return [...all.values()].filter((r) => r.item === '电费');
}
const billOf = (e: Electric, code: string) => e.listBills().find((b) => b.code === code)!;
const owing = (e: Electric) => e.listBills().map((b) => [b.code, b.deducted, b.dueAmount, b.status]);

async function read(e: Electric, date: string, value: number, meterId = 'm1') {
  const result = await e.addReading({ meterId, date, value, readBy: '店长' });
  await e.electricIdle();
  return result;
}

async function topUp(e: Electric, amount: number, meterId = 'm1') {
  const result = await e.recharge(meterId, amount, '会计', 'company', '');
  await e.electricIdle();
  return result;
}

/** Balance = opening + Σ entries, each bill's deduction = −Σ entries naming it, and the data service agrees. */
function expectConsistent(e: Electric, meterId = 'm1') {
  const entries = e.getElectricSnapshot().entries.filter((x) => x.meterId === meterId);
  const sum = (list: typeof entries) => list.reduce((s, x) => s + Math.round(x.amount * 100), 0);
  const opening = Math.round((e.getMeter(meterId)?.openingBalance ?? 0) * 100);
  expect(Math.round(e.meterBalance(meterId) * 100)).toBe(opening + sum(entries));
  expect(e.meterBalance(meterId)).toBeGreaterThanOrEqual(0);
  for (const bill of e.listBills().filter((b) => b.meterId === meterId)) {
    expect([bill.code, Math.round(bill.deducted * 100)]).toEqual([bill.code, -sum(entries.filter((x) => x.ref === bill.code)) || 0]);
    expect(bill.deducted).toBeLessThanOrEqual(bill.amount);
  }
  const live = entries.filter((x) => x.kind === '充值' && !x.revokedAt).map((x) => x.ref).sort();
  expect(expenses().map((r) => r.id).sort()).toEqual(live);
}

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_boss', username: 'boss', name: '老板' }));
  fake = installElectricFake();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.doUnmock('../../money/ledger');
  setToken(null);
});

describe('readings', () => {
  const cases: Array<[string, { meterId?: string; date?: string; value?: number }, string]> = [
    ['an unknown meter', { meterId: 'nope' }, '电表不存在'],
    ['a negative value', { value: -1 }, '读数必须 ≥ 0'],
    ['a value that is no number', { value: Number.NaN }, '读数必须 ≥ 0'],
    ['a date that is not one', { date: '2026-02-30' }, '日期格式不正确'],
    ['the same date as the last reading', { date: '2026-09-01' }, '抄表日期必须晚于上次（2026-09-01）'],
    ['a smaller value', { value: 399.9 }, '本次读数不能小于上次（400）'],
  ];
  it.each(cases)('refuses %s and changes nothing', async (_, fields, error) => {
    meterAt400();
    const e = await electric();
    expect(await e.addReading({ meterId: 'm1', date: '2026-09-10', value: 500, readBy: '店长', ...fields })).toEqual({ ok: false, error });
    expect(stored().addedReadings ?? []).toEqual([]);
  });

  it('bills a first reading for the whole dial, and only the latest reading can be deleted, giving its deduction back', async () => {
    fake.meters.set('m2', { id: 'm2', name: '二号表', ratio: 2, price: 0.5, openingBalance: 100 });
    const e = await electric();
    expect(await read(e, '2026-09-02', 150, 'm2')).toMatchObject({ ok: true, usage: 300, amount: 150, deducted: 100, dueAmount: 50 });
    expect(await read(e, '2026-09-03', 160, 'm2')).toMatchObject({ ok: true, amount: 10, deducted: 0, dueAmount: 10 });
    const [latest, first] = e.readingsOfMeter('m2').slice().reverse();
    expect(await e.removeReading(first.id)).toEqual({ ok: false, error: '只能删除该电表最近一次抄表（2026-09-03）' });
    expect(e.readingDeletionProblem(latest.id)).toBeNull();
    await e.removeReading(latest.id);
    await e.removeReading(first.id);
    await e.electricIdle();
    expect(e.listReadings()).toEqual([]);
    expect(e.listBills()).toEqual([]);
    expect(e.meterBalance('m2')).toBe(100);
    expect(e.balanceLog('m2')[0]).toMatchObject({ kind: '补欠', amount: 100, by: '系统', date: TODAY, note: '删除抄表 EL-20260902-01，退回已扣金额' });
    expect(fake.balance('m2')).toBe(100);
    expect([fake.readings.size, fake.bills.size]).toEqual([0, 0]);
    expect(stored().deletedReadings).toEqual([]);
  });
});

describe('top-ups', () => {
  it('plays the worked example: reading, top-up paying it, two readings deducted, revocation giving each bill back', async () => {
    meterAt400();
    const e = await electric();
    expect(await read(e, '2026-09-10', 500)).toMatchObject({ usage: 800, amount: 528, deducted: 0, dueAmount: 528 });
    const paid = await topUp(e, 800);
    expect(paid).toEqual({ ok: true, balance: 272, cleared: [{ code: 'EL-20260910-01', amount: 528 }], clearedTotal: 528 });
    expect(billOf(e, 'EL-20260910-01')).toMatchObject({ status: '已抵扣', dueAmount: 0, clearedAt: TODAY });
    expect(expenses()).toMatchObject([{ date: TODAY, category: '固定运营', item: '电费', amount: 800, account: 'company', note: '一号表 电费充值' }]);
    expect(await read(e, '2026-09-20', 550)).toMatchObject({ amount: 264, deducted: 264, dueAmount: 0 });
    expect(billOf(e, 'EL-20260920-01').clearedAt).toBe('2026-09-20');
    expect(await read(e, '2026-09-25', 600)).toMatchObject({ amount: 264, deducted: 8, dueAmount: 256 });
    expect(e.meterBalance('m1')).toBe(0);
    const topUpEntry = e.balanceLog('m1').find((x) => x.kind === '充值')!;
    expect(await e.revokeRecharge(topUpEntry.id)).toEqual({ ok: true, refunded: 800, restored: 3 });
    await e.electricIdle();
    expect(owing(e)).toEqual([
      ['EL-20260925-01', 0, 264, '欠费'],
      ['EL-20260920-01', 0, 264, '欠费'],
      ['EL-20260910-01', 0, 528, '欠费'],
    ]);
    expect(e.meterBalance('m1')).toBe(0);
    expect(expenses()).toEqual([]);
    expect(e.balanceLog('m1').find((x) => x.id === topUpEntry.id)?.revokedAt).toBe(TODAY);
    expect(fake.entries.get(topUpEntry.id)?.revokedAt).toBe(TODAY);
    expectConsistent(e);
    // A fresh page sees the mark and refuses a second revocation.
    const again = await electric();
    expect(await again.revokeRecharge(topUpEntry.id)).toEqual({ ok: false, error: '这笔充值已撤销' });
    expect(again.isRevocable(again.balanceLog('m1').find((x) => x.id === topUpEntry.id)!)).toBe(false);
  });

  const revocations: Array<[string, number, Array<['read' | 'top', string, number]>, number, Array<[string, number]>]> = [
    // opening 50 pays a 50 bill; a 100 top-up revoked at once takes its 100 from the balance
    ['an opening balance that paid the bill keeps it paid', 50, [['read', '2026-09-10', 409.47], ['top', '', 100]], 0, [['EL-20260910-01', 50]]],
    // T1 100 pays 100 of 150; T2 100 pays the other 50 and leaves 50; revoking T1 takes the 50 and reopens T2's 50
    ['a later top-up keeps what it paid', 0, [['top', '', 100], ['read', '2026-09-10', 428.41], ['top', '', 100]], 0, [['EL-20260910-01', 100]]],
    ['money still in the balance goes first, then what it paid', 0, [['read', '2026-09-10', 418.94], ['top', '', 300]], 0, [['EL-20260910-01', 0]]],
  ];
  it.each(revocations)('revoking the first top-up: %s', async (_, opening, steps, balance, deductions) => {
    meterAt400(opening);
    const e = await electric();
    for (const [kind, date, n] of steps) {
      const result = kind === 'read' ? await read(e, date, n) : await topUp(e, n);
      expect(result.ok).toBe(true);
    }
    const first = e.balanceLog('m1').filter((x) => x.kind === '充值').pop()!;
    expect((await e.revokeRecharge(first.id)).ok).toBe(true);
    await e.electricIdle();
    expect(e.meterBalance('m1')).toBe(balance);
    expect(e.listBills().map((b) => [b.code, b.deducted])).toEqual(deductions);
    expectConsistent(e);
    expect(fake.balance('m1')).toBe(balance);
  });

  it('pays the oldest arrears first, partly, and each bill once across top-ups', async () => {
    meterAt400();
    const e = await electric();
    await read(e, '2026-09-10', 500);
    await read(e, '2026-09-20', 550);
    await read(e, '2026-09-25', 600);
    expect(await topUp(e, 100)).toMatchObject({ balance: 0, cleared: [{ code: 'EL-20260910-01', amount: 100 }] });
    expect(await topUp(e, 1000)).toMatchObject({
      balance: 44,
      cleared: [
        { code: 'EL-20260910-01', amount: 428 },
        { code: 'EL-20260920-01', amount: 264 },
        { code: 'EL-20260925-01', amount: 264 },
      ],
      clearedTotal: 956,
    });
    expect(await topUp(e, 1.005)).toMatchObject({ balance: 45.01, cleared: [] });
    expect(expenses().map((r) => r.amount)).toEqual([100, 1000, 1.01]);
    expectConsistent(e);
    expect(fake.balance('m1')).toBe(45.01);
  });

  it('books once on a double click and changes nothing when the ledger refuses', async () => {
    meterAt400();
    const e = await electric();
    const [one, two] = await Promise.all([e.recharge('m1', 10, '会计', 'company'), e.recharge('m1', 10, '会计', 'company')]);
    expect([one.ok, two]).toEqual([true, { ok: false, error: '上一笔操作尚未完成' }]);
    await e.electricIdle();
    expect(await e.recharge('m1', 0.004, '会计', 'company')).toEqual({ ok: false, error: '金额必须大于 0' });
    expect(await e.recharge('m1', -5, '会计', 'company')).toEqual({ ok: false, error: '充值金额必须大于 0' });
    expect(expenses()).toHaveLength(1);
    expect(e.meterBalance('m1')).toBe(10);
  });

  it('undoes a top-up the data service refuses, its expense included', async () => {
    meterAt400();
    await read(await electric(), '2026-09-10', 500);
    fake.refuse = (what) => (what === 'POST /electric-balance' ? '没有电费缴费的权限' : null);
    const e = await electric();
    expect((await topUp(e, 800)).ok).toBe(true);
    expect(e.meterBalance('m1')).toBe(0);
    expect(billOf(e, 'EL-20260910-01')).toMatchObject({ status: '欠费', dueAmount: 528 });
    expect(expenses()).toEqual([]);
    expect(stored().balanceLog).toEqual([]);
  });
});

describe('revocations', () => {
  it('refuses an entry that is no top-up, one revoked elsewhere, and stops when the ledger refuses', async () => {
    meterAt400();
    const first = await electric();
    await topUp(first, 100);
    await read(first, '2026-09-10', 500);
    const deduction = first.balanceLog('m1').find((x) => x.kind === '补欠' || x.kind === '抵扣')!;
    expect(await first.revokeRecharge(deduction.id)).toEqual({ ok: false, error: '只能撤销充值记录' });
    expect(await first.revokeRecharge('bg_none')).toEqual({ ok: false, error: '找不到这条充值记录' });
    const topUpEntry = first.balanceLog('m1').find((x) => x.kind === '充值')!;
    vi.doMock('../../money/ledger', async (original) => ({ ...(await original<object>()), removeRecord: async () => ({ ok: false, error: '记录已锁定' }) }));
    const locked = await electric();
    expect(await locked.revokeRecharge(topUpEntry.id)).toEqual({ ok: false, error: '记录已锁定' });
    expect(locked.meterBalance('m1')).toBe(0);
    expect(stored().balanceLog).toEqual([]);
    vi.doUnmock('../../money/ledger');
    // Another machine revokes it meanwhile: the refresh before revoking sees the mark.
    const here = await electric();
    fake.entries.get(topUpEntry.id)!.revokedAt = '2026-09-30';
    expect(await here.revokeRecharge(topUpEntry.id)).toEqual({ ok: false, error: '这笔充值已撤销' });
  });
});

describe('offline and the push', () => {
  it('keeps an offline top-up, its paid bill and a new meter over the data service until the push confirms them', async () => {
    meterAt400();
    const e = await electric();
    await read(e, '2026-09-10', 500);
    fake.service.setDown(true);
    await e.reloadElectric();
    expect((await e.recharge('m1', 800, '会计', 'company')).ok).toBe(true);
    const meter = e.addMeter({ name: '空调表', ratio: 1, price: 0.72 });
    await e.electricIdle();
    fake.service.setDown(false);
    await e.reloadElectric();
    expect(e.isElectricOffline()).toBe(false);
    expect(billOf(e, 'EL-20260910-01').status).toBe('已抵扣');
    expect(e.meterBalance('m1')).toBe(272);
    expect(e.listMeters().map((m) => m.id)).toContain(meter.id);
    expect(e.hasLocalChanges()).toBe(true);
    const body = e.electricStoreForTests.exportState() as Row & { entries: Row[]; bills: Row[]; meters: Row[] };
    expect(body.entries.map((x) => x.kind)).toEqual(['充值', '补欠']);
    expect(body.bills.map((b) => b.code)).toEqual(['EL-20260910-01']);
    expect(body.meters.map((m) => m.id)).toEqual([meter.id]);
    const { pushEntityQueues } = await import('../../sync/queues');
    await pushEntityQueues();
    await e.reloadElectric();
    expect(stored().balanceLog).toEqual([]);
    expect(e.hasLocalChanges()).toBe(false);
    expect(fake.balance('m1')).toBe(272);
    expect(fake.meters.has(meter.id)).toBe(true);
    expect(await topUp(e, 10)).toMatchObject({ cleared: [], balance: 282 });
    expectConsistent(e);
  });

  it('keeps showing a reading the data service took when it goes away before the store reads it back', async () => {
    meterAt400();
    const e = await electric();
    const { deferred } = await import('../../stores/fakeService');
    const gate = deferred<unknown>();
    let held = false;
    fake.service.on('GET', '/electric-bills', () => (held ? gate.promise : [...fake.bills.values()]));
    held = true;
    expect((await e.addReading({ meterId: 'm1', date: '2026-09-10', value: 500, readBy: '店长' })).ok).toBe(true);
    await vi.waitFor(() => expect(fake.service.log().filter((l) => l === 'GET /electric-bills')).toHaveLength(2));
    expect(fake.bills.size).toBe(1);
    fake.service.setDown(true);
    gate.resolve([...fake.bills.values()]);
    await e.electricIdle();
    expect(e.isElectricOffline()).toBe(true);
    expect(owing(e)).toEqual([['EL-20260910-01', 0, 528, '欠费']]);
    expect(e.listReadings().map((r) => r.value)).toEqual([500, 400]);
  });

  it('hides a pending reading deletion after an online load, and drops a refused pushed top-up with its expense', async () => {
    meterAt400();
    const e = await electric();
    fake.service.setDown(true);
    await e.removeReading('rd_0');
    await topUp(e, 50);
    fake.service.setDown(false);
    await e.reloadElectric();
    expect(e.listReadings()).toEqual([]);
    expect(stored().deletedReadings).toEqual(['rd_0']);
    const topUpId = e.balanceLog('m1')[0].id;
    fake.refuseIds.add(topUpId);
    const { pushEntityQueues } = await import('../../sync/queues');
    await pushEntityQueues();
    await e.electricIdle();
    await e.reloadElectric();
    expect(fake.readings.size).toBe(0);
    expect(e.meterBalance('m1')).toBe(0);
    expect(expenses()).toEqual([]);
  });
});

describe('the finance overview', () => {
  it('gives the electricity owed while loaded from the data service, and nothing while it is down', async () => {
    meterAt400();
    const e = await electric();
    await read(e, '2026-09-10', 500);
    await read(e, '2026-09-20', 550);
    await topUp(e, 600);
    const { getOverviewSourceFigures } = await import('../../money/overviewSources');
    expect(getOverviewSourceFigures().electricityOwed).toEqual({ fen: 19200, count: 1 });
    fake.service.setDown(true);
    await e.reloadElectric();
    expect(getOverviewSourceFigures().electricityOwed).toBeNull();
  });
});

describe('seeded runs', () => {
  function prng(seed: number) {
    let state = seed >>> 0;
    return () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = Math.imul(state ^ (state >>> 15), state | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  it.each([1, 2, 3, 4, 5, 6])('keeps balances, bills and the ledger in step through random operations (seed %i)', async (seed) => {
    const random = prng(seed);
    const int = (min: number, max: number) => min + Math.floor(random() * (max - min + 1));
    meterAt400(int(0, 3) * 25);
    const e = await electric();
    let day = 2;
    for (let step = 0; step < 50; step += 1) {
      const roll = random();
      if (roll < 0.4) {
        day += int(1, 3);
        const last = e.lastReading('m1')?.value ?? 0;
        await read(e, `2026-09-${String(Math.min(day, 30)).padStart(2, '0')}`, last + int(0, 120) + int(0, 99) / 100);
      } else if (roll < 0.7) {
        await topUp(e, int(1, 60000) / 100);
      } else if (roll < 0.87) {
        const open = e.balanceLog('m1').filter((x) => e.isRevocable(x));
        if (open.length > 0) {
          const pick = open[int(0, open.length - 1)];
          const r = await e.revokeRecharge(pick.id);
          expect(r, `revoking ${pick.id}`).toMatchObject({ ok: true });
        }
      } else {
        const last = e.lastReading('m1');
        if (last) expect((await e.removeReading(last.id)).ok).toBe(true);
      }
      await e.electricIdle();
      expectConsistent(e);
      expect(fake.balance('m1')).toBe(e.meterBalance('m1'));
    }
  });
});
