// Rules of the role editor: who may edit a role, and when the working copy differs from it.

import type { Role } from '../../auth/permissions';

export const LEVEL_REASON = '只能修改级别低于自己的角色';
export const OWNER_LOCKED_TIP = '老板角色权限锁死，不可修改';
export const LACKING_GRANT_TIP = '你自己没有这项权限，不能授予下级';

export interface RoleDraft {
  name: string;
  desc: string;
  perms: string[];
}

export function draftOf(role: Role): RoleDraft {
  return { name: role.name, desc: role.desc, perms: [...role.perms] };
}

/** Editable: the operator outranks the role, and the role is not the owner's. */
export function roleEditability(operatorLevel: number, role: Role): { editable: boolean; levelReason: string | null } {
  const levelReason = operatorLevel < role.level ? null : LEVEL_REASON;
  return { editable: levelReason === null && role.id !== 'owner', levelReason };
}

const keyList = (perms: readonly string[]) => [...perms].sort().join('|');

export function draftChanged(draft: RoleDraft, role: Role): boolean {
  return keyList(draft.perms) !== keyList(role.perms) || draft.name !== role.name || draft.desc !== role.desc;
}

/** Changes whenever the stored role does: the editor starts its working copy afresh then. */
export function roleSignature(role: Role): string {
  return JSON.stringify([role.id, role.name, role.desc, keyList(role.perms), role.enabled, role.level]);
}

export function toggleKey(perms: readonly string[], key: string): string[] {
  return perms.includes(key) ? perms.filter((k) => k !== key) : [...perms, key];
}
