import { beforeEach, describe, expect, it } from 'vitest';
import { setToken } from '../api/client';
import { installFakeService, json, type FakeService } from '../stores/fakeService';
import { BUILTIN_ROLES, PERM, type Role } from './permissions';
import * as roles from './roles';

let service: FakeService;
let serverRoles: unknown[];

beforeEach(() => {
  localStorage.clear();
  setToken('token-1');
  service = installFakeService();
  serverRoles = [];
  service.on('GET', '/roles', () => serverRoles);
  roles.rolesStoreForTests.setList('roles', [...BUILTIN_ROLES]);
});

const role = (id: string, name: string, level: number, extra: Partial<Role> = {}) => ({
  id,
  name,
  desc: '',
  perms: [],
  level,
  ...extra,
});

describe('normalisation and order of "/roles" answers', () => {
  it('reads both field spellings, perms as JSON text, and fills the defaults', () => {
    expect(
      roles.normalizeRole({
        id: 7,
        name: '夜班',
        description: '夜里值班',
        perms: JSON.stringify(['ai:use', 3, 'staff:view']),
        builtin: null,
        enabled: 0,
        creator_id: 'u_1',
        created_at: '2026-01-02 03:04:05',
      }),
    ).toEqual({
      id: '7',
      name: '夜班',
      desc: '夜里值班',
      perms: ['ai:use', 'staff:view'],
      builtin: false,
      enabled: false,
      level: 200,
      store: null,
      creatorId: 'u_1',
      createdAt: '2026-01-02 03:04:05',
    });
    expect(roles.normalizeRole({ id: 'x', perms: 'not json' })).toMatchObject({
      perms: [],
      enabled: true,
      builtin: false,
    });
    expect(roles.normalizeRole({ name: '无 id' })).toBeNull();
  });

  it('sorts by level, then by name in Chinese collation, and keeps the built-ins for an empty answer', async () => {
    serverRoles = [
      role('w', '网管', 20),
      role('s', '收银员', 20),
      role('o', '老板', 0),
      role('c', '财务', 20),
      { name: 'no id' },
    ];
    expect(await roles.loadRoles()).toEqual({ ok: true });
    expect(roles.getRolesState().roles.map((r) => r.name)).toEqual(['老板', '财务', '收银员', '网管']);
    expect(roles.roleName('c')).toBe('财务');

    serverRoles = [];
    await roles.reloadRoles();
    expect(roles.getRolesState().roles).toEqual(BUILTIN_ROLES);
    expect(roles.roleLevel('manager')).toBe(10);
  });

  it('keeps the list and goes offline when the data service is unreachable', async () => {
    service.setDown(true);
    expect(await roles.loadRoles(true)).toEqual({ ok: false, error: '数据服务不可用' });
    expect(roles.getRolesState()).toMatchObject({ loaded: true, offline: true, roles: BUILTIN_ROLES });
  });
});

describe('effective permissions and who may manage whom', () => {
  it.each([
    ['cashier with an extra and a denial', 'cashier', [PERM.FINANCE_VIEW], [PERM.AI_USE], 13],
    ['a key both extra and denied is absent', 'technician', [PERM.FINANCE_VIEW], [PERM.FINANCE_VIEW], 7],
    ['owner holds all 40', 'owner', [], [], 40],
    ['manager holds 30', 'manager', [], [], 30],
    ['unknown role holds only its extras', 'ghost', [PERM.AI_USE], [], 1],
  ])('%s', (_, roleId, extra, denied, size) => {
    const set = roles.effectivePerms(roleId, extra, denied);
    expect(set.size).toBe(size);
    for (const key of denied) expect(set.has(key)).toBe(false);
  });

  it('the cashier case has exactly the expected keys', () => {
    const set = roles.effectivePerms('cashier', [PERM.FINANCE_VIEW], [PERM.AI_USE]);
    expect(set.has(PERM.FINANCE_VIEW)).toBe(true);
    expect(set.has(PERM.AI_USE)).toBe(false);
    expect(set.has(PERM.AI_QUERY)).toBe(true);
  });

  it('a disabled role still grants its keys', async () => {
    serverRoles = [role('night', '夜班', 30, { perms: [PERM.MACHINE_VIEW], enabled: false } as Partial<Role>)];
    await roles.loadRoles();
    expect([...roles.effectivePerms('night')]).toEqual([PERM.MACHINE_VIEW]);
  });

  const owner1 = { id: 'u1', role: 'owner', store: 's1' };
  it.each([
    ['the same user', owner1, owner1, '不能操作自己'],
    ['owner, cashier of another store', owner1, { id: 'u2', role: 'cashier', store: 's2' }, '只能管理自己门店的账号'],
    ['owner, cashier of the same store', owner1, { id: 'u2', role: 'cashier', store: 's1' }, null],
    ['manager, another manager', { id: 'm1', role: 'manager', store: 's1' }, { id: 'm2', role: 'manager', store: 's1' }, '只能管理级别低于自己的账号'],
    ['manager, owner', { id: 'm1', role: 'manager', store: 's1' }, owner1, '只能管理级别低于自己的账号'],
    ['cashier, user of an unknown role', { id: 'c1', role: 'cashier', store: null }, { id: 'x', role: 'ghost', store: null }, null],
    ['no operator', null, owner1, '缺少操作者身份（请重新登录）'],
  ])('canManageUser: %s', (_, operator, target, reason) => {
    expect(roles.canManageUser(operator, target)).toEqual(reason ? { ok: false, reason } : { ok: true });
  });

  it.each([
    ['owner edits manager', 'owner', 'manager', null],
    ['manager edits manager', 'manager', 'manager', '只能修改级别低于自己的角色'],
    ['manager edits cashier', 'manager', 'cashier', null],
    ['nobody edits owner', 'owner', 'owner', '老板角色不可修改'],
  ])('canEditRole: %s', (_, operatorRole, roleId, reason) => {
    expect(roles.canEditRole({ id: 'op', role: operatorRole }, roleId)).toEqual(
      reason ? { ok: false, reason } : { ok: true },
    );
  });
});

