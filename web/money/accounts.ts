// Money accounts (bank, cash, WeChat …) with their opening balances. They live on the data service
// only: writes go straight there and reload the list; there is no offline queue.

import { ApiError, apiDelete, apiGet, apiPost, apiPut, apiPath } from '../api/client';
import { compareZh, isRow, pick, toBool, toNumber, toText } from '../stores/normalize';
import { DEFAULT_ACCOUNT_ID, makeAccountId } from './record';

export { makeAccountId } from './record';
export { summarizeByAccount } from './queries';

export const ACCOUNT_KINDS = ['银行账户', '对公账户', '微信', '支付宝', '现金', '备用金', '其他'] as const;

export interface FinanceAccount {
  id: string;
  name: string;
  kind: string;
  opening: number;
  enabled: boolean;
  sortOrder: number;
}

/** The account of a record that names none, and the only choice when no account is known. */
export const DEFAULT_ACCOUNT: FinanceAccount = {
  id: DEFAULT_ACCOUNT_ID,
  name: '公司账户',
  kind: '对公账户',
  opening: 0,
  enabled: true,
  sortOrder: 0,
};

export type AccountResult = { ok: true; id?: string } | { ok: false; error: string };

export function normalizeAccount(row: unknown): FinanceAccount | null {
  if (!isRow(row)) return null;
  const id = toText(pick(row, 'id'));
  if (!id) return null;
  const enabled = pick(row, 'enabled');
  return {
    id,
    name: toText(pick(row, 'name')) || '未命名账户',
    kind: toText(pick(row, 'kind')) || '其他',
    opening: toNumber(pick(row, 'opening'), 0),
    enabled: enabled === null || enabled === undefined ? true : toBool(enabled, true),
    sortOrder: toNumber(pick(row, 'sortOrder', 'sort_order'), 0),
  };
}

export function sortAccounts(list: FinanceAccount[]): FinanceAccount[] {
  return [...list].sort((a, b) => a.sortOrder - b.sortOrder || compareZh(a.name, b.name));
}

// ---- the list -----------------------------------------------------------------------------------

export interface AccountsSnapshot {
  accounts: FinanceAccount[];
  loaded: boolean;
}

let snapshot: AccountsSnapshot = { accounts: [], loaded: false };
let started = false;
let fetchNo = 0;
const listeners = new Set<() => void>();

function publish(next: AccountsSnapshot): void {
  snapshot = next;
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      console.error('[accounts] 订阅者出错:', error);
    }
  }
}

/** The sorted list read from the data service; throws "读取账户失败：HTTP {status}" on a bad answer. */
export async function fetchAccounts(): Promise<FinanceAccount[]> {
  let answer: unknown;
  try {
    answer = await apiGet('/accounts');
  } catch (error) {
    if (error instanceof ApiError && error.status > 0) throw new Error(`读取账户失败：HTTP ${error.status}`);
    throw error;
  }
  const rows = Array.isArray(answer) ? answer : isRow(answer) && Array.isArray(answer.accounts) ? answer.accounts : null;
  if (!rows) throw new Error('读取账户失败：HTTP 200');
  return sortAccounts(rows.map(normalizeAccount).filter((a): a is FinanceAccount => a !== null));
}

/** Fetches and publishes the list; a failure keeps the current list. Both mark it loaded. */
export async function reloadAccounts(): Promise<void> {
  started = true;
  const mine = ++fetchNo;
  try {
    const accounts = await fetchAccounts();
    if (mine === fetchNo) publish({ accounts, loaded: true });
  } catch (error) {
    if (mine !== fetchNo) return;
    console.warn('[accounts] 读取账户失败:', error instanceof Error ? error.message : error);
    publish({ ...snapshot, loaded: true });
  }
}

export function getAccountsSnapshot(): AccountsSnapshot {
  if (!started) void reloadAccounts();
  return snapshot;
}

export function subscribeAccounts(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The account's name, or the id itself when no account has it. */
export function accountNameOf(accounts: readonly FinanceAccount[], id: string): string {
  return accounts.find((a) => a.id === id)?.name ?? (id === DEFAULT_ACCOUNT_ID ? DEFAULT_ACCOUNT.name : id);
}

// ---- writes -------------------------------------------------------------------------------------

function answerError(answer: unknown, fallback: string): string {
  return isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : fallback;
}

async function write(send: () => Promise<unknown>, fallback: string, id?: string): Promise<AccountResult> {
  try {
    const answer = await send();
    if (!isRow(answer) || answer.ok !== true) return { ok: false, error: answerError(answer, fallback) };
    await reloadAccounts();
    return id === undefined ? { ok: true } : { ok: true, id };
  } catch (error) {
    return { ok: false, error: error instanceof Error && error.message ? error.message : fallback };
  }
}

const finite = (v: unknown) => typeof v === 'number' && Number.isFinite(v);

export async function addAccount(input: { name: string; kind: string; opening: number; enabled?: boolean; sortOrder?: number }): Promise<AccountResult> {
  const name = (input.name ?? '').trim();
  if (!name) return { ok: false, error: '请填写账户名称' };
  if (!finite(input.opening)) return { ok: false, error: '期初余额格式不正确' };
  const id = makeAccountId();
  const body = { id, name, kind: input.kind, opening: input.opening, enabled: input.enabled !== false, sortOrder: input.sortOrder ?? 0 };
  return write(() => apiPost('/accounts', body), '新增失败', id);
}

export async function updateAccount(
  id: string,
  changes: Partial<Pick<FinanceAccount, 'name' | 'kind' | 'opening' | 'sortOrder'>>,
): Promise<AccountResult> {
  if (!id) return { ok: false, error: '缺少账户 id' };
  const body: Record<string, unknown> = {};
  if (changes.name !== undefined) {
    const name = changes.name.trim();
    if (!name) return { ok: false, error: '账户名称不能为空' };
    body.name = name;
  }
  if (changes.kind !== undefined) body.kind = changes.kind;
  if (changes.opening !== undefined) {
    if (!finite(changes.opening)) return { ok: false, error: '期初余额格式不正确' };
    body.opening = changes.opening;
  }
  if (changes.sortOrder !== undefined) body.sortOrder = changes.sortOrder;
  return write(() => apiPut(apiPath`/accounts/${id}`, body), '保存失败');
}

export async function toggleAccount(id: string, enabled: boolean): Promise<AccountResult> {
  if (!id) return { ok: false, error: '缺少账户 id' };
  return write(() => apiPost(apiPath`/accounts/${id}/toggle`, { enabled }), '操作失败');
}

export async function deleteAccount(id: string): Promise<AccountResult> {
  if (!id) return { ok: false, error: '缺少账户 id' };
  return write(() => apiDelete(apiPath`/accounts/${id}`), '删除失败');
}

/** For tests: back to the state before the first fetch. */
export function resetAccountsForTests(): void {
  snapshot = { accounts: [], loaded: false };
  started = false;
  fetchNo += 1;
}
