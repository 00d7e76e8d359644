// Pure helpers of the users view: the list filter and the role choices of the user dialog.

import type { Role } from '../../auth/permissions';
import type { User } from '../../auth/userModel';

export const ALL_ROLES = 'all';

/** Search of the users view: username or name containing the text (any case), or the phone containing it. */
export function matchesUser(user: User, query: string, roleFilter: string): boolean {
  if (roleFilter !== ALL_ROLES && user.role !== roleFilter) return false;
  const text = query.trim().toLowerCase();
  if (!text) return true;
  return (
    user.username.toLowerCase().includes(text) ||
    user.name.toLowerCase().includes(text) ||
    (user.phone ?? '').includes(query.trim())
  );
}

/** Search of the grants tab: username, name or store name. */
export function matchesGrantUser(user: User, query: string, storeName: (id: string) => string): boolean {
  const text = query.trim().toLowerCase();
  if (!text) return true;
  return [user.username, user.name, storeName(user.store)].some((value) => value.toLowerCase().includes(text));
}

export interface RoleChoice {
  id: string;
  name: string;
}

/**
 * The roles an operator of `operatorLevel` may give: the enabled roles below that level. When
 * editing a user whose role is not among them, that role comes first (even with nothing after
 * it); an operator who outranks no enabled role is offered every enabled role.
 */
export function roleChoices(roles: readonly Role[], operatorLevel: number, currentRole?: string): RoleChoice[] {
  const enabled = roles.filter((r) => r.enabled);
  const below = enabled.filter((r) => r.level > operatorLevel);
  const pick = (r: Role): RoleChoice => ({ id: r.id, name: r.name || r.id });
  if (currentRole !== undefined && !below.some((r) => r.id === currentRole)) {
    const current = roles.find((r) => r.id === currentRole);
    return [current ? pick(current) : { id: currentRole, name: currentRole }, ...below.map(pick)];
  }
  return (below.length > 0 ? below : enabled).map(pick);
}

/** How many users hold each role id. */
export function countByRole(users: readonly User[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const user of users) counts.set(user.role, (counts.get(user.role) ?? 0) + 1);
  return counts;
}
