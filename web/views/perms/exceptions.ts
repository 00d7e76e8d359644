// The permission-exceptions editor's rules: the state of each key and what a click does to it.

export type KeyState = 'role' | 'denied' | 'extra' | 'none';

export interface ExceptionCopies {
  extra: string[];
  denied: string[];
}

export function keyState(key: string, rolePerms: ReadonlySet<string>, copies: ExceptionCopies): KeyState {
  if (copies.denied.includes(key)) return 'denied';
  if (copies.extra.includes(key)) return 'extra';
  return rolePerms.has(key) ? 'role' : 'none';
}

/** role → denied, denied → back, extra → back, none → extra. */
export function clickKey(key: string, rolePerms: ReadonlySet<string>, copies: ExceptionCopies): ExceptionCopies {
  const without = (list: string[]) => list.filter((k) => k !== key);
  switch (keyState(key, rolePerms, copies)) {
    case 'role':
      return { ...copies, denied: [...copies.denied, key] };
    case 'denied':
      return { ...copies, denied: without(copies.denied) };
    case 'extra':
      return { ...copies, extra: without(copies.extra) };
    default:
      return { ...copies, extra: [...copies.extra, key] };
  }
}

export const KEY_TIPS: Readonly<Record<KeyState, string>> = {
  role: '角色自带 —— 点一下单独取消',
  denied: '已单独取消 —— 再点恢复角色默认',
  extra: '已额外授予 —— 再点恢复默认',
  none: '角色未授予 —— 点一下额外授予',
};

export const LACKING_TIP = '你自己没有这项权限，不能调整它';

/** Same keys, in any order and ignoring repeats. */
export function sameKeySet(a: readonly string[], b: readonly string[]): boolean {
  const x = [...new Set(a)].sort();
  const y = [...new Set(b)].sort();
  return x.length === y.length && x.every((k, i) => k === y[i]);
}
