// The user account record: how "/users" rows are read, the form in which the web UI sends a
// user, the password digest, the account rules, and the venue's stores that accounts belong to.

import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { configStoreId, filterByType, getConfigSnapshot } from '../stores/config';
import { isRow, pick, toBool, toDate10, toStringList, toText, type Row } from '../stores/normalize';

export interface User {
  id: string;
  username: string;
  name: string;
  /** Role id (owner, manager, cashier … or a custom role). */
  role: string;
  /** Store id. */
  store: string;
  phone?: string;
  enabled: boolean;
  passwordHash: string;
  passwordHint?: string;
  createdAt: string;
  lastLogin?: string;
  extraPerms: string[];
  deniedPerms: string[];
}

/** What a user looks like on the wire ("/users" writes and the "/sync/users" payload). */
export interface WireUser {
  id: string;
  username: string;
  name: string;
  role: string;
  store: string;
  phone: string | null;
  enabled: boolean;
  passwordHash: string;
  passwordHint: string | null;
  createdAt: string;
  extraPerms: string[];
  deniedPerms: string[];
}

/** The users known without the data service: none; the local view is what was queued here. */
export const BUILTIN_USERS: readonly User[] = [];

const USERNAME_RULE = /^[A-Za-z0-9_]{3,20}$/;

export const MSG = {
  usernameEmpty: '账号不能为空',
  usernameRule: '账号需 3-20 位字母、数字或下划线',
  nameEmpty: '姓名不能为空',
  passwordShort: '密码至少 6 位',
  usernameTaken: '该账号已存在',
  usernameInUse: '该账号已被占用',
  noUser: '用户不存在',
  noOperator: '缺少操作者身份（请重新登录）',
  createFailed: '创建失败',
  saveFailed: '保存失败',
  deleteRefused: '删除被拒绝',
} as const;

export function isValidUsername(username: string): boolean {
  return USERNAME_RULE.test(username);
}

export function isShortPassword(password: string): boolean {
  return password.length < 6;
}

/** SHA-256 of the password's UTF-8 bytes as 64 lowercase hex digits (works outside secure contexts too). */
export function hashPassword(password: string): string {
  return bytesToHex(sha256(utf8ToBytes(password)));
}

function optionalText(value: unknown): string | undefined {
  return value === undefined || value === null ? undefined : String(value);
}

function firstNonEmpty(row: Row, ...names: string[]): string {
  for (const name of names) {
    const value = row[name];
    if (value !== undefined && value !== null && value !== '') return String(value);
  }
  return '';
}

/** One "/users" row as the web UI holds it (both camelCase and snake_case names are read). */
export function normalizeUser(row: unknown): User | null {
  if (!isRow(row)) return null;
  const username = toText(row.username);
  const user: User = {
    id: toText(row.id),
    username,
    name: toText(row.name) || username,
    role: toText(row.role) || 'cashier',
    store: toText(row.store) || 's1',
    enabled: toBool(row.enabled, true),
    passwordHash: firstNonEmpty(row, 'passwordHash', 'password_hash'),
    createdAt: toDate10(pick(row, 'createdAt', 'created_at')),
    extraPerms: toStringList(pick(row, 'extraPerms', 'extra_perms')),
    deniedPerms: toStringList(pick(row, 'deniedPerms', 'denied_perms')),
  };
  const phone = optionalText(row.phone);
  if (phone !== undefined) user.phone = phone;
  const hint = optionalText(pick(row, 'passwordHint', 'password_hint'));
  if (hint !== undefined) user.passwordHint = hint;
  const lastLogin = optionalText(pick(row, 'lastLogin', 'last_login'));
  if (lastLogin !== undefined) user.lastLogin = lastLogin;
  return user;
}

export function toWire(user: User): WireUser {
  return {
    id: user.id,
    username: user.username,
    name: user.name,
    role: user.role,
    store: user.store,
    phone: user.phone ?? null,
    enabled: user.enabled,
    passwordHash: user.passwordHash,
    passwordHint: user.passwordHint ?? null,
    createdAt: user.createdAt,
    extraPerms: user.extraPerms ?? [],
    deniedPerms: user.deniedPerms ?? [],
  };
}

/** Today's UTC date as YYYY-MM-DD (the creation date of accounts). */
export function utcDateText(now = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** The local date and time for the "zh-CN" locale (the time of a sign-in). */
export function localTimeText(now = new Date()): string {
  return now.toLocaleString('zh-CN');
}

/** Trimmed, case-insensitive comparison of usernames. */
export function sameUsername(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

// ---- stores of the venue ----------------------------------------------------------------------

export interface StoreRef {
  id: string;
  name: string;
}

export const DEFAULT_STORES: readonly StoreRef[] = [
  { id: 's1', name: '诺维电竞' },
  { id: 's2', name: '澜岳电竞酒店' },
];

/** The enabled store items of the configuration, or the default list when there are none. */
export function listStores(): StoreRef[] {
  const items = filterByType(getConfigSnapshot().items, 'store', true);
  if (items.length === 0) return [...DEFAULT_STORES];
  return items.map((item) => ({ id: configStoreId(item), name: item.name }));
}

/** The name of a store id, or the id itself when it is not in the list. */
export function storeName(id: string): string {
  return listStores().find((s) => s.id === id)?.name ?? id;
}
