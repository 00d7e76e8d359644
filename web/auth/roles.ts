// The roles store (straight to the data service, no overrides record), the role registry that
// every reader goes through, and the rules built on it: effective permissions, who may manage
// whom, who may edit which role.

import { apiDelete, apiPost, apiPut } from '../api/client';
import {
  isRow,
  compareZh,
  pick,
  toBool,
  toNumber,
  toStringList,
  toText,
  toTextOrNull,
} from '../stores/normalize';
import { createRecordStore, fail, messageOf, type Result } from '../stores/recordStore';

type IdResult = Result<{ id: string }>;
import { runSeed, type SeedAnswer } from '../sync/seed';
import { BUILTIN_ROLES, combinePerms, type Role } from './permissions';

export const NO_OPERATOR = '缺少操作者身份（请重新登录）';
export const UNKNOWN_ROLE_LEVEL = 999;

/** One "/roles" row as the web UI holds it; null for a row without an id. */
export function normalizeRole(row: unknown): Role | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  return {
    id,
    name: toText(row.name),
    desc: toText(pick(row, 'desc', 'description')),
    perms: toStringList(row.perms),
    builtin: toBool(row.builtin, false),
    enabled: toBool(row.enabled, true),
    level: toNumber(row.level, 200),
    store: toTextOrNull(row.store),
    creatorId: toTextOrNull(pick(row, 'creatorId', 'creator_id')),
    createdAt: toText(pick(row, 'createdAt', 'created_at')),
  };
}

/** Level ascending, then name in Chinese collation; an empty list leaves the built-ins. */
export function sortRoles(list: Role[]): Role[] {
  if (list.length === 0) return [...BUILTIN_ROLES];
  return [...list].sort((a, b) => a.level - b.level || compareZh(a.name, b.name));
}

const store = createRecordStore<{ roles: Role }>({
  tag: 'role',
  overridesKey: null,
  kinds: {
    roles: {
      resource: '/roles',
      normalize: normalizeRole,
      initial: BUILTIN_ROLES,
      finalize: sortRoles,
    },
  },
});

export type RolesState = ReturnType<typeof store.getState>;

// ---- registry -------------------------------------------------------------------------------

let registryFor: readonly Role[] | null = null;
let registry = new Map<string, Role>();

/** The current role list: the store's list when non-empty, otherwise the built-in roles. */
export function listRoles(): readonly Role[] {
  const list = store.getState().roles;
  return list.length > 0 ? list : BUILTIN_ROLES;
}

export function getRole(id: string): Role | undefined {
  const list = listRoles();
  if (registryFor !== list) {
    registry = new Map(list.map((r) => [r.id, r]));
    registryFor = list;
  }
  return registry.get(id);
}

export function rolePerms(id: string): string[] {
  return getRole(id)?.perms ?? [];
}

export function roleLevel(id: string): number {
  return getRole(id)?.level ?? UNKNOWN_ROLE_LEVEL;
}

export function roleName(id: string): string {
  return getRole(id)?.name ?? id;
}

/** (role ∪ extra) − denied; the role's `enabled` flag plays no part. */
export function effectivePerms(
  roleId: string,
  extra: Iterable<string> = [],
  denied: Iterable<string> = [],
): Set<string> {
  return combinePerms(rolePerms(roleId), extra, denied);
}

export interface UserRef {
  id: string;
  role: string;
  store?: string | null;
}

export type Verdict = { ok: true } | { ok: false; reason: string };

/** Whether `operator` may change the permission exceptions of `target`. */
export function canManageUser(operator: UserRef | null | undefined, target: UserRef): Verdict {
  if (!operator) return { ok: false, reason: NO_OPERATOR };
  if (operator.id === target.id) return { ok: false, reason: '不能操作自己' };
  if (roleLevel(operator.role) < roleLevel(target.role)) {
    if ((operator.store ?? null) !== (target.store ?? null)) {
      return { ok: false, reason: '只能管理自己门店的账号' };
    }
    return { ok: true };
  }
  return { ok: false, reason: '只能管理级别低于自己的账号' };
}

/** Whether `operator` may change the role `roleId`; the owner role never changes. */
export function canEditRole(operator: UserRef | null | undefined, roleId: string): Verdict {
  if (roleId === 'owner') return { ok: false, reason: '老板角色不可修改' };
  if (!operator) return { ok: false, reason: NO_OPERATOR };
  if (roleLevel(operator.role) < roleLevel(roleId)) return { ok: true };
  return { ok: false, reason: '只能修改级别低于自己的角色' };
}

// ---- store operations -----------------------------------------------------------------------

