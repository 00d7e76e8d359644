// The users store. An offline-first store with twists: it fetches only while a sign-in token is
// held, account creation and deletion wait for the data service's verdict, and a write that
// could not reach the data service stays in "norvale.users.overrides" for the next
// synchronisation. Operations answer result records and never throw.

import { ApiError, apiDelete, apiPost, apiPut, type Result } from '../api/client';
import { ownEntries } from '../stores/authors';
import { isRow, makeId, type Row } from '../stores/normalize';
import { addedOf, deletedOf, holdsChanges, updatedOf, type Patch } from '../stores/overrides';
import { removeStoredJson } from '../stores/overridesStorage';
import { registerEntityQueue } from '../sync/queues';
import {
  MSG,
  hashPassword,
  isShortPassword,
  isValidUsername,
  sameUsername,
  toWire,
  utcDateText,
  type User,
  type WireUser,
} from './userModel';
import {
  QUEUES,
  TAG,
  USERS_OVERRIDES_KEY,
  ensureApiLoaded,
  ensureUsersLoaded,
  getUsersState,
  localView,
  mutate,
  notify,
  overrides,
  publish,
  recomputeLocally,
  reloadAndWait,
  reloadUsers,
} from './usersState';

export { hashPassword, listStores, storeName, type User } from './userModel';
export {
  USERS_OVERRIDES_KEY,
  ensureApiLoaded,
  ensureUsersLoaded,
  getUsersState,
  reloadUsers,
  resetUsersForTests,
  subscribeUsers,
  type UsersState,
} from './usersState';

/** A 4xx answer is the data service's refusal, not an outage: it must not be queued. */
function isRefusal(error: unknown): error is ApiError {
  return error instanceof ApiError && error.status >= 400 && error.status < 500;
}

function answerError(answer: unknown, fallback: string): string {
  return isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : fallback;
}

function refused(answer: unknown): boolean {
  return isRow(answer) && answer.ok === false;
}

function fail(error: string): { ok: false; error: string } {
  return { ok: false, error };
}

// ---- reading ----------------------------------------------------------------------------------

/** The state, after making sure a fetch has started (for view bindings). */
export function getUsersSnapshot() {
  ensureApiLoaded();
  return getUsersState();
}

export function listUsers(): User[] {
  ensureApiLoaded();
  return [...getUsersState().users];
}

export function getUser(id: string): User | null {
  return getUsersState().users.find((u) => u.id === id) ?? null;
}

/** Whether another user (not `ignoreId`) has that username, trimmed and ignoring case. */
export function usernameTaken(username: string, ignoreId?: string): boolean {
  return getUsersState().users.some((u) => u.id !== ignoreId && sameUsername(u.username, username));
}

export const isApiLoaded = () => getUsersState().apiLoaded;
export const isApiFailed = () => getUsersState().apiFailed;
/** The list was fetched from the data service and it holds nobody. */
export const isTrulyEmpty = () => getUsersState().apiLoaded && getUsersState().users.length === 0;

export function hasLocalChanges(): boolean {
  return holdsChanges(overrides());
}

/** Drops the queued changes without sending them, then reloads. */
export function resetAll(): Result {
  removeStoredJson(USERS_OVERRIDES_KEY, TAG);
  publish({ users: localView() });
  reloadUsers();
  notify();
  return { ok: true };
}

/** What each export found queued, by the payload handed to the synchronisation engine. */
const exported = new WeakMap<object, Row>();

/**
 * The "/sync/users" payload: the accounts created or changed on this PC (as they show here) and
 * its deletions. Only this PC's changes go out: a stale copy of an account somebody changed on
 * another PC must not overwrite that change. Of those, only the signed-in user's: a change made
 * here by another user waits until they sign in again (under this token it would be refused,
 * and a refused change leaves the queue).
 */
export function exportUserState(): { users: WireUser[]; deleted: string[]; operatorId: null } {
  const queued = ownEntries(overrides(), [QUEUES]);
  const changed = new Set<string>([...(addedOf<User>(queued, QUEUES) ?? []).map((u) => u.id), ...Object.keys(updatedOf(queued, QUEUES) ?? {})]);
  const users = getUsersState().users.filter((u) => changed.has(u.id));
  const payload = { users: users.map(toWire), deleted: [...deletedOf(queued, QUEUES)], operatorId: null };
  exported.set(payload, queued);
  return payload;
}

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * After an accepted push: the creations and changes the data service refused (its `refused` ids)
 * leave the queue while they are still as they were sent, so that the data service's version
 * shows instead of being sent again at every push. What was changed here since then stays.
 */
