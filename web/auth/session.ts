// Signing in and out, and the saved signed-in user. Sign-in asks the data service first; when
// that is impossible (unreachable, failing, or an answer without a verdict) it checks the
// password against the accounts known locally. No React here: `AuthProvider` holds the state.

import { apiPost, clearToken, setToken, type Result } from '../api/client';
import { pageStorage } from '../api/storage';
import { localRead } from '../api/local';
import { reloadConfig } from '../stores/config';
import { isRow } from '../stores/normalize';
import { ensureRolesLoaded, isRolesOffline, reloadRoles } from './roles';
import { ensureUsersLoaded, reloadUsers } from './users';
import { hashPassword, localTimeText, sameUsername, utcDateText, type User } from './userModel';

export const AUTH_USER_KEY = 'norvale.auth.user';
/** Set while the first owner is signed in with the generated password (until changed or put off). */
export const INITIAL_PASSWORD_KEY = 'norvale.auth.initialPassword';
export const SESSION_EXPIRED_EVENT = 'norvale:session-expired';

export const LOGIN_MSG = {
  wrong: '账号或密码错误',
  unreachable: '连不上数据服务，本机也没有这个账号的离线记录，暂时无法登录。请检查网络或数据服务。',
  disabled: '该账号已停用，请联系管理员',
} as const;

// ---- the saved signed-in user ------------------------------------------------------------------

export function readSavedUser(): { id: string } | null {
  const saved = localRead<unknown>(AUTH_USER_KEY, null);
  return isRow(saved) && typeof saved.id === 'string' && saved.id ? (saved as { id: string }) : null;
}

export function saveSignedInUser(user: User): void {
  try {
    pageStorage()?.setItem(AUTH_USER_KEY, JSON.stringify(user));
  } catch {
    // Without storage the session is lost on reload; everything else works.
  }
}

export function forgetSignedInUser(): void {
  try {
    pageStorage()?.removeItem(AUTH_USER_KEY);
  } catch {
    // nothing saved that could be removed
  }
}

// ---- reloads after a sign-in -------------------------------------------------------------------

const signInReloads = new Map<string, () => unknown>();

/**
 * Registers a store reload that runs, unawaited, after every sign-in against the data service
 * (finance snapshot, employees, purchasing, electricity, payslips, accounts, shareholders,
 * schedules, receivables). Registering the same name again replaces the earlier reload.
 */
export function registerSignInReload(name: string, reload: () => unknown): void {
  signInReloads.set(name, reload);
}

function startSignInReloads(): void {
  const all: Array<() => unknown> = [reloadConfig, ...signInReloads.values()];
  for (const reload of all) {
    try {
      void Promise.resolve(reload()).catch(() => undefined);
    } catch {
      // a failing reload leaves that store as it was
    }
  }
}

/** Roles: a store that could not reach the data service before the sign-in loads again now. */
function ensureRoles(): void {
  if (isRolesOffline()) void reloadRoles();
  else ensureRolesLoaded();
}

// ---- sign-in -----------------------------------------------------------------------------------

interface LoginAnswer {
  ok?: unknown;
  token?: unknown;
  error?: unknown;
  user?: unknown;
  initialPassword?: unknown;
}

function userFromAnswer(answer: Record<string, unknown>): User {
  const text = (v: unknown) => (v === undefined || v === null ? '' : String(v));
  return {
    id: text(answer.id),
    username: text(answer.username),
    name: text(answer.name),
    role: text(answer.role),
    store: text(answer.store),
    phone: '',
    enabled: true,
    passwordHash: '',
    createdAt: utcDateText(),
    extraPerms: [],
    deniedPerms: [],
  };
}

