// The users push against the real data service, with two pages signed in as two managers: each
// page sends only the accounts changed on it, so a page holding an old copy of an account that
// the other page changed does not undo that change; and the data service still refuses what the
// token's user may not do. A change waits on a shared PC until its author is signed in again. Each page is a fresh module graph over its own local storage.

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Row } from '../stores/normalize';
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
} from '../testing/dataServiceProcess';

const PASSWORD = `users-${Math.random().toString(36).slice(2)}`;
const realFetch = globalThis.fetch;

let service: RunningService;
let dataDir = '';
let ownerToken = '';
let down = false;

interface Page {
  storage: Record<string, string>;
  users: typeof import('./users');
  queues: typeof import('../sync/queues');
}

function storageNow(): Record<string, string> {
  const saved: Record<string, string> = {};
  for (let i = 0; i < localStorage.length; i += 1) {
    const key = localStorage.key(i)!;
    saved[key] = localStorage.getItem(key)!;
  }
  return saved;
}

/** Opens a page signed in as `who` and waits for its users list. */
async function openPage(who: ServiceUser): Promise<Page> {
  signInPageStorage(service.origin, who);
  vi.resetModules();
  const users = await import('./users');
  const queues = await import('../sync/queues');
  await users.ensureUsersLoaded(4000);
  return { storage: storageNow(), users, queues };
}

/** Runs `work` on `page` with its local storage in place (one page at a time, as in two windows). */
async function on<T>(page: Page, work: () => Promise<T>): Promise<T> {
  localStorage.clear();
  for (const [key, value] of Object.entries(page.storage)) localStorage.setItem(key, value);
  try {
    return await work();
  } finally {
    page.storage = storageNow();
  }
}

/** Pushes the page's queues while the data service is reachable and waits for the reload. */
async function push(page: Page): Promise<void> {
  await on(page, async () => {
    await page.queues.pushEntityQueues();
    await page.users.ensureUsersLoaded(4000);
  });
}

/** A change made while the data service cannot be reached: it waits in the page's queue. */
async function changeOffline(page: Page, id: string, changes: Row): Promise<void> {
  await on(page, async () => {
    down = true;
    try {
      expect(await page.users.updateUser(id, changes)).toEqual({ ok: true });
    } finally {
      down = false;
    }
  });
}

async function serviceNames(): Promise<Record<string, string>> {
  const response = await realFetch(`${service.origin}/api/users`, { headers: { Authorization: `Bearer ${ownerToken}` } });
  const list = (await response.json()) as Row[];
  return Object.fromEntries(list.map((u) => [String(u.id), String(u.name)]));
}

const shownName = (page: Page, id: string) => page.users.getUser(id)?.name;

/** The same PC after `who` signs in on it: its local storage with the queues, a new sign-in, a fresh page. */
async function signInOnSamePc(page: Page, who: ServiceUser): Promise<Page> {
  localStorage.clear();
  for (const [key, value] of Object.entries(page.storage)) localStorage.setItem(key, value);
  localStorage.setItem('norvale.auth.token', who.token);
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: who.id, name: who.name, username: who.username }));
  vi.resetModules();
  const users = await import('./users');
  const queues = await import('../sync/queues');
  await users.ensureUsersLoaded(4000);
  return { storage: storageNow(), users, queues };
}

describe.skipIf(!SERVICE_AVAILABLE)('the users push against the data service', { timeout: 60_000 }, () => {
  let first: ServiceUser;
  let second: ServiceUser;
  let cashier: ServiceUser;
  let technician: ServiceUser;

  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    ownerToken = await signIn(service.origin, 'admin', PASSWORD);
    first = await addServiceUser(service.origin, ownerToken, 'manager_a', '店长甲', 'manager');
    second = await addServiceUser(service.origin, ownerToken, 'manager_b', '店长乙', 'manager');
    cashier = await addServiceUser(service.origin, ownerToken, 'cashier_a', '收银小王', 'cashier');
    technician = await addServiceUser(service.origin, ownerToken, 'tech_a', '网管小李', 'technician');
    // Both store managers also look after their store's accounts.
    for (const manager of [first, second]) {
      const granted = await callService(service.origin, 'PUT', `/users/${manager.id}`, ownerToken, { extraPerms: ['user:manage'] });
      expect(granted.ok).toBe(true);
    }
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    if (dataDir) removeDataDir(dataDir);
  });

  beforeEach(() => {
    down = false;
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
      if (down) throw new TypeError('Failed to fetch');
      return realFetch(input, init);
    });
  });

  it('keeps both managers’ changes, and a change the service refuses gives way to the service’s version', async () => {
    const a = await openPage(first);
    const b = await openPage(second);
    expect(shownName(a, cashier.id)).toBe('收银小王');
    expect(shownName(b, cashier.id)).toBe('收银小王');

    // Both work cut off from the data service; the second page also tries an account of equal rank.
    await changeOffline(a, cashier.id, { name: '收银王小二' });
    await changeOffline(b, technician.id, { name: '网管李四' });
    await changeOffline(b, first.id, { name: '被改的店长甲' });

    await push(a);
    expect((await serviceNames())[cashier.id]).toBe('收银王小二');
    // The second page still holds the old copy of the cashier when it pushes.
    expect(shownName(b, cashier.id)).toBe('收银小王');
    await push(b);

    const names = await serviceNames();
    expect([names[cashier.id], names[technician.id], names[first.id]]).toEqual(['收银王小二', '网管李四', '店长甲']);
    // After its push the second page shows what the data service holds and has nothing left to send.
    await on(b, async () => {
      expect([shownName(b, cashier.id), shownName(b, technician.id), shownName(b, first.id)]).toEqual(['收银王小二', '网管李四', '店长甲']);
      expect(b.users.hasLocalChanges()).toBe(false);
    });
    await on(a, async () => expect(a.users.hasLocalChanges()).toBe(false));
  });

  it('keeps a change made on a shared PC for its author while someone else is signed in there', async () => {
    const a = await openPage(first);
    const before = (await serviceNames())[technician.id];
    await changeOffline(a, technician.id, { name: '网管小李（夜班）' });
    // The cashier takes over the PC: the push under the cashier's token leaves the manager's change alone.
    const till = await signInOnSamePc(a, cashier);
    await push(till);
    expect((await serviceNames())[technician.id]).toBe(before);
    await on(till, async () => expect(till.users.hasLocalChanges()).toBe(true));
    // The manager signs in again: the change goes out under the manager's token.
    const back = await signInOnSamePc(till, first);
    await push(back);
    expect((await serviceNames())[technician.id]).toBe('网管小李（夜班）');
    await on(back, async () => expect(back.users.hasLocalChanges()).toBe(false));
  });
});
