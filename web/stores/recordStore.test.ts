import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiPost, setToken } from '../api/client';
import { deferred, installFakeService, json, type FakeService } from './fakeService';
import { isRow, pick, toNumber, toText } from './normalize';
import { resetUnsavedForTests } from './overridesStorage';
import { createRecordStore } from './recordStore';
import { getStorageNotice, isStorageNoticeVisible, resetStorageNoticeForTests } from './storageNotice';

// A small store used only here: it shows that a domain store is nothing but configuration.
interface Widget {
  id: string;
  name: string;
  qty: number;
}

const KEY = 'norvale.widget.overrides';

function normalizeWidget(row: unknown): Widget | null {
  if (!isRow(row)) return null;
  return { id: toText(row.id), name: toText(row.name), qty: toNumber(pick(row, 'qty', 'quantity')) };
}

function widgetStore(base: Widget[] = [], options: { restoreRefusedDeletions?: boolean; retireHeldFields?: boolean; dropRefused?: boolean } = {}) {
  return createRecordStore<{ widgets: Widget }>({
    tag: 'widget',
    overridesKey: KEY,
    ...options,
    kinds: {
      widgets: {
        resource: '/widgets',
        normalize: normalizeWidget,
        queues: { added: 'added', updated: 'updated', deleted: 'deleted' },
        base,
      },
    },
    push: {
      resource: '/sync/widgets',
      payload: (o) => ({ widgets: o.added, deleted: o.deleted }),
    },
  });
}

const w = (id: string, name = id, qty = 1): Widget => ({ id, name, qty });

function stored(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(KEY) ?? 'null') as Record<string, unknown>;
}

function queue(o: object) {
  localStorage.setItem(KEY, JSON.stringify(o));
}

let service: FakeService;
let serverRows: unknown[];

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  resetStorageNoticeForTests();
  setToken('token-1');
  service = installFakeService();
  serverRows = [];
  service.on('GET', '/widgets', () => serverRows);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
});

