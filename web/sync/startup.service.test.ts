// Journeys of the stores and the synchronisation engine against the real data service. Each
// "page" is a fresh module graph over the same local storage, as after a reload of the page.

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Row } from '../stores/normalize';
import {
  freshDataDir,
  removeDataDir,
  SERVICE_AVAILABLE,
  signIn,
  SKIP_REASON,
  startDataService,
  type RunningService,
} from '../testing/dataServiceProcess';

interface Staff {
  id: string;
  name: string;
  post: string;
}

const PASSWORD = `stores-${Math.random().toString(36).slice(2)}`;
const realFetch = globalThis.fetch;

let service: RunningService;
let dataDir = '';
let token = '';
/** "METHOD path" of every request the pages made, with the time it went out. */
let requests: { line: string; at: number }[] = [];
let failPath: string | null = null;

const log = () => requests.map((r) => r.line);
const syncLog = () => log().filter((l) => /\/(seed|sync)\//.test(l));

async function serviceGet(path: string): Promise<Row[]> {
  const response = await realFetch(`${service.origin}/api${path}`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  return (await response.json()) as Row[];
}

/** Loads the modules afresh, as a reload of the page does, with a small staff store. */
async function openPage() {
  vi.resetModules();
  localStorage.setItem('norvale.api.base', `${service.origin}/api`);
  localStorage.setItem('norvale.auth.token', token);
  const engine = await import('./engine');
  const { createRecordStore } = await import('../stores/recordStore');
  const { toText, isRow } = await import('../stores/normalize');
  const staff = createRecordStore<{ employees: Staff }>({
    tag: 'employee',
    overridesKey: 'norvale.staff.overrides',
    kinds: {
      employees: {
        resource: '/employees',
        normalize: (row) =>
          isRow(row) ? { id: toText(row.id), name: toText(row.name), post: toText(row.post) } : null,
        queues: { added: 'added', updated: 'updated', deleted: 'deleted' },
      },
    },
    push: { resource: '/sync/employees', payload: (o) => ({ employees: o.added, deleted: o.deleted }) },
    debouncedPush: true,
  });
  engine.registerEntityQueue('employees', {
    ready: () => staff.ensureReady(4000),
    exportState: () => staff.exportState() as Row,
  });
  return { engine, staff };
}

// Each journey starts pages (fresh module graphs) and a real process: allow for a busy machine.
describe.skipIf(!SERVICE_AVAILABLE)('stores and synchronisation against the data service', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    token = await signIn(service.origin, 'admin', PASSWORD);
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    if (dataDir) removeDataDir(dataDir);
  });

  beforeEach(() => {
    localStorage.clear();
    requests = [];
    failPath = null;
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
      const url = new URL(String(input));
      const path = url.pathname.replace(/^\/api/, '') + url.search;
      requests.push({ line: `${init?.method ?? 'GET'} ${path}`, at: Date.now() });
      if (path === failPath) {
        return new Response(JSON.stringify({ error: '模拟故障' }), { status: 500 });
      }
      return realFetch(input, init);
    });
  });

  it('start-up seeds in order, each after its own health check, then pulls, then pushes', async () => {
    localStorage.setItem(
      'norvale.staff.overrides',
      JSON.stringify({ added: [{ id: 'e_start', name: '小周', post: '网管' }], deleted: [] }),
    );
    localStorage.setItem('norvale.finance.overrides', JSON.stringify({ added: [], deleted: ['fr_none'] }));
    const { engine } = await openPage();
    expect(await engine.runStartupSync()).toBe('online');

    expect(syncLog()).toEqual([
      'POST /seed/roles',
      'POST /seed/config',
      'POST /sync/employees',
      'GET /sync/pull',
      'POST /sync/finance',
      'POST /sync/employees',
      'POST /sync/roles',
    ]);
    const lines = log();
    for (const seed of ['POST /seed/roles', 'POST /seed/config']) {
      expect(lines[lines.indexOf(seed) - 1]).toBe('GET /health');
    }
    expect(console.info).toHaveBeenCalledWith('[sync] 网吧行业默认配置已导入:', expect.any(Number), '项');
    expect((await serviceGet('/employees')).map((e) => e.id)).toContain('e_start');
  });

  it('five writes within half a second lead to one generic push, 800 ms after the last', async () => {
    const { engine, staff } = await openPage();
    await engine.runStartupSync();
    staff.create('employees', { id: 'e_burst', name: '小陈', post: '收银' });
    await staff.idle();
    requests = [];
    // Every edit writes the overrides record, and every such write asks for a push.
    let lastWrite = 0;
    for (let i = 1; i <= 5; i += 1) {
      staff.update('employees', 'e_burst', { name: `小陈${i}` });
      lastWrite = Date.now();
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await staff.idle();
    lastWrite = Math.max(lastWrite, ...requests.filter((r) => r.line.startsWith('PUT')).map((r) => r.at));
    const pushesSoFar = () => requests.filter((r) => r.line === 'POST /sync/push');
    await vi.waitFor(() => expect(pushesSoFar()).not.toHaveLength(0), { timeout: 10_000, interval: 50 });
    // No second push follows the burst.
    await new Promise((resolve) => setTimeout(resolve, 1200));
    const pushes = pushesSoFar();
    expect(pushes).toHaveLength(1);
    expect(pushes[0].at - lastWrite).toBeGreaterThanOrEqual(800);
    expect((await serviceGet('/employees')).find((e) => e.id === 'e_burst')?.name).toBe('小陈5');
  });

  it('a failing "/sync/finance" stops the later pushes until the next start', async () => {
    localStorage.setItem('norvale.finance.overrides', JSON.stringify({ added: [], deleted: ['fr_x'] }));
    localStorage.setItem(
      'norvale.purchase.overrides',
      JSON.stringify({
        addedPurchases: [
          {
            id: 'po_held',
            code: 'PO-20261213-01',
            date: '2026-12-13',
            supplierId: 'sup_1',
            items: [{ name: '可乐', qty: 2, unit: '箱', price: 45.5, subtotal: 91 }],
            total: 91,
            status: '草稿',
          },
        ],
      }),
    );
    failPath = '/sync/finance';
    let { engine } = await openPage();
    await engine.runStartupSync();
    expect(syncLog().slice(-2)).toEqual(['GET /sync/pull', 'POST /sync/finance']);
    expect((await serviceGet('/purchases')).map((p) => p.id)).not.toContain('po_held');

    failPath = null;
    requests = [];
    ({ engine } = await openPage());
    await engine.runStartupSync();
    expect(syncLog()).toContain('POST /sync/purchase');
    expect((await serviceGet('/purchases')).map((p) => p.id)).toContain('po_held');
  });

  it('keeps working while the data service is down; the queued changes reach it at the next start', async () => {
    let page = await openPage();
    await page.engine.runStartupSync();
    page.staff.create('employees', { id: 'e_leaving', name: '老王', post: '保洁' });
    await page.staff.idle();
    expect((await serviceGet('/employees')).map((e) => e.id)).toContain('e_leaving');

    await service.stop();
    page.staff.remove('employees', 'e_leaving');
    page.staff.create('employees', { id: 'e_offline', name: '小李', post: '收银' });
    page.staff.update('employees', 'e_offline', { post: '网管' });
    await page.staff.idle();
    expect(await page.staff.load(true)).toEqual({ ok: false, error: '数据服务不可用，已切到本地模式' });
    // The local view is the last fetched list with the queued changes laid over it.
    const offline = page.staff.getState();
    expect(offline.offline).toBe(true);
    expect(offline.employees.find((e) => e.id === 'e_offline')).toMatchObject({ name: '小李', post: '网管' });
    expect(offline.employees.map((e) => e.id)).not.toContain('e_leaving');

    service = await startDataService({ dataDir, ownerPassword: PASSWORD, port: service.port });
    page = await openPage();
    await page.engine.runStartupSync();
    const held = await serviceGet('/employees');
    expect(held.find((e) => e.id === 'e_offline')).toMatchObject({ name: '小李', post: '网管' });
    expect(held.map((e) => e.id)).not.toContain('e_leaving');

    expect(await page.staff.load(true)).toEqual({ ok: true });
    expect(page.staff.getState().employees.map((e) => e.id)).toContain('e_offline');
    expect(page.staff.hasLocalChanges()).toBe(false);
  });
});

if (!SERVICE_AVAILABLE) it.skip(SKIP_REASON, () => {});
