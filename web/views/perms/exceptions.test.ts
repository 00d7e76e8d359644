import { describe, expect, it } from 'vitest';
import { combinePerms } from '../../auth/permissions';
import { clickKey, type ExceptionCopies, keyState, sameKeySet } from './exceptions';

const role = new Set(['a', 'b']);

describe('permission exceptions', () => {
  it('cycles each key between its role default and the exception, and the effective set follows', () => {
    let copies: ExceptionCopies = { extra: [], denied: [] };
    const effective = () => combinePerms(role, copies.extra, copies.denied);

    copies = clickKey('a', role, copies);
    expect(keyState('a', role, copies)).toBe('denied');
    expect([...effective()]).toEqual(['b']);
    copies = clickKey('a', role, copies);
    expect(keyState('a', role, copies)).toBe('role');
    expect(effective().size).toBe(2);

    copies = clickKey('c', role, copies);
    expect(keyState('c', role, copies)).toBe('extra');
    expect(effective().has('c')).toBe(true);
    copies = clickKey('c', role, copies);
    expect(keyState('c', role, copies)).toBe('none');
    expect(copies).toEqual({ extra: [], denied: [] });
  });

  it('treats a key both extra and denied as denied, and a click only lifts the denial', () => {
    const copies = { extra: ['c'], denied: ['c'] };
    expect(keyState('c', role, copies)).toBe('denied');
    expect(clickKey('c', role, copies)).toEqual({ extra: ['c'], denied: [] });
  });

  it('compares key lists as sets', () => {
    expect(sameKeySet(['a', 'b'], ['b', 'a', 'a'])).toBe(true);
    expect(sameKeySet(['a'], ['a', 'b'])).toBe(false);
  });
});