export const subscribeRoles = store.subscribe;
export const getRolesState = store.getState;
/** The state, after making sure a load has started. */
export const getRolesSnapshot = store.snapshot;
export const isRolesLoaded = store.isLoaded;
export const isRolesOffline = store.isOffline;
export const loadRoles = store.load;
export const ensureRolesLoaded = store.ensureLoaded;
export const reloadRoles = store.reload;

export async function ensureRolesReady(limitMs = 4000): Promise<Role[]> {
  return (await store.ensureReady(limitMs)).roles;
}

function refusedWith(answer: unknown, fallback: string): { ok: false; error: string } {
  return fail(isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : fallback);
}

function ok(answer: unknown): boolean {
  return isRow(answer) && answer.ok === true;
}

export interface NewRole {
  name: string;
  desc?: string;
  perms?: string[];
  store?: string | null;
  operatorId?: string | null;
}

export async function addRole(input: NewRole): Promise<IdResult> {
  const name = (input.name ?? '').trim();
  if (!name) return fail('角色名称不能为空');
  if (!input.operatorId) return fail(NO_OPERATOR);
  try {
    const answer = await apiPost('/roles', {
      name,
      desc: input.desc ?? '',
      perms: input.perms ?? [],
      store: input.store ?? null,
      operatorId: input.operatorId,
    });
    if (!ok(answer)) return refusedWith(answer, '新建失败');
    await reloadRoles();
    return { ok: true, id: toText((answer as { id?: unknown }).id) };
  } catch (error) {
    return fail(messageOf(error));
  }
}

export type RoleChanges = Partial<Pick<Role, 'name' | 'desc' | 'perms' | 'enabled' | 'store'>>;

function rolePath(id: string, operatorId?: string): string {
  const path = `/roles/${encodeURIComponent(id)}`;
  return operatorId === undefined ? path : `${path}?operatorId=${encodeURIComponent(operatorId)}`;
}

export async function updateRole(
  id: string,
  changes: RoleChanges,
  operatorId: string | null | undefined,
): Promise<IdResult> {
  if (!id) return fail('缺少角色 id');
  if (!operatorId) return fail(NO_OPERATOR);
  const fields: RoleChanges = { ...changes };
  if (fields.name !== undefined) {
    fields.name = fields.name.trim();
    if (!fields.name) return fail('角色名称不能为空');
  }
  // Shown at once; the reload that follows confirms it or puts back the data service's version.
  const before = store.getState().roles;
  const optimistic = before.map((r) => (r.id === id ? { ...r, ...fields } : r));
  store.setList('roles', optimistic);
  let outcome: IdResult;
  try {
    const answer = await apiPut(rolePath(id), { ...fields, operatorId });
    outcome = ok(answer) ? { ok: true, id } : refusedWith(answer, '保存失败');
  } catch (error) {
    outcome = fail(messageOf(error));
  }
  const reloaded = await reloadRoles();
  // A reload that could not reach the data service keeps the list as it stands; a change that
  // did not go through must not stay on screen as if it had.
  if (!outcome.ok && !reloaded.ok && store.getState().roles === optimistic) {
    store.setList('roles', before);
  }
  return outcome;
}

export function toggleRole(id: string, enabled: boolean, operatorId: string | null | undefined) {
  return updateRole(id, { enabled }, operatorId);
}

export async function deleteRole(id: string, operatorId: string | null | undefined): Promise<IdResult> {
  if (!id) return fail('缺少角色 id');
  if (!operatorId) return fail(NO_OPERATOR);
  try {
    const answer = await apiDelete(rolePath(id, operatorId));
    if (!ok(answer)) return refusedWith(answer, '删除失败');
    await reloadRoles();
    return { ok: true, id };
  } catch (error) {
    return fail(messageOf(error));
  }
}

export function seedRolesToDatabase(): Promise<SeedAnswer> {
  return runSeed({
    resource: '/seed/roles',
    offlineMessage: '数据服务不可用，无法导入默认角色',
    reload: reloadRoles,
    ensureLoaded: ensureRolesLoaded,
  });
}

/** The "/sync/roles" payload: every role in memory. */
export function exportRoleState() {
  return {
    roles: store.getState().roles.map((r) => ({
      id: r.id,
      name: r.name,
      desc: r.desc,
      perms: r.perms,
      builtin: r.builtin,
      enabled: r.enabled,
      level: r.level,
      store: r.store ?? null,
      creatorId: r.creatorId ?? null,
      createdAt: r.createdAt,
    })),
    deleted: [] as string[],
    operatorId: null,
  };
}

/** For tests: the store behind the operations. */
export const rolesStoreForTests = store;
