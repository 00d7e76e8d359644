import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { deferred, installFakeService, type FakeService } from '../stores/fakeService';
import { resetUnsavedForTests } from '../stores/overridesStorage';
import { applyFinanceOverrides } from './ledgerOverrides';
import type { FinanceRecord } from './record';

const KEY = 'norvale.finance.overrides';

const r = (id: string, amount = 10, extra: Partial<FinanceRecord> = {}): FinanceRecord => ({
  id,
  date: '2026-03-05',
  kind: 'expense',
  category: '固定运营',
  item: '电费',
  amount,
  account: 'company',
  ...extra,
});

let service: FakeService;
let serverRows: unknown[];

async function ledger() {
  vi.resetModules();
  const mod = await import('./ledger');
  await mod.reloadFinance();
  return mod;
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as { added?: FinanceRecord[]; deleted?: string[]; edited?: string[] };
const ids = (list: readonly FinanceRecord[]) => list.map((x) => x.id);

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_acc' }));
  service = installFakeService();
  serverRows = [];
  service.on('GET', '/finance', () => serverRows);
  service.on('POST', '/sync/push', () => ({ ok: true }));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
  vi.useRealTimers();
});

describe('applying the overrides record', () => {
  const S = [r('a', 1), r('b', 2), { ...r('', 3) }, r('c', 4)];
  it.each([
    ['a deleted id is hidden even while the service returns it', { deleted: ['b'] }, ['a', '', 'c'], [1, 3, 4]],
    ['an edited record replaces the service copy in place', { added: [r('b', 20)], edited: ['b'] }, ['a', 'b', '', 'c'], [1, 20, 3, 4]],
    ['of two entries with one id the first wins', { added: [r('n', 5), r('n', 6)] }, ['a', 'b', '', 'c', 'n'], [1, 2, 3, 4, 5]],
    ['an added id that is also deleted stays out', { added: [r('n', 5)], deleted: ['n'] }, ['a', 'b', '', 'c'], [1, 2, 3, 4]],
    ['new entries are appended in their order', { added: [r('y', 7), r('x', 8)] }, ['a', 'b', '', 'c', 'y', 'x'], [1, 2, 3, 4, 7, 8]],
  ])('%s', (_, o, expectedIds, amounts) => {
    const out = applyFinanceOverrides(S, o);
    expect(ids(out)).toEqual(expectedIds);
    expect(out.map((x) => x.amount)).toEqual(amounts);
  });
});

describe('booking', () => {
  it.each([
    [{ item: '电费', amount: 1 }, '缺少日期'],
    [{ date: '2026-02-30', item: '电费', amount: 1 }, '日期格式不正确'],
    [{ date: '2026/03/01', item: '电费', amount: 1 }, '日期格式不正确'],
    [{ date: '2026-03-01', item: '   ', amount: 1 }, '缺少项目名'],
    [{ date: '2026-03-01', item: '电费', amount: 0 }, '金额必须大于 0'],
    [{ date: '2026-03-01', item: '电费', amount: -5 }, '金额必须大于 0'],
    [{ date: '2026-03-01', item: '电费', amount: 'abc' as unknown as number }, '金额必须大于 0'],
    [{ date: '2026-03-01', item: '电费', amount: 0.004 }, '金额必须大于 0'],
  ])('refuses %j with "%s" and changes nothing', async (input, error) => {
    const { addRecord, getSnapshot } = await ledger();
    expect(await addRecord({ kind: 'expense', ...input })).toEqual({ ok: false, error });
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(getSnapshot().records).toEqual([]);
  });

  it.each([
    [1.005, 1.01],
    [2.675, 2.68],
    [33.1, 33.1],
  ])('stores %s rounded half up to the fen as %s', async (amount, expected) => {
    const { addRecord, getSnapshot } = await ledger();
    const answer = await addRecord({ date: '2026-03-05', kind: 'expense', category: '固定运营', item: '电费', amount });
    expect(answer.ok).toBe(true);
    expect(getSnapshot().records.map((x) => x.amount)).toEqual([expected]);
    expect(stored().added![0]!.amount).toBe(expected);
  });

  it('gives new ids the fr_ form and keeps a given id; re-adding replaces the queued entry and withdraws a deletion', async () => {
    const { addRecord, removeRecord, getSnapshot } = await ledger();
    const made = await addRecord({ date: '2026-03-05', kind: 'income', item: '网费收入', amount: 5 });
    expect(made.ok && made.id).toMatch(/^fr_[0-9a-z]+_[0-9a-z]{4}$/);
    await addRecord({ id: 'fr_x', date: '2026-03-05', kind: 'income', item: '网费收入', amount: 5 });
    await removeRecord('fr_x');
    expect(ids(getSnapshot().records)).not.toContain('fr_x');
    await addRecord({ id: 'fr_x', date: '2026-03-06', kind: 'income', item: '网费收入', amount: 9 });
    expect(stored().deleted).toEqual([]);
    expect(stored().added!.filter((x) => x.id === 'fr_x')).toHaveLength(1);
    expect(getSnapshot().records.find((x) => x.id === 'fr_x')).toMatchObject({ amount: 9, date: '2026-03-06' });
  });

  it('updates a service record in place, drops the category of an income, and removes harmlessly', async () => {
    serverRows = [r('a', 1), r('b', 2)];
    const { updateRecord, removeRecord, getSnapshot } = await ledger();
    expect(await updateRecord('', { amount: 1 })).toEqual({ ok: false, error: '缺少记录 id' });
    expect(await updateRecord('zz', { amount: 1 })).toEqual({ ok: false, error: '记录不存在或已被删除' });
    expect(await updateRecord('a', { amount: 0 })).toEqual({ ok: false, error: '金额必须大于 0' });
    expect(await updateRecord('a', { kind: 'income', item: '网费收入' })).toEqual({ ok: true });
    expect(getSnapshot().records[0]).toEqual({ id: 'a', date: '2026-03-05', kind: 'income', item: '网费收入', amount: 1, account: 'company' });
    expect(stored()).toMatchObject({ edited: ['a'] });
    expect(await removeRecord('nope')).toEqual({ ok: true });
    expect(await removeRecord('b')).toEqual({ ok: true });
    expect(await removeRecord('b')).toEqual({ ok: true });
    expect(stored().deleted).toEqual(['nope', 'b']);
    expect(ids(getSnapshot().records)).toEqual(['a']);
  });
});

