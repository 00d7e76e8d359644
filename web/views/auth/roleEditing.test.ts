import { describe, expect, it } from 'vitest';
import { BUILTIN_ROLES } from '../../auth/permissions';
import { draftChanged, draftOf, LEVEL_REASON, roleEditability, toggleKey } from './roleEditing';

const [owner, manager, cashier] = BUILTIN_ROLES;

describe('role editor rules', () => {
  it.each([
    ['the owner on the owner role', 0, owner, false, LEVEL_REASON],
    ['the owner on the manager role', 0, manager, true, null],
    ['a manager on the manager role', 10, manager, false, LEVEL_REASON],
    ['a manager on the cashier role', 10, cashier, true, null],
  ] as const)('%s', (_case, level, role, editable, levelReason) => {
    expect(roleEditability(level, role)).toEqual({ editable, levelReason });
  });

  it('counts a key ticked and unticked again as no change, but a reordered set of the same keys too', () => {
    const draft = draftOf(cashier);
    const roundTrip = { ...draft, perms: toggleKey(toggleKey(draft.perms, 'finance:view'), 'finance:view') };
    expect(draftChanged(roundTrip, cashier)).toBe(false);
    expect(draftChanged({ ...draft, perms: [...draft.perms].reverse() }, cashier)).toBe(false);
    expect(draftChanged({ ...draft, perms: toggleKey(draft.perms, 'finance:view') }, cashier)).toBe(true);
    expect(draftChanged({ ...draft, name: '收银' }, cashier)).toBe(true);
    expect(draftChanged({ ...draft, desc: '' }, cashier)).toBe(true);
  });
});
