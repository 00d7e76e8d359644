import { describe, expect, it } from 'vitest';
import { ALL_PERMS, BUILTIN_ROLES, PERM, PERM_GROUPS, PERM_LABELS } from './permissions';

describe('permission vocabulary', () => {
  it('has 40 keys, each labelled and in exactly one group', () => {
    expect(ALL_PERMS).toHaveLength(40);
    const grouped = PERM_GROUPS.flatMap((g) => g.perms);
    expect([...grouped].sort()).toEqual([...ALL_PERMS].sort());
    for (const key of ALL_PERMS) expect(PERM_LABELS[key]).toBeTruthy();
    expect(PERM_GROUPS.every((g) => g.title && g.desc)).toBe(true);
  });

  it.each([
    ['owner', 0, 40],
    ['manager', 10, 30],
    ['cashier', 20, 13],
    ['technician', 20, 7],
    ['accountant', 20, 15],
  ])('built-in role %s has level %i and %i keys', (id, level, size) => {
    const role = BUILTIN_ROLES.find((r) => r.id === id)!;
    expect(role).toMatchObject({ level, builtin: true, enabled: true });
    expect(new Set(role.perms).size).toBe(size);
  });

  it('the manager lacks exactly the owner-only keys', () => {
    const manager = new Set(BUILTIN_ROLES[1].perms);
    const missing = ALL_PERMS.filter((p) => !manager.has(p));
    expect(missing.sort()).toEqual(
      [
        PERM.FINANCE_AUDIT,
        PERM.CASHIER_REFUND,
        PERM.STAFF_PAYROLL,
        PERM.SHAREHOLDER_VIEW,
        PERM.SHAREHOLDER_EDIT,
        PERM.SHAREHOLDER_DISTRIBUTE,
        PERM.USER_MANAGE,
        PERM.SYSTEM_SETTING,
        PERM.SYSTEM_CONFIG,
        PERM.SYSTEM_AUTH,
      ].sort(),
    );
  });
});