describe('the data service takes over', () => {
  it('an accepted push retires what was sent unchanged; refused entries leave too, newer edits stay', async () => {
    serverRows = [r('old', 3)];
    const mod = await ledger();
    await mod.addRecord(r('n1', 1));
    await mod.addRecord(r('n2', 2));
    await mod.removeRecord('old');
    const { pushEntityQueues } = await import('../sync/queues');
    const answer = deferred<unknown>();
    service.on('POST', '/sync/finance', () => answer.promise);
    const pushing = pushEntityQueues();
    await vi.waitFor(() => expect(service.log()).toContain('POST /sync/finance'));
    await mod.updateRecord('n1', { amount: 11 }); // changed while on its way
    answer.resolve({ ok: true, upserted: 1, deleted: 1, refused: ['n2'], blocked: [] });
    await pushing;
    expect(stored().added!.map((x) => [x.id, x.amount])).toEqual([['n1', 11]]);
    expect(stored().deleted).toEqual([]);
    expect(stored().edited).toEqual(['n1']);
  });

  it('a fetch retires added entries the service holds identically, and a failed fetch retires nothing', async () => {
    const mod = await ledger();
    await mod.addRecord(r('n1', 1));
    await mod.addRecord(r('n2', 2));
    serverRows = [r('n1', 1), r('n2', 99)];
    service.setDown(true);
    await mod.reloadFinance();
    expect(stored().added).toHaveLength(2);
    service.setDown(false);
    await mod.reloadFinance();
    expect(ids(stored().added!)).toEqual(['n2']);
    expect(mod.getSnapshot().records.map((x) => x.amount)).toEqual([1, 2]);
  });

  it('a failed refetch keeps the last fetched list under the overrides', async () => {
    serverRows = [r('a', 1), r('b', 2)];
    const mod = await ledger();
    service.setDown(true);
    await mod.addRecord(r('c', 3, { date: '2026-03-20' }));
    await vi.waitFor(() => expect(mod.isFinanceOffline()).toBe(true));
    expect(ids(mod.getSnapshot().records)).toEqual(['a', 'b', 'c']);
  });

  it('only the newest fetch publishes', async () => {
    const mod = await ledger();
    const slow = deferred<unknown>();
    let calls = 0;
    service.on('GET', '/finance', () => (++calls === 1 ? slow.promise : [r('new')]));
    const first = mod.reloadFinance();
    await vi.waitFor(() => expect(calls).toBe(1));
    await mod.reloadFinance();
    slow.resolve([r('stale')]);
    await first;
    expect(ids(mod.getSnapshot().records)).toEqual(['new']);
  });

  it('pushes only the signed-in user\'s changes; another user\'s wait for their author', async () => {
    const mod = await ledger();
    await mod.addRecord(r('mine1', 1));
    localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_cashier' }));
    await mod.addRecord(r('theirs', 2));
    expect(mod.pendingFinanceChanges()).toEqual({ mine: 1, others: { u_acc: 1 } });
    let body: unknown;
    service.on('POST', '/sync/finance', (req) => {
      body = req.body;
      return { ok: true, upserted: 1, deleted: 0, refused: [], blocked: [] };
    });
    const { pushEntityQueues } = await import('../sync/queues');
    await pushEntityQueues();
    expect(body).toEqual({ records: [r('theirs', 2)], deleted: [] });
    expect(ids(stored().added!)).toEqual(['mine1']);
  });

  it('keeps rows without an id, shown but not editable', async () => {
    serverRows = [{ date: '2026-03-05', kind: 'income', item: '网费收入', amount: 5 }];
    const mod = await ledger();
    expect(mod.getSnapshot().records).toEqual([{ id: '', date: '2026-03-05', kind: 'income', item: '网费收入', amount: 5, account: 'company' }]);
    expect(await mod.updateRecord('', { amount: 1 })).toEqual({ ok: false, error: '缺少记录 id' });
  });
});

describe('overlapping pushes', () => {
  it('each answer retires only what its own body sent; a push that failed keeps its entries queued', async () => {
    const mod = await ledger();
    await mod.addRecord(r('first', 1));
    const { pushEntityQueues } = await import('../sync/queues');
    const answers: Array<ReturnType<typeof deferred<unknown>>> = [];
    service.on('POST', '/sync/finance', () => {
      const d = deferred<unknown>();
      answers.push(d);
      return d.promise;
    });
    const one = pushEntityQueues();
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    await mod.addRecord(r('second', 2));
    const two = pushEntityQueues().catch(() => 'failed');
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    // The first push is accepted; the second never arrives.
    answers[0]!.resolve({ ok: true, upserted: 1, deleted: 0, refused: [], blocked: [] });
    await one;
    answers[1]!.resolve(new Response('', { status: 503 }));
    expect(await two).toBe('failed');
    expect(ids(stored().added!)).toEqual(['second']);
  });
});