describe('load', () => {
  it('lays the queues over the data service list and retires what the data service confirms', async () => {
    serverRows = [
      { id: 'a', name: 'A', quantity: '3' },
      { id: 'b', name: 'B', qty: 1 },
      { id: 'c', name: 'C', qty: 1 },
      { name: 'no id' },
    ];
    queue({
      added: [w('b', 'B', 1), w('c', 'C-local', 5), w('n', 'new')],
      updated: { a: { name: 'A-edited' } },
      deleted: ['b', 'gone'],
    });
    const store = widgetStore();
    expect(await store.load()).toEqual({ ok: true });
    const state = store.getState();
    expect(state).toMatchObject({ loaded: true, offline: false });
    expect(state.widgets).toEqual([w('a', 'A-edited', 3), w('c', 'C-local', 5), w('n', 'new')]);
    // b is identical at the data service and "gone" no longer exists there: both retire;
    // the differing c and the unknown n stay queued, the patch stays.
    expect(stored()).toEqual({
      added: [w('c', 'C-local', 5), w('n', 'new')],
      updated: { a: { name: 'A-edited' } },
      deleted: ['b'],
    });
  });

  it('does not rewrite the overrides record when nothing was retired', async () => {
    queue({ added: [w('n')], deleted: [] });
    const text = localStorage.getItem(KEY);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    await widgetStore().load();
    expect(setItem).not.toHaveBeenCalled();
    expect(localStorage.getItem(KEY)).toBe(text);
  });

  it('runs one load at a time and lets only the newest load publish', async () => {
    const store = widgetStore();
    const first = deferred<unknown>();
    let calls = 0;
    service.on('GET', '/widgets', () => (++calls === 1 ? first.promise : [w('new')]));

    const running = store.load();
    expect(await store.load()).toEqual({ ok: false, error: '加载中' });
    const forced = store.load(true);
    expect(await forced).toEqual({ ok: true });
    first.resolve([w('old')]);
    expect(await running).toEqual({ ok: false, error: '已被更新的加载取代' });
    expect(store.getState().widgets).toEqual([w('new')]);
    expect(service.log().filter((l) => l === 'GET /widgets')).toHaveLength(2);
  });

  it.each([
    ['the data service is unreachable', () => service.setDown(true), '数据服务不可用，已切到本地模式'],
    [
      'the list resource fails',
      () => service.on('GET', '/widgets', () => json(500, { error: '数据库忙' })),
      '数据库忙',
    ],
  ])('shows the local view when %s', async (_, breakIt, message) => {
    breakIt();
    queue({ added: [w('n', 'offline')], updated: { base1: { qty: 9 } }, deleted: ['base2'] });
    const store = widgetStore([w('base1'), w('base2')]);
    expect(await store.load(true)).toEqual({ ok: false, error: message });
    expect(store.getState()).toMatchObject({
      loaded: true,
      offline: true,
      widgets: [w('base1', 'base1', 9), w('n', 'offline')],
    });
  });

  it('publishes side resources read with the lists, keeps them offline and forgets them on sign-in', async () => {
    let balances: unknown = { balances: { m1: 12.5 } };
    service.on('GET', '/balances', () => balances);
    const store = createRecordStore<{ widgets: Widget }>({
      tag: 'widget',
      overridesKey: null,
      kinds: { widgets: { resource: '/widgets', normalize: normalizeWidget } },
      sides: {
        balance: {
          resource: '/balances',
          read: (answer, previous) => (isRow(answer) && isRow(answer.balances) ? answer.balances : previous),
        },
      },
    });
    serverRows = [w('a')];
    expect(await store.load()).toEqual({ ok: true });
    expect(store.getState().sides).toEqual({ balance: { m1: 12.5 } });
    balances = 'not an object';
    await store.load(true);
    expect(store.getState().sides.balance).toEqual({ m1: 12.5 });
    service.setDown(true);
    await store.load(true);
    expect(store.getState()).toMatchObject({ offline: true, sides: { balance: { m1: 12.5 } } });
    store.forget();
    expect(store.getState().sides).toEqual({});
  });

  it('without the health check: one number for lists and sides, its own texts, a failure keeps the lists', async () => {
    const store = createRecordStore<{ widgets: Widget }>({
      tag: 'widget',
      overridesKey: null,
      healthCheck: false,
      loadTexts: { superseded: '已过期', failed: (message) => `数据服务不可用：${message}` },
      kinds: { widgets: { resource: '/widgets', normalize: normalizeWidget } },
      sides: { total: { resource: '/total', read: (answer) => answer } },
    });
    const slowSide = deferred<unknown>();
    let sideCalls = 0;
    service.on('GET', '/total', () => (++sideCalls === 1 ? slowSide.promise : { n: 2 }));
    serverRows = [w('a')];
    const first = store.load();
    serverRows = [w('b')];
    expect(await store.load(true)).toEqual({ ok: true });
    slowSide.resolve({ n: 1 });
    expect(await first).toEqual({ ok: false, error: '已过期' });
    expect(store.getState()).toMatchObject({ widgets: [w('b')], sides: { total: { n: 2 } }, offline: false });
    expect(service.log()).not.toContain('GET /health');

    service.setDown(true);
    expect(await store.load(true)).toEqual({ ok: false, error: '数据服务不可用：Failed to fetch' });
    expect(store.getState()).toMatchObject({ widgets: [w('b')], sides: { total: { n: 2 } }, loaded: true, offline: true });
  });

  it('reads an overrides record holding invalid JSON as empty and replaces it at the next write', async () => {
    localStorage.setItem(KEY, '{not json');
    serverRows = [w('a')];
    const store = widgetStore();
    await store.load();
    expect(store.getState().widgets).toEqual([w('a')]);
    expect(store.hasLocalChanges()).toBe(false);
    service.setDown(true);
    store.update('widgets', 'a', { qty: 2 });
    expect(stored()).toEqual({ added: [], updated: { a: { qty: 2 } }, deleted: [] });
  });
});

