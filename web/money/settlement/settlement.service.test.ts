// The receivables store against the real data service and its receivable rules: an accountant
// creates, receives into the books and undoes; a cashier's creation is refused and leaves the
// queue; a queued copy the data service refuses in a push leaves the queue and its version shows.
// Each "page" is a fresh module graph signed in as one person.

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

const PASSWORD = `settle-${Math.random().toString(36).slice(2)}`;
const KEY = 'norvale.receivable.overrides';

let service: RunningService;
let dataDir = '';
let owner = '';

const api = (method: string, path: string, token: string, body?: unknown) => callService(service.origin, method, path, token, body);

async function held(): Promise<Array<Record<string, unknown>>> {
  return (await (await fetch(`${service.origin}/api/receivables`, { headers: { Authorization: `Bearer ${owner}` } })).json()) as Array<Record<string, unknown>>;
}

async function ledger(): Promise<Array<Record<string, unknown>>> {
  const body = (await (await fetch(`${service.origin}/api/finance`, { headers: { Authorization: `Bearer ${owner}` } })).json()) as unknown;
  return (Array.isArray(body) ? body : (body as { records: unknown[] }).records) as Array<Record<string, unknown>>;
}

type Person = ServiceUser;

const person = (username: string, name: string, role: string) => addServiceUser(service.origin, owner, username, name, role);

/** A page signed in as `who`: fresh modules over local storage of its own (queued entries kept when given). */
async function openPage(who: Person, overrides?: unknown) {
  vi.resetModules();
  signInPageStorage(service.origin, who);
  if (overrides) localStorage.setItem(KEY, JSON.stringify(overrides));
  const settlement = await import('./settlement');
  const books = await import('../ledger');
  await settlement.reloadSettlement();
  await books.reloadFinance();
  return { ...settlement, books };
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as { added?: Array<Record<string, unknown>>; deleted?: string[] };

let accountant: Person;
let cashier: Person;

const fields = { partner: '美团', bill: 'AR-2026-001', amount: 1280.505, date: '2026-03-01', terms: '月结30天', source: '平台结算', incomeItem: '网费收入' };

describe.skipIf(!SERVICE_AVAILABLE)('receivables against the data service', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    owner = await signIn(service.origin, 'admin', PASSWORD);
    await api('POST', '/seed/roles', owner, {});
    accountant = await person('kuaiji', '钱会计', 'accountant');
    cashier = await person('shouyin', '吴收银', 'cashier');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'info').mockImplementation(() => {});
  });

  afterAll(async () => {
    await service?.stop();
    removeDataDir(dataDir);
  });

  it('an accountant creates, receives into the books and undoes; the copies read back equal and leave the queue', async () => {
    const page = await openPage(accountant);
    const made = page.addReceivable(fields);
    expect(made.ok).toBe(true);
    const id = made.ok ? made.id : '';
    await page.settlementIdle();
    expect(await held()).toEqual([{ id, partner: '美团', bill: 'AR-2026-001', amount: 1280.51, date: '2026-03-01', terms: '月结30天', source: '平台结算', incomeItem: '网费收入', settled: false }]);
    expect(stored().added).toEqual([]);

    const received = await page.receiveReceivable(id, 'company');
    expect(received).toEqual({ ok: true, amount: 1280.51 });
    expect((await held())[0]).toMatchObject({ settled: true });
    await page.books.reloadFinance();
    expect(page.hasReceivableChanges()).toBe(false);
    // The ledger's own queue carries the income to the data service.
    expect(await page.books.financeStoreForTests.pushQueue()).toMatchObject({ ok: true });
    expect((await ledger()).map((r) => [r.kind, r.item, r.amount, r.note])).toEqual([['income', '网费收入', 1280.51, '收款 · 美团 · AR-2026-001']]);

    expect(await page.unreceiveReceivable(id)).toEqual({ ok: true });
    expect((await held())[0]).toEqual({ id, partner: '美团', bill: 'AR-2026-001', amount: 1280.51, date: '2026-03-01', terms: '月结30天', source: '平台结算', incomeItem: '网费收入', settled: false });
  });

  it('a cashier may not write receivables: the creation leaves the queue and nothing is stored', async () => {
    const before = (await held()).length;
    const page = await openPage(cashier);
    const made = page.addReceivable({ ...fields, bill: 'AR-CASHIER' });
    expect(made.ok).toBe(true);
    await page.settlementIdle();
    expect(stored().added).toEqual([]);
    expect((await held()).length).toBe(before);
    expect(page.listReceivables().map((r) => r.bill)).not.toContain('AR-CASHIER');
    // Nor receive one: the income is taken back.
    const [first] = page.listReceivables();
    const answer = await page.receiveReceivable(first!.id, 'company');
    expect(answer.ok).toBe(false);
    expect(page.books.listAllRecords()).toEqual([]);
  });

  it('a queued copy the data service refuses in a push leaves the queue and the stored version shows', async () => {
    const [first] = await held();
    const bad = { ...first, amount: -5 };
    const fresh = { id: 'ar_pushed1', partner: '抖音', bill: 'AR-P1', amount: 300, date: '2026-04-01', terms: 'T+7', source: '会员挂账', incomeItem: '网费收入', settled: false };
    const page = await openPage(accountant, { added: [bad, fresh], deleted: [] });
    expect(page.listReceivables().find((r) => r.id === first!.id)?.amount).toBe(-5);
    expect(await page.pushSettlementQueue()).toEqual({ ok: true });
    expect(stored().added).toEqual([]);
    await vi.waitFor(() => expect(page.listReceivables().find((r) => r.id === first!.id)?.amount).toBe(1280.51));
    expect((await held()).map((r) => r.id).sort()).toEqual([first!.id, 'ar_pushed1'].sort());
  });
});
