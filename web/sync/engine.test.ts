import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { checkApi, checkApiRaw, setToken } from '../api/client';
import { deferred, installFakeService, json, type FakeService } from '../stores/fakeService';
import { resetUnsavedForTests } from '../stores/overridesStorage';
import {
  clearSeedsForTests,
  getSyncStatus,
  pullAll,
  registerEntityQueue,
  registerSeed,
  resetStartupForTests,
  runStartupSync,
  schedulePush,
} from './engine';
import { clearEntityQueuesForTests } from './queues';
import { runSeed } from './seed';
import { resetSyncStatusForTests } from './status';

let service: FakeService;

function seedAt(resource: string) {
  return () => runSeed({ resource, offlineMessage: '离线', reload: async () => {}, ensureLoaded: () => {} });
}

/** The requests that tell the run's order: health checks, seeds, pull and pushes. */
function syncLog() {
  return service.log().filter((l) => /\/(health|seed\/|sync\/)/.test(l));
}

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  resetStartupForTests();
  resetSyncStatusForTests();
  clearSeedsForTests();
  clearEntityQueuesForTests();
  setToken('token-1');
  service = installFakeService();
  for (const list of ['/roles', '/app-config']) service.on('GET', list, () => []);
  service.on('POST', '/seed/roles', () => ({ ok: true, count: 5 }));
  service.on('POST', '/seed/config', () => ({ ok: true, skipped: true, reason: '已有配置' }));
  service.on('GET', '/sync/pull', () => ({ data: {} }));
  for (const r of ['/sync/push', '/sync/finance', '/sync/purchase', '/sync/employees', '/sync/schedules', '/sync/roles']) {
    service.on('POST', r, () => ({ ok: true }));
  }
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  setToken(null);
});

describe('start-up run', () => {
  it('without a sign-in token sends nothing and leaves the debounced push off', async () => {
    setToken(null);
    expect(await runStartupSync()).toBe('offline');
    expect(service.requests).toEqual([]);
    expect(getSyncStatus().enabled).toBe(false);
    vi.useFakeTimers();
    schedulePush();
    await vi.advanceTimersByTimeAsync(2000);
    expect(service.requests).toEqual([]);
  });

  it('seeds in order, then pulls, then pushes the queues in their fixed order', async () => {
    for (const [name, resource] of [
      ['purchase', '/seed/purchase'],
      ['electric', '/seed/electric'],
      ['schedule', '/seed/schedule'],
      ['approvals', '/seed/approvals'],
    ] as const) {
      registerSeed(name, seedAt(resource));
    }
    service.on('POST', '/seed/purchase', () => ({ ok: true, purchases: 3 }));
    service.on('POST', '/seed/electric', () => ({ ok: true, meters: 2, readings: 6, bills: 4 }));
    service.on('POST', '/seed/schedule', () => ({ ok: true, skipped: true, reason: '已有排班' }));
    service.on('POST', '/seed/approvals', () => ({ ok: false, error: '坏了' }));
    registerEntityQueue('employees', { exportState: () => ({ employees: [{ id: 'e_1' }], deleted: [] }) });
    registerEntityQueue('schedules', { exportState: () => ({ items: [], deleted: [] }) });
    localStorage.setItem('norvale.finance.overrides', JSON.stringify({ added: [{ id: 'fr_1' }], deleted: ['fr_0', 5] }));
    localStorage.setItem('norvale.purchase.overrides', JSON.stringify({ addedPurchases: [], deletedSuppliers: ['sup_1'] }));

    expect(await runStartupSync()).toBe('online');
    expect(getSyncStatus().enabled).toBe(true);
    expect(syncLog()).toEqual([
      'GET /health',
      'GET /health',
      'POST /seed/roles',
      'GET /health', // the roles reload after an import
      'GET /health',
      'POST /seed/config',
      'GET /health',
      'POST /seed/purchase',
      'GET /health',
      'POST /seed/electric',
      'POST /sync/employees',
      'GET /health',
      'POST /seed/schedule',
      'GET /health',
      'POST /seed/approvals',
      'GET /sync/pull',
      'POST /sync/finance',
      'POST /sync/purchase',
      'POST /sync/employees',
      'POST /sync/roles',
    ]);
    const body = (path: string) => service.requests.find((r) => r.path === path)?.body;
    expect(body('/sync/finance')).toEqual({ records: [{ id: 'fr_1' }], deleted: ['fr_0'] });
    expect((body('/sync/roles') as { roles: unknown[] }).roles).toHaveLength(5);
    // The pushed supplier deletion leaves its list; the finance queue is left alone.
    expect(JSON.parse(localStorage.getItem('norvale.purchase.overrides')!)).toEqual({ addedPurchases: [], deletedSuppliers: [] });
    expect(JSON.parse(localStorage.getItem('norvale.finance.overrides')!).added).toHaveLength(1);

    expect(console.info).toHaveBeenCalledWith('[sync] 网吧行业默认角色已导入:', 5, '个');
    expect(console.info).toHaveBeenCalledWith('[sync] 默认配置未导入:', '已有配置');
    expect(console.info).toHaveBeenCalledWith('[sync] 进货种子已导入:', 3, '张单据');
    expect(console.info).toHaveBeenCalledWith('[sync] 电费种子已导入:', 2, '个电表 /', 6, '期抄表 /', 4, '张电费单');
    expect(console.info).toHaveBeenCalledWith('[sync] 排班种子未导入:', '已有排班');
    expect(console.info).toHaveBeenCalledWith('[sync] 审批种子未导入:', '坏了');
  });

  it('a failing "/sync/finance" ends the pushes of that run; a failing seed does not stop the run', async () => {
    service.on('POST', '/seed/roles', () => json(500, { error: '种子失败' }));
    service.on('POST', '/sync/finance', () => json(500, { error: '财务推送失败' }));
    localStorage.setItem('norvale.finance.overrides', JSON.stringify({ added: [{ id: 'fr_1' }] }));
    localStorage.setItem('norvale.purchase.overrides', JSON.stringify({ addedPurchases: [{ id: 'po_1' }] }));
    expect(await runStartupSync()).toBe('online');
    expect(syncLog().slice(-2)).toEqual(['GET /sync/pull', 'POST /sync/finance']);
    expect(console.info).toHaveBeenCalledWith('[sync] 默认角色未导入:', '种子失败');
  });

  it('a refused roles push is logged and the run still ends online', async () => {
    service.on('POST', '/sync/roles', () => json(403, { ok: false, error: '无权修改角色' }));
    expect(await runStartupSync()).toBe('online');
    expect(console.info).toHaveBeenCalledWith('[sync] 角色推送被拒（不影响启动）:', '无权修改角色');
  });

  it('does not push roles that were not loaded from the data service', async () => {
    service.on('GET', '/roles', () => json(500, { error: '读取失败' }));
    expect(await runStartupSync()).toBe('online');
    expect(syncLog()).not.toContain('POST /sync/roles');
  });
});