function dropRefused(answer: Row, body: Row): void {
  const sent = exported.get(body);
  const refusedIds = new Set(Array.isArray(answer.refused) ? answer.refused.map(String) : []);
  if (!sent || refusedIds.size === 0) return;
  const sentAdded = new Map(addedOf<User>(sent, QUEUES).map((u) => [u.id, u]));
  const sentPatches = updatedOf(sent, QUEUES);
  mutate((o) => {
    o[QUEUES.added] = addedOf<User>(o, QUEUES).filter((u) => !(refusedIds.has(u.id) && sameJson(u, sentAdded.get(u.id))));
    const patches = updatedOf(o, QUEUES);
    for (const id of refusedIds) {
      const patch = patches[id];
      if (!patch) continue;
      for (const [field, value] of Object.entries(sentPatches[id] ?? {})) {
        if (field in patch && sameJson(patch[field], value)) delete patch[field];
      }
      if (Object.keys(patch).length === 0) delete patches[id];
    }
  });
  console.info('[user] 数据服务拒收了这些用户改动，以数据服务的版本为准:', [...refusedIds]);
}

// After an accepted push the refused changes leave the queue, and a fresh fetch shows the data
// service's accounts and retires what it holds.
registerEntityQueue('users', {
  ready: () => ensureUsersLoaded(4000),
  exportState: exportUserState,
  onAnswer: (answer, body) => {
    dropRefused(answer, body);
    reloadUsers();
  },
});

// ---- writing ----------------------------------------------------------------------------------

function userPath(id: string): string {
  return `/users/${encodeURIComponent(id)}`;
}

export interface NewUser {
  username: string;
  name: string;
  role: string;
  store: string;
  phone?: string;
  /** The initial password; or, instead of it, its ready `passwordHash` (a hire application carries only that). */
  password?: string;
  passwordHash?: string;
  operatorId?: string | null;
}

const PASSWORD_HASH = /^[0-9a-f]{64}$/;

export async function createUser(input: NewUser): Promise<Result<{ user: User }>> {
  const username = (input.username ?? '').trim();
  if (!username) return fail(MSG.usernameEmpty);
  if (!isValidUsername(username)) return fail(MSG.usernameRule);
  const name = (input.name ?? '').trim();
  if (!name) return fail(MSG.nameEmpty);
  // A ready hash stands for a password checked when it was typed; it is used only in that form.
  const readyHash = input.password === undefined && typeof input.passwordHash === 'string' ? input.passwordHash.trim().toLowerCase() : null;
  if (readyHash !== null) {
    if (!PASSWORD_HASH.test(readyHash)) return fail(MSG.passwordShort);
  } else if (isShortPassword(input.password ?? '')) return fail(MSG.passwordShort);
  if (usernameTaken(username)) return fail(MSG.usernameTaken);

  const user: User = {
    id: makeId('u'),
    username,
    name,
    role: input.role,
    store: input.store,
    enabled: true,
    passwordHash: readyHash ?? hashPassword(input.password ?? ''),
    createdAt: utcDateText(),
    extraPerms: [],
    deniedPerms: [],
  };
  if (input.phone !== undefined && input.phone !== null) user.phone = String(input.phone).trim();

  const { extraPerms: _extra, deniedPerms: _denied, ...wire } = toWire(user);
  const body: Row = { ...wire };
  if (input.operatorId) body.operatorId = input.operatorId;
  try {
    const answer = await apiPost('/users', body);
    if (refused(answer)) return fail(answerError(answer, MSG.createFailed));
    reloadUsers();
    return { ok: true, user };
  } catch (error) {
    if (isRefusal(error)) return fail(error.message || MSG.createFailed);
    console.warn('[user] 新增用户落库失败，退回本地队列:', error);
    mutate((o) => {
      o[QUEUES.added] = [...addedOf<User>(o, QUEUES).filter((u) => u.id !== user.id), user];
    });
    recomputeLocally();
    return { ok: true, user };
  }
}

/** Queues changed fields: into the queued copy of a user created here, else into its patch. */
function queueChanges(id: string, changes: Patch): void {
  mutate((o) => {
    const added = addedOf<User>(o, QUEUES);
    const at = added.findIndex((u) => u.id === id);
    if (at >= 0) added[at] = { ...added[at], ...changes, id } as User;
    else updatedOf(o, QUEUES)[id] = { ...updatedOf(o, QUEUES)[id], ...changes };
  });
}

/** Removes the named fields from the user's patch (dropping it when empty). */
function dropQueuedFields(id: string, fields: readonly string[]): void {
  mutate((o) => {
    const patches = updatedOf(o, QUEUES);
    const patch = patches[id];
    if (!patch) return;
    for (const field of fields) delete patch[field];
    if (Object.keys(patch).length === 0) delete patches[id];
  });
}

function applyInMemory(id: string, changes: Patch): void {
  publish({ users: getUsersState().users.map((u) => (u.id === id ? ({ ...u, ...changes, id } as User) : u)) });
  notify();
}

export type UserChanges = Partial<Omit<User, 'id'>>;

