import { describe, expect, it } from 'vitest';
import { BUILTIN_ROLES, type Role } from '../../auth/permissions';
import type { User } from '../../auth/userModel';
import { ALL_ROLES, matchesGrantUser, matchesUser, roleChoices } from './userList';

const custom = (id: string, level: number, enabled = true): Role => ({
  id,
  name: id,
  desc: '',
  perms: [],
  builtin: false,
  enabled,
  level,
  store: null,
  creatorId: null,
  createdAt: '',
});

const ids = (choices: { id: string }[]) => choices.map((c) => c.id);

describe('role choices of the user dialog', () => {
  const roles = [...BUILTIN_ROLES, custom('night', 30), custom('old', 40, false)];

  it.each([
    ['a manager creating', 10, undefined, ['cashier', 'technician', 'accountant', 'night']],
    ['the owner creating', 0, undefined, ['manager', 'cashier', 'technician', 'accountant', 'night']],
    ['a manager editing a cashier', 10, 'cashier', ['cashier', 'technician', 'accountant', 'night']],
    ['a manager editing a fellow manager', 10, 'manager', ['manager', 'cashier', 'technician', 'accountant', 'night']],
    ['an operator who outranks nobody', 30, undefined, ['owner', 'manager', 'cashier', 'technician', 'accountant', 'night']],
    ['an operator who outranks nobody, editing', 30, 'night', ['night']],
    ['editing a user of a disabled role', 10, 'old', ['old', 'cashier', 'technician', 'accountant', 'night']],
    ['editing a user of an unknown role', 10, 'ghost', ['ghost', 'cashier', 'technician', 'accountant', 'night']],
  ])('%s', (_case, level, current, expected) => {
    expect(ids(roleChoices(roles, level, current))).toEqual(expected);
  });
});

describe('list filters', () => {
  const user = { id: 'u1', username: 'Zhang_San', name: '张三', role: 'cashier', store: 's1', phone: '13800001234' } as User;

  it.each([
    ['', ALL_ROLES, true],
    ['zhang', ALL_ROLES, true],
    ['张', ALL_ROLES, true],
    ['0001', ALL_ROLES, true],
    ['李', ALL_ROLES, false],
    ['', 'manager', false],
    ['张', 'cashier', true],
  ])('users view: "%s" with role %s → %s', (query, role, expected) => {
    expect(matchesUser(user, query, role)).toBe(expected);
  });

  it('grants tab searches the store name instead of the phone', () => {
    const storeName = (id: string) => (id === 's1' ? '诺维电竞' : id);
    expect(matchesGrantUser(user, '诺维', storeName)).toBe(true);
    expect(matchesGrantUser(user, 'SAN', storeName)).toBe(true);
    expect(matchesGrantUser(user, '1234', storeName)).toBe(false);
  });
});
