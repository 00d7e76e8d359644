import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { pushEntityQueues } from '../sync/queues';
import { installFakeService, json, type FakeService } from '../stores/fakeService';
import { hashPassword, normalizeUser } from './userModel';
import * as users from './users';

let service: FakeService;
let serverUsers: unknown[];

const row = (id: string, username: string, extra: Record<string, unknown> = {}) => ({
  id,
  username,
  name: username,
  role: 'cashier',
  store: 's1',
  passwordHash: hashPassword('secret1'),
  createdAt: '2026-01-02',
  ...extra,
});

const overrides = () => JSON.parse(localStorage.getItem(users.USERS_OVERRIDES_KEY) ?? '{}');
const names = () => users.getUsersState().users.map((u) => u.username);

async function loadFromService(): Promise<void> {
  users.reloadUsers();
  await users.ensureUsersLoaded(2000);
}

beforeEach(() => {
  localStorage.clear();
  users.resetUsersForTests();
  setToken('token-1');
  service = installFakeService();
  serverUsers = [row('u_1', 'ADMIN', { role: 'owner' }), row('u_2', 'cashier1')];
  service.on('GET', '/users', () => serverUsers);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

describe('reading users', () => {
  it('hashes passwords as SHA-256 in lowercase hex', () => {
    expect(hashPassword('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(hashPassword('密码')).toHaveLength(64);
  });

  it('normalises both field spellings and fills the defaults', () => {
    expect(
      normalizeUser({
        id: 'u_9',
        username: 'zhang',
        enabled: 0,
        passwordHash: '',
        password_hash: 'abc',
        password_hint: 'h',
        created_at: '2026-03-04T05:06:07Z',
        last_login: '2026/3/4 08:00:00',
        extra_perms: '["finance:view", 7]',
        deniedPerms: ['ai:use'],
        phone: null,
      }),
    ).toEqual({
      id: 'u_9',
      username: 'zhang',
      name: 'zhang',
      role: 'cashier',
      store: 's1',
      enabled: false,
      passwordHash: 'abc',
      passwordHint: 'h',
      createdAt: '2026-03-04',
      lastLogin: '2026/3/4 08:00:00',
      extraPerms: ['finance:view'],
      deniedPerms: ['ai:use'],
    });
    expect(normalizeUser({ username: 'x' })).toMatchObject({ id: '', enabled: true, extraPerms: [] });
  });

  it('does not fetch without a sign-in token, and waits out the limit', async () => {
    setToken(null);
    const started = Date.now();
    expect(await users.ensureUsersLoaded(300)).toEqual([]);
    expect(Date.now() - started).toBeGreaterThanOrEqual(280);
    expect(service.log().filter((l) => l.includes('/users'))).toEqual([]);
  });

  it('fetches with a token, accepts a wrapped list and lays the queued changes over it', async () => {
    serverUsers = [row('u_1', 'ADMIN'), row('u_2', 'cashier1'), { username: 'no id' }];
    service.on('GET', '/users', () => ({ users: serverUsers }));
    localStorage.setItem(
      users.USERS_OVERRIDES_KEY,
      JSON.stringify({ added: [row('u_3', 'night')], updated: { u_1: { name: '老板' } }, deleted: ['u_2'] }),
    );
    await loadFromService();
    expect(names()).toEqual(['ADMIN', 'night']);
    expect(users.getUser('u_1')?.name).toBe('老板');
    expect(users.isApiLoaded()).toBe(true);
    expect(users.isTrulyEmpty()).toBe(false);
  });

  it('falls back to the locally created users when the fetch fails', async () => {
    localStorage.setItem(users.USERS_OVERRIDES_KEY, JSON.stringify({ added: [row('u_3', 'night')] }));
    service.setDown(true);
    await loadFromService();
    expect(names()).toEqual(['night']);
    expect(users.isApiFailed()).toBe(true);
    expect(users.isTrulyEmpty()).toBe(false);
  });

  it('keeps the last fetched list under the local changes when a refetch fails', async () => {
    await loadFromService();
    service.setDown(true);
    service.on('POST', '/users', () => ({}));
    const created = await users.createUser({ username: 'night', name: '夜班', role: 'cashier', store: 's1', password: 'secret1' });
    expect(created.ok).toBe(true);
    await users.ensureUsersLoaded(2000);
    await loadFromService();
    expect(users.isApiFailed()).toBe(true);
    expect(names()).toEqual(['ADMIN', 'cashier1', 'night']);
  });

  it('is truly empty only when the data service answered an empty list', async () => {
    serverUsers = [];
    await loadFromService();
    expect(users.isTrulyEmpty()).toBe(true);
  });
});

describe('creating users', () => {
  beforeEach(loadFromService);

  const valid = { username: 'Admin_01', name: '张三', role: 'cashier', store: 's1', password: 'secret1' };
  it.each([
    ['empty account', { username: '  ' }, '账号不能为空'],
    ['two letters', { username: 'ab' }, '账号需 3-20 位字母、数字或下划线'],
    ['a hyphen', { username: 'a-b-c' }, '账号需 3-20 位字母、数字或下划线'],
    ['a blank name', { name: ' ' }, '姓名不能为空'],
    ['a 5-character password', { password: '12345' }, '密码至少 6 位'],
    ['a username taken in other letter case', { username: ' admin ' }, '该账号已存在'],
  ])('refuses %s', async (_, change, error) => {
    expect(await users.createUser({ ...valid, ...change })).toEqual({ ok: false, error });
    expect(service.log()).not.toContain('POST /users');
  });

  it('sends the wire form without permission lists and hashes the password', async () => {
    service.on('POST', '/users', () => ({ ok: true }));
    const result = await users.createUser({ ...valid, phone: ' 138 ', operatorId: 'u_1' });
    expect(result.ok).toBe(true);
    const sent = service.requests.find((r) => r.method === 'POST' && r.path === '/users')!.body as Record<string, unknown>;
    expect(sent).toMatchObject({
      username: 'Admin_01',
      name: '张三',
      phone: '138',
      enabled: true,
      passwordHash: hashPassword('secret1'),
      passwordHint: null,
      operatorId: 'u_1',
    });
    expect(sent.id).toMatch(/^u_[0-9a-z]+$/);
    expect(sent.createdAt).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(sent).not.toHaveProperty('extraPerms');
    expect(sent).not.toHaveProperty('password');
  });

  it.each<[string, Partial<users.NewUser>, { ok: boolean; hash?: string; error?: string }]>([
    ['a ready hash instead of the password (no length to check)', { password: undefined, passwordHash: hashPassword('12345') }, { ok: true, hash: hashPassword('12345') }],
    ['a ready hash in capitals', { password: undefined, passwordHash: hashPassword('abcdef').toUpperCase() }, { ok: true, hash: hashPassword('abcdef') }],
    ['something that is not a hash', { password: undefined, passwordHash: 'secret1' }, { ok: false, error: '密码至少 6 位' }],
    ['neither password nor hash', { password: undefined }, { ok: false, error: '密码至少 6 位' }],
  ])('creates from %s', async (_, change, expected) => {
    service.on('POST', '/users', () => ({ ok: true }));
    const result = await users.createUser({ ...valid, ...change });
    const sent = service.requests.find((r) => r.method === 'POST' && r.path === '/users')?.body as Record<string, unknown> | undefined;
    if (expected.ok) {
      expect(result.ok).toBe(true);
      expect(sent?.passwordHash).toBe(expected.hash);
    } else {
      expect(result).toEqual({ ok: false, error: expected.error });
      expect(sent).toBeUndefined();
    }
  });

  it.each([
    ['an answer with ok false', () => ({ ok: false, error: '只能创建级别低于自己的账号' }), '只能创建级别低于自己的账号'],
    ['an answer with ok false and no error', () => ({ ok: false }), '创建失败'],
    ['a 403 refusal', () => json(403, { ok: false, error: '没有用户管理权限' }), '没有用户管理权限'],
  ])('reports %s and queues nothing', async (_, answer, error) => {
    service.on('POST', '/users', answer);
    expect(await users.createUser(valid)).toEqual({ ok: false, error });
    expect(overrides().added ?? []).toEqual([]);
  });

  it('queues a creation the data service could not take and shows it at once', async () => {
    service.on('POST', '/users', () => {
      service.setDown(true);
      return {};
    });
    const result = await users.createUser(valid);
    expect(result.ok).toBe(true);
    expect(overrides().added.map((u: { username: string }) => u.username)).toEqual(['Admin_01']);
    expect(names()).toContain('Admin_01');
    expect(users.hasLocalChanges()).toBe(true);
    expect(users.exportUserState().users.map((u) => u.username)).toContain('Admin_01');
  });
});

describe('changing and deleting users', () => {
  beforeEach(loadFromService);

  it.each([
    ['a short username', { username: 'ab' }, '账号需 3-20 位字母、数字或下划线'],
    ['another user’s username', { username: 'admin' }, '该账号已被占用'],
    ['a blank name', { name: '  ' }, '姓名不能为空'],
  ])('refuses %s', async (_, change, error) => {
    expect(await users.updateUser('u_2', change, 'u_1')).toEqual({ ok: false, error });
  });

  it('puts back the data service’s version when it refuses a change', async () => {
    service.on('PUT', '/users/u_2', () => ({ ok: false, error: '只能管理级别低于自己的账号' }));
    expect(await users.updateUser('u_2', { name: '改名' }, 'u_1')).toEqual({
      ok: false,
      error: '只能管理级别低于自己的账号',
    });
    expect(users.getUser('u_2')?.name).toBe('cashier1');
    expect(overrides().updated).toEqual({});
  });

  it('keeps a change queued while the data service is unreachable, and it survives a reload', async () => {
    expect(users.exportUserState().users).toEqual([]);
    service.setDown(true);
    expect(await users.updateUser('u_2', { name: '夜班' }, 'u_1')).toEqual({ ok: true });
    expect(overrides().updated).toEqual({ u_2: { name: '夜班' } });
    service.setDown(false);
    await loadFromService();
    expect(users.getUser('u_2')?.name).toBe('夜班');
    // Only the account changed here goes out, not the owner's copy held on this PC.
    expect(users.exportUserState().users.map((u) => [u.id, u.name])).toEqual([['u_2', '夜班']]);
  });

  it('lets the changes the data service refused at a push go, but keeps one made again meanwhile', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    service.setDown(true);
    await users.updateUser('u_1', { name: '老板' }, 'u_2');
    await users.updateUser('u_2', { name: '夜班' }, 'u_1');
    service.setDown(false);
    service.on('POST', '/sync/users', async () => {
      // The cashier is renamed once more while the push is on its way.
      service.setDown(true);
      await users.updateUser('u_2', { name: '早班' }, 'u_1');
      service.setDown(false);
      return { ok: true, applied: 0, refused: ['u_1', 'u_2'], blocked: [] };
    });
    await pushEntityQueues();
    await users.ensureUsersLoaded(2000);
    expect(overrides().updated).toEqual({ u_2: { name: '早班' } });
    expect([users.getUser('u_1')?.name, users.getUser('u_2')?.name]).toEqual(['ADMIN', '早班']);
  });

  it('toggles enabled and answers "用户不存在" for an unknown id', async () => {
    service.on('PUT', '/users/u_2', () => ({ ok: true }));
    await users.toggleEnabled('u_2', 'u_1');
    const put = service.requests.find((r) => r.method === 'PUT')!;
    expect(put.body).toEqual({ enabled: false, operatorId: 'u_1' });
    expect(await users.toggleEnabled('nobody', 'u_1')).toEqual({ ok: false, error: '用户不存在' });
  });

  it('sets permission exceptions without duplicates and needs an operator', async () => {
    service.on('PUT', '/users/u_2', () => ({ ok: true }));
    expect(await users.setUserPerms('u_2', ['a', 'a', ''], ['b'], null)).toEqual({
      ok: false,
      error: '缺少操作者身份（请重新登录）',
    });
    expect(await users.setUserPerms('u_2', ['a', 'a', ''], ['b'], 'u_1')).toEqual({ ok: true });
    expect(service.requests.find((r) => r.method === 'PUT')!.body).toEqual({
      extraPerms: ['a'],
      deniedPerms: ['b'],
      operatorId: 'u_1',
    });
  });

  it('a refused deletion changes nothing; an accepted one leaves no queue behind', async () => {
    service.on('DELETE', '/users/u_1', () => ({ ok: false, error: '不能删除最后一个老板账号' }));
    expect(await users.deleteUser('u_1', 'u_1')).toEqual({ ok: false, error: '不能删除最后一个老板账号' });
    expect(names()).toContain('ADMIN');

    service.on('DELETE', '/users/u_2', () => {
      serverUsers = serverUsers.filter((u) => (u as { id: string }).id !== 'u_2');
      return { ok: true };
    });
    expect(await users.deleteUser('u_2', 'u_1 x')).toEqual({ ok: true });
    expect(service.log()).toContain('DELETE /users/u_2?operatorId=u_1%20x');
    expect(names()).not.toContain('cashier1');
    expect(overrides().deleted).toEqual([]);
  });

  it('hides a user deleted while offline and sends the deletion with the next push', async () => {
    service.setDown(true);
    expect(await users.deleteUser('u_2')).toEqual({ ok: true });
    expect(names()).not.toContain('cashier1');
    expect(users.exportUserState().deleted).toEqual(['u_2']);
  });

  it('resets a password by hash only, keeping it queued while offline', async () => {
    expect(await users.resetPassword('u_2', '12345')).toEqual({ ok: false, error: '密码至少 6 位' });
    service.setDown(true);
    expect(await users.resetPassword('u_2', 'newpass')).toEqual({ ok: true });
    expect(overrides().updated.u_2).toEqual({ passwordHash: hashPassword('newpass'), passwordHint: '' });
  });
});