/** Network failures and 5xx answers are the normal reason for the local check: not worth a warning. */
function quietFailure(message: string): boolean {
  return message.includes('Failed to fetch') || message.includes('NetworkError') || /请求失败 \(5/.test(message);
}

async function usersOrEmpty(): Promise<User[]> {
  try {
    return await ensureUsersLoaded(4000);
  } catch {
    return [];
  }
}

/**
 * Signs in and answers the signed-in user record, which the caller keeps. The record is saved
 * under "norvale.auth.user".
 */
export async function signIn(usernameTyped: string, password: string): Promise<Result<{ user: User }>> {
  const username = (usernameTyped ?? '').trim();
  let answer: LoginAnswer | null = null;
  try {
    const raw: unknown = await apiPost('/auth/login', { username, password });
    answer = isRow(raw) ? (raw as LoginAnswer) : null;
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    if (!quietFailure(message)) console.warn('[登录] 服务端登录失败，尝试本地校验:', message);
  }

  if (answer && answer.ok === true && typeof answer.token === 'string' && answer.token && isRow(answer.user)) {
    setToken(answer.token);
    ensureRoles();
    const users = await usersOrEmpty();
    const known = users.find((u) => sameUsername(u.username, username));
    const user: User = { ...(known ?? userFromAnswer(answer.user)), lastLogin: localTimeText() };
    saveSignedInUser(user);
    markInitialPassword(answer.initialPassword === true);
    startSignInReloads();
    return { ok: true, user };
  }
  if (answer && answer.ok === false && typeof answer.error === 'string' && answer.error) {
    return { ok: false, error: answer.error };
  }

  // The data service gave no verdict: check against the accounts known here.
  const users = await usersOrEmpty();
  const known = users.find((u) => sameUsername(u.username, username));
  // Without a verdict, an account unknown here may well exist: say so rather than "wrong password".
  if (!known) return { ok: false, error: answer ? LOGIN_MSG.wrong : LOGIN_MSG.unreachable };
  if (!known.enabled) return { ok: false, error: LOGIN_MSG.disabled };
  if (!known.passwordHash || hashPassword(password) !== known.passwordHash) {
    return { ok: false, error: LOGIN_MSG.wrong };
  }
  ensureRolesLoaded();
  const user: User = { ...known, lastLogin: localTimeText() };
  saveSignedInUser(user);
  return { ok: true, user };
}

/** Ends the session here; the data service is told without waiting. */
export function signOut(): void {
  apiPost('/auth/logout', {}).catch(() => undefined);
  clearToken();
  forgetSignedInUser();
  markInitialPassword(false);
}

// ---- one's own password ------------------------------------------------------------------------

/** Whether the signed-in first owner still has the generated password and has not put off changing it. */
export function hasInitialPassword(): boolean {
  return localRead<unknown>(INITIAL_PASSWORD_KEY, false) === true;
}

/** Notes (or forgets) that the signed-in account still has the generated password. */
export function markInitialPassword(on: boolean): void {
  try {
    if (on) pageStorage()?.setItem(INITIAL_PASSWORD_KEY, 'true');
    else pageStorage()?.removeItem(INITIAL_PASSWORD_KEY);
  } catch {
    // without storage the question comes again after a reload
  }
}

export const PASSWORD_MSG = {
  blank: '请输入当前密码和新密码',
  short: '新密码至少 6 位',
  mismatch: '两次输入的新密码不一致',
  same: '新密码不能与当前密码相同',
  unreachable: '连不上数据服务，暂时无法修改密码。请检查网络或数据服务。',
} as const;

/**
 * Changes the signed-in account's password. The data service checks the current one and ends
 * the account's other sessions; this session stays signed in.
 */
export async function changeOwnPassword(current: string, next: string, again: string): Promise<Result> {
  if (!current || !next) return { ok: false, error: PASSWORD_MSG.blank };
  if (Array.from(next).length < 6) return { ok: false, error: PASSWORD_MSG.short };
  if (next !== again) return { ok: false, error: PASSWORD_MSG.mismatch };
  if (next === current) return { ok: false, error: PASSWORD_MSG.same };
  try {
    const answer: unknown = await apiPost('/auth/password', { current, password: next });
    if (!isRow(answer) || answer.ok !== true) {
      return { ok: false, error: isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : '修改失败' };
    }
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    return { ok: false, error: quietFailure(message) ? PASSWORD_MSG.unreachable : message };
  }
  markInitialPassword(false);
  // The local copy of the account (for signing in offline) takes the new password.
  reloadUsers();
  return { ok: true };
}

/**
 * The saved signed-in user as the users store now knows it: found and enabled, or null (and
 * the saved record is removed). Errors count as nobody.
 */
export async function restoreSignedInUser(): Promise<User | null> {
  try {
    ensureRolesLoaded();
    const saved = readSavedUser();
    if (!saved) {
      // A record that is not a user at all is dropped too.
      if (localRead<unknown>(AUTH_USER_KEY, null) !== null) forgetSignedInUser();
      return null;
    }
    const users = await ensureUsersLoaded(4000);
    const found = users.find((u) => u.id === saved.id);
    if (found && found.enabled) return found;
    forgetSignedInUser();
    return null;
  } catch {
    return null;
  }
}