export async function updateUser(id: string, changes: UserChanges, operatorId?: string | null): Promise<Result> {
  if (!getUser(id)) return fail(MSG.noUser);
  const fields: Patch = { ...changes };
  if (changes.username !== undefined) {
    const username = String(changes.username).trim();
    if (!isValidUsername(username)) return fail(MSG.usernameRule);
    if (usernameTaken(username, id)) return fail(MSG.usernameInUse);
    fields.username = username;
  }
  if (changes.name !== undefined && !String(changes.name).trim()) return fail(MSG.nameEmpty);

  applyInMemory(id, fields);
  queueChanges(id, fields);
  try {
    const answer = await apiPut(userPath(id), { ...fields, operatorId: operatorId ?? null });
    if (refused(answer)) {
      dropQueuedFields(id, Object.keys(fields));
      await reloadAndWait();
      return fail(answerError(answer, MSG.saveFailed));
    }
    dropQueuedFields(id, Object.keys(fields));
    reloadUsers();
    return { ok: true };
  } catch (error) {
    if (isRefusal(error)) {
      dropQueuedFields(id, Object.keys(fields));
      await reloadAndWait();
      return fail(error.message || MSG.saveFailed);
    }
    console.warn('[user] 更新用户落库失败，保留在本地队列等待重推:', error);
    return { ok: true };
  }
}

export function toggleEnabled(id: string, operatorId?: string | null): Promise<Result> {
  const user = getUser(id);
  if (!user) return Promise.resolve(fail(MSG.noUser));
  return updateUser(id, { enabled: !user.enabled }, operatorId);
}

function uniqueKeys(list: readonly unknown[]): string[] {
  return [...new Set(list.filter((k): k is string => typeof k === 'string' && k !== ''))];
}

export async function setUserPerms(
  id: string,
  extra: readonly string[],
  denied: readonly string[],
  operatorId?: string | null,
): Promise<Result> {
  if (!getUser(id)) return fail(MSG.noUser);
  if (!operatorId) return fail(MSG.noOperator);
  const extraPerms = uniqueKeys(extra ?? []);
  const deniedPerms = uniqueKeys(denied ?? []);
  applyInMemory(id, { extraPerms, deniedPerms });
  let outcome: Result;
  try {
    const answer = await apiPut(userPath(id), { extraPerms, deniedPerms, operatorId });
    outcome = refused(answer) ? fail(answerError(answer, MSG.saveFailed)) : { ok: true };
  } catch (error) {
    outcome = fail(error instanceof Error ? error.message : String(error));
  }
  await reloadAndWait();
  return outcome;
}

export async function resetPassword(id: string, password: string): Promise<Result> {
  if (isShortPassword(password ?? '')) return fail(MSG.passwordShort);
  const fields = { passwordHash: hashPassword(password), passwordHint: '' };
  applyInMemory(id, { passwordHash: fields.passwordHash });
  queueChanges(id, fields);
  try {
    const answer = await apiPut(userPath(id), fields);
    dropQueuedFields(id, Object.keys(fields));
    reloadUsers();
    return refused(answer) ? fail(answerError(answer, '')) : { ok: true };
  } catch (error) {
    if (isRefusal(error)) {
      dropQueuedFields(id, Object.keys(fields));
      reloadUsers();
      return fail(error.message);
    }
    console.warn('[user] 重置密码落库失败，保留在本地队列等待重推:', error);
    return { ok: true };
  }
}

/** Hides the user here and remembers the deletion until the data service confirms it. */
function queueDeletion(id: string): void {
  mutate((o) => {
    const added = addedOf<User>(o, QUEUES);
    const wasQueued = added.some((u) => u.id === id);
    o[QUEUES.added] = added.filter((u) => u.id !== id);
    const deleted = deletedOf(o, QUEUES);
    if (!wasQueued && !deleted.includes(id)) deleted.push(id);
    delete updatedOf(o, QUEUES)[id];
  });
  publish({ users: getUsersState().users.filter((u) => u.id !== id) });
  notify();
}

export async function deleteUser(id: string, operatorId?: string | null): Promise<Result> {
  const path = operatorId ? `${userPath(id)}?operatorId=${encodeURIComponent(operatorId)}` : userPath(id);
  try {
    const answer = await apiDelete(path);
    if (refused(answer)) return fail(answerError(answer, MSG.deleteRefused));
    queueDeletion(id);
    mutate((o) => {
      o[QUEUES.deleted] = deletedOf(o, QUEUES).filter((d) => d !== id);
    });
    reloadUsers();
    return { ok: true };
  } catch (error) {
    if (isRefusal(error)) return fail(error.message || MSG.deleteRefused);
    console.warn('[user] 删除用户异常（保留删除名单，下次同步重试）:', error);
    queueDeletion(id);
    recomputeLocally();
    return { ok: true };
  }
}