describe('writes', () => {
  async function loaded(rows: Widget[] = []) {
    serverRows = rows;
    const store = widgetStore();
    await store.load();
    return store;
  }

  it.each([
    ['accepted', () => ({ ok: true, id: 'x' }), false],
    ['refused', () => ({ ok: false, error: '重复' }), true],
    ['thrown', () => json(500, {}), true],
  ])('create %s: shown at once, queued only when it did not reach the data service', async (_, answer, queued) => {
    const store = await loaded();
    service.on('POST', '/widgets', (req) => {
      const result = answer();
      if (isRow(result) && result.ok) serverRows = [req.body];
      return result;
    });
    const result = store.create('widgets', w('x', 'new'));
    expect(result).toEqual({ ok: true, id: 'x' });
    expect(store.getState().widgets).toEqual([w('x', 'new')]);
    await store.idle();
    expect(store.getState().widgets).toEqual([w('x', 'new')]);
    expect(((stored()?.added as unknown[]) ?? []).length).toBe(queued ? 1 : 0);
    if (queued) expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[widget\] /), expect.anything());
  });

  it('update accepted: the sent fields leave the queue; a newer edit of the same field stays', async () => {
    const store = await loaded([w('a', 'A', 1)]);
    const gate = deferred<unknown>();
    service.on('PUT', '/widgets/a', () => gate.promise);
    store.update('widgets', 'a', { qty: 2, name: 'A2' });
    await vi.waitFor(() => expect(service.log()).toContain('PUT /widgets/a'));
    service.on('PUT', '/widgets/a', () => ({ ok: false, error: '稍后再试' }));
    store.update('widgets', 'a', { qty: 3 });
    serverRows = [w('a', 'A2', 2)];
    gate.resolve({ ok: true });
    await store.idle();
    expect(stored().updated).toEqual({ a: { qty: 3 } });
    expect(store.getState().widgets).toEqual([w('a', 'A2', 3)]);
  });

  it('update refused: the local value keeps showing after reload and stays queued', async () => {
    const store = await loaded([w('a', 'A', 1)]);
    service.on('PUT', '/widgets/a', () => ({ ok: false, error: '不允许' }));
    expect(store.update('widgets', 'a', { qty: 7 })).toEqual({ ok: true, id: 'a' });
    await store.idle();
    await store.reload();
    expect(store.getState().widgets).toEqual([w('a', 'A', 7)]);
    expect(stored().updated).toEqual({ a: { qty: 7 } });
    expect(store.update('widgets', 'missing', { qty: 1 })).toEqual({ ok: false, error: '记录不存在' });
  });

  it('an edit made while a create is on its way is queued with the record', async () => {
    const store = await loaded();
    service.setDown(true);
    store.create('widgets', w('n', 'new', 1));
    store.update('widgets', 'n', { qty: 4 });
    await store.idle();
    expect(stored()).toMatchObject({ added: [w('n', 'new', 4)], updated: {} });
    expect(store.exportState()).toEqual({ widgets: [w('n', 'new', 4)], deleted: [] });
  });

  it('a create answered slowly: the edit and the deletion made meanwhile go out after it, in order', async () => {
    const store = await loaded();
    const gate = deferred<unknown>();
    service.on('POST', '/widgets', () => gate.promise);
    service.on('PUT', '/widgets/*', () => ({ ok: true }));
    service.on('DELETE', '/widgets/*', () => ({ ok: true }));
    service.clearLog();
    store.create('widgets', w('n', 'new', 1));
    store.update('widgets', 'n', { qty: 4 });
    store.remove('widgets', 'n');
    await vi.waitFor(() => expect(service.log()).toContain('POST /widgets'));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(service.log().filter((l) => !l.startsWith('GET'))).toEqual(['POST /widgets']);
    gate.resolve({ ok: true, id: 'n' });
    await store.idle();
    expect(service.log().filter((l) => !l.startsWith('GET'))).toEqual(['POST /widgets', 'PUT /widgets/n', 'DELETE /widgets/n']);
  });

  it('an offline create followed by its delete cancels out', async () => {
    const store = await loaded();
    service.setDown(true);
    store.create('widgets', w('tmp'));
    await store.idle();
    expect(stored().added).toEqual([w('tmp')]);
    store.remove('widgets', 'tmp');
    await store.idle();
    expect(stored()).toMatchObject({ added: [], deleted: [] });
    expect(store.getState().widgets).toEqual([]);
  });

  it.each([
    ['accepted', () => ({ ok: true }), []],
    ['refused', () => ({ ok: false, error: '还有关联记录' }), ['a']],
    ['thrown', () => json(502, {}), ['a']],
  ])('delete %s: hidden at once, the id stays queued unless the data service took it', async (_, answer, queued) => {
    const store = await loaded([w('a'), w('b')]);
    service.on('DELETE', '/widgets/a', () => {
      const result = answer();
      if (isRow(result) && result.ok) serverRows = [w('b')];
      return result;
    });
    expect(store.remove('widgets', 'a')).toEqual({ ok: true, id: 'a' });
    expect(store.getState().widgets).toEqual([w('b')]);
    await store.idle();
    await store.reload();
    expect(store.getState().widgets).toEqual([w('b')]);
    expect(stored().deleted).toEqual(queued);
  });

  it('a delete that did not reach the data service stays hidden until the data service drops the record', async () => {
    const store = await loaded([w('a'), w('b')]);
    service.setDown(true);
    store.remove('widgets', 'a');
    await store.idle();
    expect(stored().deleted).toEqual(['a']);
    service.setDown(false);
    await store.reload();
    expect(store.getState().widgets).toEqual([w('b')]);
    expect(stored().deleted).toEqual(['a']);
    serverRows = [w('b')];
    await store.reload();
    expect(stored().deleted).toEqual([]);
  });

  it('deleting a queued record that the data service already holds still deletes it there', async () => {
    queue({ added: [w('a', 'local')] });
    const store = await loaded([w('a', 'server')]);
    service.setDown(true);
    store.remove('widgets', 'a');
    await store.idle();
    expect(stored()).toMatchObject({ added: [], deleted: ['a'] });
  });

  it('push: accepted entries leave the queue, entries queued meanwhile and blocked deletions stay', async () => {
    queue({ added: [w('n1')], deleted: ['d1', 'd2'] });
    const store = widgetStore();
    const gate = deferred<unknown>();
    service.on('POST', '/sync/widgets', () => gate.promise);
    const pushing = store.pushQueue();
    queue({ ...stored(), added: [w('n1'), w('n2')] });
    gate.resolve({ ok: true, blocked: ['d2'] });
    expect(await pushing).toEqual({ ok: true, blocked: ['d2'] });
    expect(service.requests.at(-1)?.body).toEqual({ widgets: [w('n1')], deleted: ['d1', 'd2'] });
    expect(stored()).toMatchObject({ added: [w('n2')], deleted: ['d2'] });

    service.on('POST', '/sync/widgets', () => ({}));
    expect(await store.pushQueue()).toEqual({ ok: false, error: '无响应' });
  });

  it('push with refused changes dropped: the data service\'s version shows at once', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    serverRows = [w('a', 'theirs', 5)];
    const store = widgetStore([], { dropRefused: true });
    await store.load(true);
    queue({ added: [w('a', 'stale', 1), w('b')], deleted: [] });
    await store.load(true);
    expect(store.list('widgets')).toContainEqual(w('a', 'stale', 1));
    service.on('POST', '/sync/widgets', () => {
      serverRows = [w('a', 'theirs', 5), w('b')];
      return { ok: true, refused: ['a'] };
    });
    expect(await store.pushQueue()).toMatchObject({ ok: true });
    expect(stored()).toMatchObject({ added: [] });
    expect(store.list('widgets')).toEqual([w('a', 'theirs', 5), w('b')]);
  });
});

