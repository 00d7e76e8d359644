// The users store's state and its fetch: the list, the flags and the overrides record
// "norvale.users.overrides". The list is fetched only while a sign-in token is held. The
// operations on users are in users.ts, which is what views and other stores import.

import { apiGet, checkApi, getToken } from '../api/client';
import { pruneAuthors, queuedFingerprints, stampAuthors } from '../stores/authors';
import { rowsOf, type Row } from '../stores/normalize';
import { addedOf, deletedOf, mergeQueued, readOverrides, retireHeldFields, type QueueNames } from '../stores/overrides';
import { writeStoredJson } from '../stores/overridesStorage';
import { BUILTIN_USERS, normalizeUser, type User } from './userModel';

export const USERS_OVERRIDES_KEY = 'norvale.users.overrides';
export const QUEUES: QueueNames = { added: 'added', updated: 'updated', deleted: 'deleted' };
export const TAG = 'user';

export interface UsersState {
  users: readonly User[];
  /** The list came from the data service. */
  apiLoaded: boolean;
  /** A fetch is running. */
  loading: boolean;
  /** The last fetch failed; the list is the local view. */
  apiFailed: boolean;
}

let state: UsersState = { users: [...BUILTIN_USERS], apiLoaded: false, loading: false, apiFailed: false };
let loadNo = 0;
/** The list of the last successful fetch: a failed refetch shows it under the local changes. */
let lastFetched: readonly User[] | null = null;
const listeners = new Set<() => void>();

export function publish(patch: Partial<UsersState>): void {
  state = { ...state, ...patch };
}

export function notify(): void {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      console.error('[user] 订阅者出错:', error);
    }
  }
}

export function overrides(): Row {
  return readOverrides(USERS_OVERRIDES_KEY, [QUEUES]);
}

/** Read-modify-write on a fresh read of the overrides record. */
export function mutate(change: (o: Row) => void): void {
  const o = overrides();
  const before = queuedFingerprints(o, [QUEUES]);
  change(o);
  // What changed in the queue belongs to the signed-in user (it is pushed under their token).
  stampAuthors(before, o, [QUEUES]);
  writeStoredJson(USERS_OVERRIDES_KEY, o, TAG);
}

/** The base list with the queued changes laid over it; a failing merge keeps the base (unique ids). */
export function merged(base: readonly User[]): User[] {
  try {
    return mergeQueued(
      base.filter((u) => u.id),
      overrides(),
      QUEUES,
    );
  } catch {
    const seen = new Set<string>();
    return base.filter((u) => u.id && !seen.has(u.id) && seen.add(u.id));
  }
}

/**
 * After a fetch: the queued entries the data service holds now leave the overrides record (a
 * creation it lists, a deletion of an account it no longer lists, field changes it holds).
 */
function retireHeld(list: readonly User[]): void {
  const o = overrides();
  const before = JSON.stringify(o);
  const held = new Set(list.map((u) => u.id));
  o[QUEUES.added] = addedOf<User>(o, QUEUES).filter((u) => !held.has(u.id));
  o[QUEUES.deleted] = deletedOf(o, QUEUES).filter((id) => held.has(id));
  retireHeldFields(o, QUEUES, list);
  pruneAuthors(o, [QUEUES]);
  if (JSON.stringify(o) !== before) writeStoredJson(USERS_OVERRIDES_KEY, o, TAG);
}

/** The last fetched list (the built-in one before any fetch) with the queued changes laid over it. */
export function localView(): User[] {
  return merged(lastFetched ?? BUILTIN_USERS);
}


// ---- fetching ---------------------------------------------------------------------------------

/** Starts a fetch of "/users" unless one ran already, one is running, or no token is held. */
export function ensureApiLoaded(): void {
  if (state.apiLoaded || state.loading || !getToken()) return;
  publish({ loading: true });
  const mine = ++loadNo;
  void (async () => {
    let list: User[] | null = null;
    try {
      await checkApi(true);
      const answer = await apiGet('/users');
      const rows = Array.isArray(answer) ? answer : rowsOf(answer, 'users');
      list = rows.map(normalizeUser).filter((u): u is User => u !== null);
    } catch {
      list = null;
    }
    if (mine === loadNo) {
      if (list === null) publish({ apiFailed: true, users: localView() });
      else {
        lastFetched = list;
        retireHeld(list);
        publish({ apiLoaded: true, apiFailed: false, users: merged(list) });
      }
      publish({ loading: false });
    }
    notify();
  })();
}

/** Forgets the fetched state and fetches again. */
export function reloadUsers(): void {
  publish({ apiLoaded: false, loading: false });
  loadNo += 1;
  ensureApiLoaded();
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The list once a fetch has finished or failed, or the list as it stands when the limit passes. */
export async function ensureUsersLoaded(limitMs = 4000): Promise<User[]> {
  ensureApiLoaded();
  const started = Date.now();
  while (!(!state.loading && (state.apiLoaded || state.apiFailed)) && Date.now() - started < limitMs) {
    await sleep(50);
  }
  return [...state.users];
}

export async function reloadAndWait(): Promise<void> {
  reloadUsers();
  const started = Date.now();
  while (!state.apiLoaded && Date.now() - started < 3000) await sleep(50);
}

/** After a write that only reached local storage: rebuild the list, tell the views, reload. */
export function recomputeLocally(): void {
  publish({ users: localView() });
  notify();
  reloadUsers();
}

export function getUsersState(): UsersState {
  return state;
}

export function subscribeUsers(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** For tests: back to the state of a fresh page. */
export function resetUsersForTests(): void {
  state = { users: [...BUILTIN_USERS], apiLoaded: false, loading: false, apiFailed: false };
  lastFetched = null;
  loadNo += 1;
}