describe('debounced push', () => {
  it('five writes within half a second lead to one push, 800 ms after the last', async () => {
    await runStartupSync();
    service.clearLog();
    vi.useFakeTimers();
    for (let i = 0; i < 5; i += 1) {
      schedulePush();
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(getSyncStatus().pending).toBe(true);
    await vi.advanceTimersByTimeAsync(699);
    expect(service.log()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(service.log().filter((l) => l === 'POST /sync/push')).toHaveLength(1);
    await vi.runAllTimersAsync();
    expect(service.log()[0]).toBe('POST /sync/push');
    expect(service.requests[0].body).toEqual({ data: {}, at: expect.stringMatching(/^\d{4}-\d\d-\d\dT/) });
    expect(getSyncStatus()).toMatchObject({ pending: false, lastError: null });
  });

  it('records the error of a failing queue push', async () => {
    await runStartupSync();
    service.on('POST', '/sync/purchase', () => json(503, {}));
    localStorage.setItem('norvale.purchase.overrides', JSON.stringify({ deletedPurchases: ['po_1'] }));
    vi.useFakeTimers();
    schedulePush();
    await vi.runAllTimersAsync();
    expect(getSyncStatus()).toMatchObject({ pending: false, lastError: '请求失败 (503)' });
    expect(JSON.parse(localStorage.getItem('norvale.purchase.overrides')!).deletedPurchases).toEqual(['po_1']);
  });

  it('keeps deletions queued while a purchasing push was on its way', async () => {
    await runStartupSync();
    const gate = deferred<unknown>();
    service.on('POST', '/sync/purchase', () => gate.promise);
    localStorage.setItem('norvale.purchase.overrides', JSON.stringify({ deletedPurchases: ['po_1'], note: 'kept' }));
    vi.useFakeTimers();
    schedulePush();
    await vi.advanceTimersByTimeAsync(800);
    localStorage.setItem('norvale.purchase.overrides', JSON.stringify({ deletedPurchases: ['po_1', 'po_2'], note: 'kept' }));
    gate.resolve({ ok: true });
    await vi.runAllTimersAsync();
    expect(JSON.parse(localStorage.getItem('norvale.purchase.overrides')!)).toEqual({ deletedPurchases: ['po_2'], note: 'kept' });
  });
});

describe('return of the data service', () => {
  it('pushes every queue at once, in the fixed order, when the status turns from offline to online', async () => {
    registerEntityQueue('employees', { exportState: () => ({ employees: [{ id: 'e_1' }], deleted: [] }) });
    localStorage.setItem('norvale.finance.overrides', JSON.stringify({ added: [{ id: 'r_1' }] }));
    service.setDown(true);
    expect(await runStartupSync()).toBe('offline');
    service.setDown(false);
    service.clearLog();
    await checkApi(true);
    await vi.waitFor(() => expect(getSyncStatus().lastSync).not.toBeNull());
    expect(syncLog()).toEqual(['GET /health', 'POST /sync/push', 'POST /sync/finance', 'POST /sync/employees', 'POST /sync/roles']);
    expect(getSyncStatus().enabled).toBe(true);
  });

  it('sends nothing without a sign-in token (the sign-in page) or while the status stays online', async () => {
    await runStartupSync();
    service.clearLog();
    setToken(null);
    service.setDown(true);
    await checkApiRaw();
    service.setDown(false);
    await checkApiRaw();
    setToken('token-1');
    await checkApi(true);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(syncLog().filter((l) => !l.endsWith('/health'))).toEqual([]);
  });
});

describe('pull', () => {
  it('restores shared entries but never an overrides record or this device’s session', async () => {
    localStorage.setItem('norvale.staff.overrides', '{"added":[]}');
    localStorage.setItem('norvale.auth.token', 'token-1');
    service.on('GET', '/sync/pull', () => ({
      data: {
        'norvale.theme': { accent: 'pink' },
        'norvale.staff.overrides': { added: [{ id: 'x' }] },
        'norvale.auth.token': 'someone-else',
        'other.key': 1,
      },
    }));
    expect(await pullAll()).toEqual({ ok: true, restored: 1 });
    expect(localStorage.getItem('norvale.theme')).toBe('{"accent":"pink"}');
    expect(localStorage.getItem('norvale.staff.overrides')).toBe('{"added":[]}');
    expect(localStorage.getItem('norvale.auth.token')).toBe('token-1');
    expect(localStorage.getItem('other.key')).toBeNull();
  });
});