describe('a store that gives refused deletions back', () => {
  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
  });

  async function loaded(rows: Widget[]) {
    serverRows = rows;
    const store = widgetStore([], { restoreRefusedDeletions: true });
    await store.load();
    return store;
  }

  it.each([
    ['refused', () => ({ ok: false, error: '还有关联记录' }), [w('a'), w('b')], []],
    ['thrown', () => json(502, {}), [w('b')], ['a']],
  ])('delete %s: a refusal shows the record again, a lost answer keeps it hidden and queued', async (_, answer, shown, queued) => {
    const store = await loaded([w('a'), w('b')]);
    service.on('DELETE', '/widgets/a', answer);
    store.remove('widgets', 'a');
    expect(store.getState().widgets).toEqual([w('b')]);
    await store.idle();
    expect(store.getState().widgets).toEqual(shown);
    expect(stored().deleted).toEqual(queued);
  });

  it.each([
    ['pushQueue', async (store: ReturnType<typeof widgetStore>) => store.pushQueue()],
    [
      'the engine hook',
      async (store: ReturnType<typeof widgetStore>) => {
        const body = store.exportState();
        store.acceptPushAnswer(await apiPost<Record<string, unknown>>('/sync/widgets', body), body);
        await store.idle();
        await vi.waitFor(() => expect(store.isRunning()).toBe(false));
      },
    ],
  ])('push through %s: a blocked deletion leaves the queue and the record shows again', async (_, push) => {
    const store = await loaded([w('a'), w('b'), w('c')]);
    service.setDown(true);
    store.remove('widgets', 'a');
    store.remove('widgets', 'b');
    await store.idle();
    expect(stored().deleted).toEqual(['a', 'b']);
    service.setDown(false);
    service.on('POST', '/sync/widgets', () => {
      serverRows = [w('a'), w('c')];
      return { ok: true, blocked: ['a'] };
    });
    await push(store);
    expect(stored().deleted).toEqual([]);
    expect(store.getState().widgets).toEqual([w('a'), w('c')]);
  });
});

