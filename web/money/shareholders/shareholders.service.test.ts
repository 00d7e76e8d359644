// The shareholder store against the real data service: the dividend the service books is the one
// the store previews, to the fen (the exact split, the remainder rule with a zero ratio last); a
// new ratio replaces the old figure in the sum; a duplicate name is refused on update as well; a
// shareholder with entries is kept; transfer items come from the booked entries.

import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { freshDataDir, removeDataDir, SERVICE_AVAILABLE, signIn, startDataService, type RunningService } from '../../testing/dataServiceProcess';

const PASSWORD = `shareholder-${Math.random().toString(36).slice(2)}`;

let service: RunningService;
let dataDir = '';
let token = '';

async function openStore() {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem('norvale.api.base', `${service.origin}/api`);
  localStorage.setItem('norvale.auth.token', token);
  const store = await import('./shareholders');
  expect(await store.loadShareholders(true)).toEqual({ ok: true });
  return store;
}

describe.skipIf(!SERVICE_AVAILABLE)('the shareholder store against the data service', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    token = await signIn(service.origin, 'admin', PASSWORD);
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    removeDataDir(dataDir);
  });

  it('books what it previews, replaces a changed ratio, and refuses duplicates and used deletions', async () => {
    const store = await openStore();
    const ids: Record<string, string> = {};
    for (const name of ['甲', '乙', '丙']) {
      const made = await store.addShareholder({ name });
      expect(made.ok, JSON.stringify(made)).toBe(true);
      if (made.ok) ids[name] = made.id!;
    }
    // A ratio changed later replaces the earlier figure.
    for (const [name, ratio] of [['甲', 40], ['甲', 50], ['乙', 50]] as const) expect(await store.setShareRatio({ shareholderId: ids[name], ratio })).toEqual({ ok: true });
    expect(store.totalRatio()).toBe(100);

    for (const total of [1.15, 100.01, 0.01, 896259.52]) {
      const preview = store.previewDistribution(total);
      const done = await store.distribute({ total, date: '2026-04-08' });
      expect(done.ok, JSON.stringify(done)).toBe(true);
      const entries = (done.ok ? (done.result?.entries as Array<{ shareholderId: string; amount: number }>) : []).map((e) => [e.shareholderId, e.amount]);
      expect(entries).toEqual(preview.filter((l) => l.amount > 0).map((l) => [l.shareholderId, l.amount]));
      expect(store.transferItems(done.ok ? (done.result?.entries as unknown[]) : [], []).map((i) => i.ownerId)).toEqual(entries.map(([id]) => id));
    }
    expect(store.previewDistribution(100.01).map((l) => l.amount)).toEqual([50.01, 50, 0]);

    expect(await store.updateShareholder(ids['乙'], { name: '甲' })).toEqual({ ok: false, error: '股东「甲」已存在' });
    const deleted = await store.deleteShareholder(ids['甲']);
    expect(deleted.ok).toBe(false);
    expect(store.getShareholderSnapshot().shareholders.map((s) => s.name)).toEqual(['甲', '乙', '丙']);
    expect(store.getShareholderSnapshot().summary).toMatchObject({ ok: true });
  });
});
