import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getToken, setToken } from '../api/client';
import { installFakeService, json, type FakeService } from '../stores/fakeService';
import { AUTH_USER_KEY, registerSignInReload, restoreSignedInUser, signIn, signOut } from './session';
import { hashPassword } from './userModel';
import { isRolesOffline, loadRoles } from './roles';
import * as users from './users';

let service: FakeService;
let warn: ReturnType<typeof vi.spyOn>;

const account = (id: string, username: string, extra: Record<string, unknown> = {}) => ({
  id,
  username,
  name: `${username} 名`,
  role: 'manager',
  store: 's2',
  passwordHash: hashPassword('secret1'),
  ...extra,
});

const serverUsers = [account('u_1', 'Admin', { role: 'owner' }), account('u_2', 'off', { enabled: false })];
const saved = () => JSON.parse(localStorage.getItem(AUTH_USER_KEY) ?? 'null');

beforeEach(() => {
  localStorage.clear();
  users.resetUsersForTests();
  setToken(null);
  service = installFakeService();
  service.on('GET', '/users', () => serverUsers);
  service.on('GET', '/roles', () => []);
  service.on('GET', '/app-config', () => []);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

/** Leaves the users list fetched under a token, then signs out (the list stays in memory). */
async function knownAccountsThenSignedOut(): Promise<void> {
  setToken('earlier');
  users.reloadUsers();
  await users.ensureUsersLoaded(2000);
  setToken(null);
}

describe('signing in against the data service', () => {
  it('keeps the token, finds the account by trimmed name in any letter case, saves it and starts the reloads', async () => {
    service.on('POST', '/auth/login', () => ({
      ok: true,
      token: 'tok-9',
      user: { id: 'u_1', username: 'Admin', name: 'x', role: 'owner' },
    }));
    const reload = vi.fn();
    registerSignInReload('employees', reload);
    // Before the sign-in the roles could not be fetched (no token): they are fetched now.
    await loadRoles(true);
    expect(isRolesOffline()).toBe(true);
    const result = await signIn('  aDMIN ', 'pass word ');
    expect(result.ok && result.user).toMatchObject({ id: 'u_1', name: 'Admin 名', role: 'owner' });
    expect(result.ok && result.user.lastLogin).toBeTruthy();
    expect(service.requests.find((r) => r.path === '/auth/login')?.body).toEqual({ username: 'aDMIN', password: 'pass word ' });
    expect(getToken()).toBe('tok-9');
    expect(saved()).toMatchObject({ id: 'u_1' });
    expect(reload).toHaveBeenCalledOnce();
    await vi.waitFor(() => expect(service.log()).toEqual(expect.arrayContaining(['GET /app-config', 'GET /roles'])));
    await vi.waitFor(() => expect(isRolesOffline()).toBe(false));
  });

  it('builds the user from the answer when the list does not hold it', async () => {
    service.on('GET', '/users', () => []);
    service.on('POST', '/auth/login', () => ({ ok: true, token: 't', user: { id: 'u_7', username: 'new', name: '新人', role: 'cashier' } }));
    const result = await signIn('new', 'secret1');
    expect(result.ok && result.user).toMatchObject({
      id: 'u_7',
      store: '',
      phone: '',
      enabled: true,
      passwordHash: '',
      extraPerms: [],
    });
  });

  it('shows the data service’s refusal and skips the local check', async () => {
    await knownAccountsThenSignedOut();
    service.on('POST', '/auth/login', () => ({ ok: false, error: '账号已被锁定' }));
    expect(await signIn('Admin', 'secret1')).toEqual({ ok: false, error: '账号已被锁定' });
    expect(getToken()).toBeNull();
    expect(saved()).toBeNull();
  });
});

describe('the local check when the data service gives no verdict', () => {
  it.each([
    ['a known account with its password', 'admin ', 'secret1', { ok: true }],
    ['a wrong password', 'admin', 'secret2', { ok: false, error: '账号或密码错误' }],
    ['an account not held here', 'nobody', 'secret1', { ok: false, error: '连不上数据服务，本机也没有这个账号的离线记录，暂时无法登录。请检查网络或数据服务。' }],
    ['a disabled account', 'OFF', 'secret1', { ok: false, error: '该账号已停用，请联系管理员' }],
  ])('while unreachable: %s', async (_, username, password, expected) => {
    await knownAccountsThenSignedOut();
    service.setDown(true);
    const result = await signIn(username, password);
    expect(result).toMatchObject(expected);
    expect(getToken()).toBeNull();
    expect(saved()?.id ?? null).toBe(result.ok ? 'u_1' : null);
    expect(warn).not.toHaveBeenCalledWith('[登录] 服务端登录失败，尝试本地校验:', expect.anything());
  });

  it('a 500 falls through quietly; an odd failure is logged', async () => {
    await knownAccountsThenSignedOut();
    service.on('POST', '/auth/login', () => json(500, {}));
    expect((await signIn('admin', 'secret1')).ok).toBe(true);
    expect(warn).not.toHaveBeenCalled();

    service.on('POST', '/auth/login', () => new Response('<html>', { status: 200 }));
    expect((await signIn('admin', 'secret1')).ok).toBe(true);
    expect(warn).toHaveBeenCalledWith('[登录] 服务端登录失败，尝试本地校验:', expect.stringContaining('JSON'));
  });

  it('with no token and no known accounts every sign-in fails after the wait, saying why', async () => {
    service.setDown(true);
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    try {
      const pending = signIn('admin', 'secret1');
      await vi.advanceTimersByTimeAsync(4100);
      expect(await pending).toEqual({ ok: false, error: '连不上数据服务，本机也没有这个账号的离线记录，暂时无法登录。请检查网络或数据服务。' });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('restore and sign-out', () => {
  it.each([
    ['an enabled user comes back as the store knows it', 'u_1', 'Admin 名'],
    ['a disabled user is dropped', 'u_2', null],
    ['an unknown user is dropped', 'u_9', null],
  ])('%s', async (_, id, name) => {
    setToken('tok');
    localStorage.setItem(AUTH_USER_KEY, JSON.stringify({ id, name: 'old copy' }));
    const user = await restoreSignedInUser();
    expect(user?.name ?? null).toBe(name);
    expect(saved()?.id ?? null).toBe(name ? id : null);
  });

  it('signing out tells the data service with the token, then forgets token and user', async () => {
    const fetchMock = globalThis.fetch as unknown as ReturnType<typeof vi.fn>;
    service.on('POST', '/auth/logout', () => ({ ok: true }));
    setToken('tok-5');
    localStorage.setItem(AUTH_USER_KEY, JSON.stringify({ id: 'u_1' }));
    signOut();
    const init = fetchMock.mock.calls.at(-1)?.[1] as RequestInit;
    const authorization = (init.headers as Record<string, string>).Authorization;
    expect(authorization).toBe('Bearer tok-5');
    expect(getToken()).toBeNull();
    expect(saved()).toBeNull();
  });
});