describe('a store that retires held field changes at load', () => {
  it('drops the fields the data service already holds, keeps the others, and clears count as held when absent', async () => {
    queue({ updated: { a: { qty: 2, name: 'A-local' }, b: { qty: 5 }, c: { note: null }, gone: { qty: 1 } } });
    serverRows = [w('a', 'A', 2), w('b', 'B', 4), w('c')];
    const store = widgetStore([], { retireHeldFields: true });
    await store.load();
    expect(stored().updated).toEqual({ a: { name: 'A-local' }, b: { qty: 5 }, gone: { qty: 1 } });
    expect(store.getState().widgets).toEqual([w('a', 'A-local', 2), w('b', 'B', 5), { ...w('c'), note: null }]);

    // Without the option the queue is left alone.
    queue({ updated: { a: { qty: 2 } } });
    await widgetStore().load();
    expect(stored().updated).toEqual({ a: { qty: 2 } });
  });
});

describe('an accepted push of field changes', () => {
  it('leaves the queue and keeps showing the changed values until the next load', async () => {
    serverRows = [w('a', 'A', 1)];
    const store = widgetStore();
    await store.load();
    service.setDown(true);
    store.update('widgets', 'a', { qty: 5 });
    await store.idle();
    service.setDown(false);
    service.on('POST', '/sync/widgets', () => ({ ok: true }));
    const body = store.exportState();
    store.acceptPushAnswer(await apiPost<Record<string, unknown>>('/sync/widgets', body), body);
    expect(stored().updated).toEqual({});
    store.refreshLocal();
    expect(store.getState().widgets).toEqual([w('a', 'A', 5)]);
  });
});

