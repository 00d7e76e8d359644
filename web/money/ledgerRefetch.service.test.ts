// The ledger's refetch against the real data service: an unchanged ledger is asked for with the
// tag of the last answer and kept from it; a push from another PC comes back in full.

import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  callService,
  freshDataDir,
  removeDataDir,
  SERVICE_AVAILABLE,
  signIn,
  SKIP_REASON,
  startDataService,
  type RunningService,
} from '../testing/dataServiceProcess';

const PASSWORD = `ledger-${Math.random().toString(36).slice(2)}`;
const realFetch = globalThis.fetch;

const record = (id: string, amount: number) => ({
  id,
  date: '2026-10-01',
  kind: 'income',
  item: '网费收入',
  amount,
  account: 'company',
  note: '',
});

describe.skipIf(!SERVICE_AVAILABLE)('the ledger refetch against the data service', { timeout: 60_000 }, () => {
  let service: RunningService;
  let dataDir = '';
  let token = '';

  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    token = await signIn(service.origin, 'admin', PASSWORD);
    const pushed = await callService(service.origin, 'POST', '/sync/finance', token, { records: [record('fr_a', 12.5), record('fr_b', 30)], deleted: [] });
    expect(pushed.ok).toBe(true);
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    if (dataDir) removeDataDir(dataDir);
    vi.unstubAllGlobals();
  });

  it('keeps an unchanged ledger from the "not modified" answer and fetches a changed one', async () => {
    const seen: { tag: string | null; status: number }[] = [];
    vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
      const response = await realFetch(input, init);
      if (String(input).endsWith('/api/finance')) seen.push({ tag: new Headers(init?.headers).get('If-None-Match'), status: response.status });
      return response;
    });
    vi.resetModules();
    localStorage.setItem('norvale.api.base', `${service.origin}/api`);
    localStorage.setItem('norvale.auth.token', token);
    const ledger = await import('./ledger');
    const ids = () => ledger.peekSnapshot().records.map((r) => `${r.id}:${r.amount}`).sort();

    ledger.getSnapshot();
    await ledger.reloadFinance();
    expect(ids()).toEqual(['fr_a:12.5', 'fr_b:30']);
    await ledger.reloadFinance();
    expect(ids()).toEqual(['fr_a:12.5', 'fr_b:30']);
    expect(seen.at(-1)?.status).toBe(304);
    expect(seen.at(-1)?.tag).toMatch(/^"[0-9a-f]{32}"$/);

    // Another PC pushes a record: the same tag now brings the new ledger.
    await callService(service.origin, 'POST', '/sync/finance', token, { records: [record('fr_c', 7.25)], deleted: [] });
    await ledger.reloadFinance();
    expect(seen.at(-1)).toEqual({ tag: seen.at(-2)?.tag, status: 200 });
    expect(ids()).toEqual(['fr_a:12.5', 'fr_b:30', 'fr_c:7.25']);
  });
});

describe.skipIf(SERVICE_AVAILABLE)('the ledger refetch against the data service', () => {
  it.skip(SKIP_REASON, () => undefined);
});
