import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { deferred, installFakeService, json, type FakeService } from '../stores/fakeService';
import { resetUnsavedForTests } from '../stores/overridesStorage';

const KEY = 'norvale.schedule.overrides';

type Cell = { employeeId: string; date: string; shift: string };
const c = (date: string, employeeId: string, shift: string): Cell => ({ employeeId, date, shift });

let service: FakeService;
let serverCells: Cell[];

/** The service's cells after a request, as the real one would hold them. */
function serviceHolds(cell: Cell | { employeeId: string; date: string }, shift: string | null): void {
  serverCells = serverCells.filter((x) => !(x.date === cell.date && x.employeeId === cell.employeeId));
  if (shift) serverCells.push({ employeeId: cell.employeeId, date: cell.date, shift });
}

async function schedule() {
  vi.resetModules();
  const mod = await import('./schedule');
  await mod.reloadSchedule();
  return mod;
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as { shifts?: Record<string, Record<string, string>>; cleared?: string[]; authors?: Record<string, string> };
const posted = (path: string) => service.requests.filter((r) => r.method === 'POST' && r.path === path).map((r) => r.body);

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_mgr' }));
  service = installFakeService();
  serverCells = [c('2026-10-01', 'e1', 'morning'), c('2026-10-01', 'e2', 'night'), c('2026-09-30', 'e1', 'off')];
  service.on('GET', '/schedules', () => serverCells.map((x) => ({ ...x })));
  service.on('GET', '/app-config', () => []);
  service.on('POST', '/schedules', ({ body }) => {
    const cell = body as Cell;
    serviceHolds(cell, cell.shift);
    return { ok: true };
  });
  service.on('DELETE', '/schedules/e1/2026-10-01', () => {
    serviceHolds({ employeeId: 'e1', date: '2026-10-01' }, null);
    return { ok: true };
  });
  service.on('POST', '/sync/schedules', ({ body }) => {
    const { items, deleted } = body as { items: Cell[]; deleted: Cell[] };
    for (const x of items) serviceHolds(x, x.shift);
    for (const x of deleted) serviceHolds(x, null);
    return { ok: true, refused: [] };
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
  vi.useRealTimers();
});

describe('loading', () => {
  it('lays the queued cells over the service cells and prunes what the service already holds', async () => {
    localStorage.setItem(
      KEY,
      JSON.stringify({
        shifts: { '2026-10-01': { e1: 'morning', e3: 'middle' } },
        cleared: ['2026-10-01|e2', '2026-10-05|e9'],
      }),
    );
    const s = await schedule();
    expect(s.getShiftMap()).toEqual({ '2026-10-01': { e1: 'morning', e3: 'middle' }, '2026-09-30': { e1: 'off' } });
    expect(s.isScheduleLoaded() && !s.isScheduleOffline()).toBe(true);
    // e1's morning is the service's already; e9's cleared cell is gone from the service.
    expect(stored()).toEqual({ shifts: { '2026-10-01': { e3: 'middle' } }, cleared: ['2026-10-01|e2'] });
  });

  it('keeps a cleared cell hidden through every load until its deletion is answered', async () => {
    const release = deferred<unknown>();
    service.on('DELETE', '/schedules/e2/2026-10-01', async () => {
      const answer = await release.promise;
      serviceHolds({ employeeId: 'e2', date: '2026-10-01' }, null);
      return answer;
    });
    const s = await schedule();
    s.setShift('2026-10-01', 'e2', null);
    for (let i = 0; i < 2; i += 1) {
      await s.reloadSchedule();
      expect(s.getShift('2026-10-01', 'e2')).toBeUndefined();
      expect(stored().cleared).toEqual(['2026-10-01|e2']);
    }
    release.resolve({ ok: true });
    await s.scheduleIdle();
    expect(stored().cleared).toEqual([]);
    await s.reloadSchedule();
    expect(s.getShift('2026-10-01', 'e2')).toBeUndefined();
  });

  it('shows the last known cells with the queued ones while the service is down', async () => {
    const s = await schedule();
    service.setDown(true);
    s.setShift('2026-10-02', 'e1', 'night');
    s.setShift('2026-10-01', 'e2', null);
    await s.scheduleIdle();
    expect(await s.reloadSchedule()).toEqual({ ok: false, error: '数据服务不可用，已切到本地模式' });
    expect(s.isScheduleOffline()).toBe(true);
    expect(s.getShiftMap()).toEqual({ '2026-10-01': { e1: 'morning' }, '2026-10-02': { e1: 'night' }, '2026-09-30': { e1: 'off' } });
    expect(s.hasLocalChanges()).toBe(true);
  });
});

describe('setting cells', () => {
  it('shows a change at once, and retires it when the service takes it', async () => {
    const s = await schedule();
    const before = s.getScheduleState();
    expect(s.setShift('2026-10-03', 'e1', 'middle')).toEqual({ ok: true });
    const after = s.getScheduleState();
    expect(after).not.toBe(before);
    expect(after.index.get('2026-09')).toBe(before.index.get('2026-09'));
    expect(s.getShift('2026-10-03', 'e1')).toBe('middle');
    expect(stored()).toMatchObject({ shifts: { '2026-10-03': { e1: 'middle' } }, authors: { '2026-10-03|e1': 'u_mgr' } });
    await s.scheduleIdle();
    expect(posted('/schedules')).toEqual([{ employeeId: 'e1', date: '2026-10-03', shift: 'middle' }]);
    expect(s.hasLocalChanges()).toBe(false);
    expect(stored()).toEqual({ shifts: {}, cleared: [] });
  });

  it.each([
    ['refused', () => ({ ok: false, error: '没有编辑排班的权限' }), '[schedule] 排班写入数据库失败:'],
    ['thrown', () => json(500, { error: '坏了' }), '[schedule] 排班写入数据库异常:'],
  ])('keeps a %s write queued and logs it', async (_, answer, message) => {
    service.on('POST', '/schedules', answer);
    const s = await schedule();
    s.setShift('2026-10-03', 'e1', 'middle');
    await s.scheduleIdle();
    expect(console.warn).toHaveBeenCalledWith(message, expect.anything());
    expect(stored().shifts).toEqual({ '2026-10-03': { e1: 'middle' } });
    await s.reloadSchedule();
    expect(s.getShift('2026-10-03', 'e1')).toBe('middle');
  });

  it('keeps a change made while the write was on its way', async () => {
    const hold = deferred<unknown>();
    service.on('POST', '/schedules', async ({ body }) => {
      const cell = body as Cell;
      if (cell.shift === 'middle') await hold.promise;
      serviceHolds(cell, cell.shift);
      return { ok: true };
    });
    const s = await schedule();
    s.setShift('2026-10-03', 'e1', 'middle');
    s.setShift('2026-10-03', 'e1', 'night');
    hold.resolve(null);
    await s.scheduleIdle();
    // The later value was confirmed last and the earlier confirmation did not retire it.
    expect(s.getShift('2026-10-03', 'e1')).toBe('night');
  });

  it('keeps a confirmed cell shown when a load that read the service before it publishes after it', async () => {
    const s = await schedule();
    const held = deferred<unknown>();
    let first = true;
    service.on('GET', '/schedules', async () => {
      const answer = serverCells.map((x) => ({ ...x }));
      if (first) {
        first = false;
        await held.promise;
      }
      return answer;
    });
    service.clearLog();
    const loading = s.reloadSchedule();
    await vi.waitFor(() => expect(service.log()).toContain('GET /schedules'));
    s.setShift('2026-10-03', 'e1', 'middle');
    await vi.waitFor(() => expect(s.hasLocalChanges()).toBe(false));
    held.resolve(null);
    await loading;
    await vi.waitFor(() => expect(s.getShift('2026-10-03', 'e1')).toBe('middle'));
  });

  it('sets a range of days across a month end for several employees, with one push', async () => {
    const s = await schedule();
    const result = s.setShiftRange('2026-10-30', '2026-11-02', ['e1', 'e2'], 'night');
    expect(result).toEqual({ ok: true, count: 8 });
    expect(s.getShiftMap()['2026-11-01']).toEqual({ e1: 'night', e2: 'night' });
    await s.scheduleIdle();
    expect(service.log().filter((l) => l.startsWith('POST'))).toEqual(['POST /sync/schedules']);
    expect(s.hasLocalChanges()).toBe(false);
    expect(serverCells.filter((x) => x.shift === 'night')).toHaveLength(9);
    expect(s.setShiftRange('2026-11-02', '2026-10-30', ['e1'], 'night')).toEqual({ ok: true, count: 0 });
  });

  it('refuses a cell without a real date or employee', async () => {
    const s = await schedule();
    expect(s.setShift('2026-02-30', 'e1', 'night').ok).toBe(false);
    expect(s.setShift('2026-10-01', '', 'night').ok).toBe(false);
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});

describe('pushing', () => {
  it('sends only the queued cells, never the whole map, and retires them when accepted', async () => {
    const s = await schedule();
    service.setDown(true);
    s.setShift('2026-10-04', 'e1', 'night');
    s.setShift('2026-10-01', 'e1', null);
    await s.scheduleIdle();
    service.setDown(false);
    expect(await s.pushScheduleQueue()).toEqual({ ok: true });
    expect(posted('/sync/schedules')).toEqual([
      { items: [{ employeeId: 'e1', date: '2026-10-04', shift: 'night' }], deleted: [{ employeeId: 'e1', date: '2026-10-01' }] },
    ]);
    expect(s.hasLocalChanges()).toBe(false);
    service.clearLog();
    expect(await s.pushScheduleQueue()).toEqual({ ok: true });
    expect(service.log()).toEqual([]);
  });

  it('lets a stale copy push without undoing a cell set elsewhere', async () => {
    const s = await schedule();
    // Another machine sets e2's cell after this page loaded.
    serviceHolds(c('2026-10-01', 'e2', 'middle'), 'middle');
    service.setDown(true);
    s.setShift('2026-10-02', 'e1', 'morning');
    await s.scheduleIdle();
    service.setDown(false);
    await s.pushScheduleQueue();
    expect(serverCells).toContainEqual(c('2026-10-01', 'e2', 'middle'));
    await s.reloadSchedule();
    expect(s.getShift('2026-10-01', 'e2')).toBe('middle');
  });

  it.each([
    ['no answer', () => ({}), '无响应'],
    ['a refusal', () => ({ ok: false, error: '没有编辑排班的权限' }), '没有编辑排班的权限'],
    ['an exception', () => json(500, { error: '坏了' }), '坏了'],
  ])('after %s keeps the queue', async (_, answer, error) => {
    const s = await schedule();
    service.setDown(true);
    s.setShift('2026-10-04', 'e1', 'night');
    await s.scheduleIdle();
    service.setDown(false);
    service.on('POST', '/sync/schedules', answer);
    expect(await s.pushScheduleQueue()).toEqual({ ok: false, error });
    expect(stored().shifts).toEqual({ '2026-10-04': { e1: 'night' } });
  });

  it('lets refused cells go and shows the service version', async () => {
    const s = await schedule();
    service.setDown(true);
    s.setShift('2026-10-01', 'e2', 'off');
    s.setShift('2026-10-05', 'e1', 'night');
    await s.scheduleIdle();
    service.setDown(false);
    service.on('POST', '/sync/schedules', ({ body }) => {
      const { items } = body as { items: Cell[] };
      for (const x of items) if (x.employeeId !== 'e2') serviceHolds(x, x.shift);
      return { ok: true, refused: ['2026-10-01|e2'] };
    });
    await s.pushScheduleQueue();
    expect(s.hasLocalChanges()).toBe(false);
    await vi.waitFor(() => expect(s.getShift('2026-10-01', 'e2')).toBe('night'));
    expect(s.getShift('2026-10-05', 'e1')).toBe('night');
  });

  it("leaves another user's queued cells for their author", async () => {
    const s = await schedule();
    service.setDown(true);
    s.setShift('2026-10-04', 'e1', 'night');
    await s.scheduleIdle();
    service.setDown(false);
    localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_other' }));
    expect(s.exportScheduleState()).toEqual({ items: [], deleted: [] });
    expect(s.pendingScheduleCells()).toBe(1);
  });

  it('joins the engine: the queue goes out with the other pushes and the answer retires it', async () => {
    const s = await schedule();
    const { pushEntityQueues } = await import('../sync/queues');
    service.on('GET', '/roles', () => []);
    service.setDown(true);
    s.setShift('2026-10-04', 'e1', 'night');
    await s.scheduleIdle();
    service.setDown(false);
    await pushEntityQueues();
    expect(posted('/sync/schedules')).toEqual([{ items: [{ employeeId: 'e1', date: '2026-10-04', shift: 'night' }], deleted: [] }]);
    expect(s.hasLocalChanges()).toBe(false);
  });

  it('offers an empty seed: nothing is sent', async () => {
    const s = await schedule();
    service.clearLog();
    expect(await s.seedScheduleToDatabase()).toEqual({ ok: true, skipped: true, reason: '种子排班为空' });
    expect(service.log()).toEqual(['GET /health']);
    service.setDown(true);
    expect(await s.seedScheduleToDatabase()).toEqual({ ok: false, error: '数据服务不可用，无法导入' });
  });

  it('drops the queued cells on reset', async () => {
    const s = await schedule();
    service.setDown(true);
    s.setShift('2026-10-04', 'e1', 'night');
    await s.scheduleIdle();
    service.setDown(false);
    await s.resetAll();
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(s.getShift('2026-10-04', 'e1')).toBeUndefined();
  });
});

describe('shift types and statistics', () => {
  it('counts hours from the configured types', async () => {
    service.on('GET', '/app-config', () => [
      { id: 'c1', type: 'shift', name: '长班', code: 'long', sortOrder: 1, enabled: true, extra: { hours: 11.5 } },
      { id: 'c2', type: 'shift', name: '休', code: 'rest', sortOrder: 2, enabled: true, extra: { hours: 8 } },
    ]);
    const s = await schedule();
    const { reloadConfig } = await import('../stores/config');
    await reloadConfig();
    s.setShift('2026-10-01', 'e1', 'long');
    s.setShift('2026-10-02', 'e1', 'rest');
    expect(s.listShiftTypes().map((t) => t.id)).toEqual(['long', 'rest']);
    expect(s.shiftTypeName('morning')).toBe('morning');
    expect(s.shiftStats('e1', '2026-10')).toEqual({ workDays: 1, restDays: 1, hours: 11.5 });
  });
});