describe('local storage that refuses writes', () => {
  it('keeps the change in memory, reports it once with the store tag, and recovers', async () => {
    serverRows = [w('a', 'A', 1)];
    const store = widgetStore();
    await store.load();
    service.setDown(true);
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    store.update('widgets', 'a', { qty: 5 });
    store.create('widgets', w('b'));
    await store.idle();
    expect(store.getState().widgets).toEqual([w('a', 'A', 5), w('b')]);
    expect(console.error).toHaveBeenCalledTimes(1);
    expect(console.error).toHaveBeenCalledWith(expect.stringContaining('[widget]'), expect.stringContaining('QuotaExceededError'));
    expect(isStorageNoticeVisible()).toBe(true);
    // The queued change is still there for the next load and push of this page.
    expect(store.hasLocalChanges()).toBe(true);
    service.setDown(false);
    await store.reload();
    expect(store.getState().widgets).toEqual([w('a', 'A', 5), w('b')]);

    setItem.mockRestore();
    store.update('widgets', 'a', { qty: 6 });
    expect(stored()).toMatchObject({ added: [w('b')], updated: { a: { qty: 6 } } });
    expect(getStorageNotice().failing).toEqual([]);
  });
});

describe('a store with its own overrides shape', () => {
  // Like payslips: `pending` maps id → record, `deleted` lists ids.
  const PKEY = 'norvale.slip.overrides';
  const pendingOf = (o: Record<string, unknown>) => (isRow(o.pending) ? (o.pending as Record<string, Widget>) : {});
  const deletedOf = (o: Record<string, unknown>) => (Array.isArray(o.deleted) ? (o.deleted as string[]) : []);

  function slipStore() {
    return createRecordStore<{ slips: Widget }>({
      tag: 'slip',
      overridesKey: PKEY,
      kinds: {
        slips: {
          resource: '/slips',
          normalize: normalizeWidget,
          merge: (list, o) => {
            const pending = pendingOf(o);
            const hidden = new Set([...deletedOf(o), ...Object.keys(pending)]);
            return [...list.filter((r) => !hidden.has(r.id)), ...Object.values(pending)];
          },
          retire: (o, server) => {
            const held = new Map(server.map((r) => [r.id, JSON.stringify(r)]));
            const pending = pendingOf(o);
            let changed = false;
            for (const [id, slip] of Object.entries(pending)) {
              if (held.get(id) === JSON.stringify(slip)) {
                delete pending[id];
                changed = true;
              }
            }
            return changed;
          },
        },
      },
      debouncedPush: true,
    });
  }

  it('uses the domain merge for the local view and the load, and its retiring', async () => {
    localStorage.setItem(PKEY, JSON.stringify({ pending: { s1: w('s1', 'mine', 2), s2: w('s2') }, deleted: ['s3'] }));
    service.on('GET', '/slips', () => [w('s1', 'theirs'), w('s2'), w('s3')]);
    const store = slipStore();
    await store.load(true);
    expect(store.getState().slips).toEqual([w('s1', 'mine', 2), w('s2')]);
    expect(JSON.parse(localStorage.getItem(PKEY)!)).toEqual({ pending: { s1: w('s1', 'mine', 2) }, deleted: ['s3'] });

    // A failed load keeps the lists of the last successful one under the overrides.
    service.setDown(true);
    await store.load(true);
    expect(store.getState()).toMatchObject({ offline: true, slips: [w('s2'), w('s1', 'mine', 2)] });

    store.mutateOverrides((o) => {
      pendingOf(o).s4 = w('s4');
      return true;
    });
    expect(JSON.parse(localStorage.getItem(PKEY)!).pending).toHaveProperty('s4');
  });
});