describe('role changes', () => {
  it.each([
    ['accepted', () => ({ ok: true, id: 'r_1' }), { ok: true, id: 'r_1' }],
    ['refused', () => ({ ok: false, error: '名称重复' }), { ok: false, error: '名称重复' }],
    ['refused without text', () => ({ ok: false }), { ok: false, error: '新建失败' }],
    ['thrown', () => json(403, { error: '无权操作' }), { ok: false, error: '无权操作' }],
  ])('addRole %s', async (_, answer, expected) => {
    service.on('POST', '/roles', answer);
    expect(await roles.addRole({ name: '  夜班 ', perms: [PERM.AI_USE], operatorId: 'u1' })).toEqual(expected);
    expect(service.requests.find((r) => r.method === 'POST')?.body).toEqual({
      name: '夜班',
      desc: '',
      perms: [PERM.AI_USE],
      store: null,
      operatorId: 'u1',
    });
  });

  it('refuses without a name or an operator and sends nothing', async () => {
    expect(await roles.addRole({ name: '  ', operatorId: 'u1' })).toEqual({ ok: false, error: '角色名称不能为空' });
    expect(await roles.addRole({ name: '夜班' })).toEqual({ ok: false, error: '缺少操作者身份（请重新登录）' });
    expect(await roles.updateRole('', {}, 'u1')).toEqual({ ok: false, error: '缺少角色 id' });
    expect(await roles.updateRole('cashier', { name: ' ' }, 'u1')).toEqual({ ok: false, error: '角色名称不能为空' });
    expect(await roles.deleteRole('cashier', '')).toEqual({ ok: false, error: '缺少操作者身份（请重新登录）' });
    expect(service.requests.filter((r) => r.method !== 'GET')).toEqual([]);
  });

  it('updateRole shows the change at once and the reload confirms or restores it', async () => {
    serverRoles = [role('cashier', '收银员', 20)];
    await roles.loadRoles();
    let seen = '';
    roles.subscribeRoles(() => {
      seen ||= roles.getRolesState().roles[0].name;
    });
    service.on('PUT', '/roles/cashier', () => ({ ok: false, error: '级别不够' }));
    expect(await roles.updateRole('cashier', { name: '前台' }, 'u1')).toEqual({ ok: false, error: '级别不够' });
    expect(seen).toBe('前台');
    expect(roles.getRolesState().roles[0].name).toBe('收银员');
    expect(service.requests.find((r) => r.method === 'PUT')?.body).toEqual({ name: '前台', operatorId: 'u1' });
  });

  it('updateRole that cannot reach the data service puts the previous list back', async () => {
    serverRoles = [role('cashier', '收银员', 20)];
    await roles.loadRoles();
    service.setDown(true);
    const result = await roles.toggleRole('cashier', false, 'u1');
    expect(result).toEqual({ ok: false, error: 'Failed to fetch' });
    expect(roles.getRolesState().roles[0]).toMatchObject({ name: '收银员', enabled: true });
  });

  it('deleteRole sends the operator in the query and reloads on success', async () => {
    service.on('DELETE', '/roles/a%2Fb', () => ({ ok: true }));
    expect(await roles.deleteRole('a/b', 'u 1')).toEqual({ ok: true, id: 'a/b' });
    expect(service.log()).toContain('DELETE /roles/a%2Fb?operatorId=u%201');
    expect(service.log().at(-1)).toBe('GET /roles');
  });

  it('exports every role for "/sync/roles"', () => {
    const payload = roles.exportRoleState();
    expect(payload.roles).toHaveLength(5);
    expect(payload.roles[1]).toEqual({
      id: 'manager',
      name: '店长',
      desc: '管理本店全部业务，不含用户管理与系统设置',
      perms: BUILTIN_ROLES[1].perms,
      builtin: true,
      enabled: true,
      level: 10,
      store: null,
      creatorId: null,
      createdAt: '',
    });
    expect(payload).toMatchObject({ deleted: [], operatorId: null });
  });
});
