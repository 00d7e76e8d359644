// The configuration of a record store (what a domain store declares) and the texts and
// result helpers shared by the store operations.

import { isRow, type Row } from './normalize';
import type { MergeVariant, QueueNames, Rec } from './overrides';

export type { Patch, Rec } from './overrides';

export type { Result } from '../api/client';

export const LOADING = '加载中';
export const SUPERSEDED = '已被更新的加载取代';
export const OFFLINE_LOCAL = '数据服务不可用，已切到本地模式';
export const OFFLINE = '数据服务不可用';
export const NO_ANSWER = '无响应';

export function fail(error: string): { ok: false; error: string } {
  return { ok: false, error };
}

export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

/** One kind of record held by a store. */
export interface KindSpec<T extends Rec> {
  /** List resource, such as "/employees". */
  resource: string;
  /** Field of an object answer that holds the list ("/finance" answers `records`). */
  wrapped?: string;
  /** Turns one answer row into a record; null drops the row. Rows without an id are dropped. */
  normalize: (row: unknown) => T | null;
  /** Where this kind queues its changes (absent for stores without an overrides record). */
  queues?: QueueNames;
  /** Built-in list standing in for the data service's list in the local view. */
  base?: readonly T[];
  /** The list before the first load (default empty). */
  initial?: readonly T[];
  /** Resource of one record; default the list resource, "/" and the percent-encoded id. */
  itemPath?: (id: string) => string;
  /** Order or fallback applied to every list this kind publishes. */
  finalize?: (list: T[]) => T[];
  /**
   * For overrides shapes other than added/updated/deleted (a map of pending records, cleared
   * cells …): lays the overrides record over a list (the data service's, or the base list for
   * the local view). Used instead of the queue merge.
   */
  merge?: (list: readonly T[], overrides: Row) => T[];
  /** With `merge`: drops what the data service now holds; answers whether anything changed. */
  retire?: (overrides: Row, server: readonly T[]) => boolean;
  /** Keeps rows that come without an id (id ""): shown and counted, never editable. */
  keepIdless?: boolean;
  /** Brings the kind's own fields of the overrides record in line after entries were retired. */
  tidy?: (overrides: Row) => void;
}

export type KindSpecs<L> = { [K in keyof L]: L[K] extends Rec ? KindSpec<L[K]> : never };
export type Lists<L> = { [K in keyof L]: L[K][] };
/** The published state: the lists, the two flags and the values of the side resources. */
export type StoreState<L> = Lists<L> & { loaded: boolean; offline: boolean; sides: Record<string, unknown> };

/**
 * A resource whose answer is not a plain list of records (the electricity balances, a summary):
 * fetched with the kinds on every load; `read` turns the answer into the value published as
 * `state.sides[name]`, given the value it replaces (to keep it when the answer is unusable).
 */
export interface SideSpec {
  resource: string;
  read: (answer: unknown, previous: unknown) => unknown;
}

export interface StoreSpec<L extends Record<string, Rec>> {
  /** Domain word used in console messages, written in brackets: "[employee]". */
  tag: string;
  /** Local-storage key of the overrides record; null for stores that keep none. */
  overridesKey: string | null;
  kinds: KindSpecs<L>;
  merge?: MergeVariant;
  /** Converts an older shape of the overrides record when reading it. */
  migrate?: (raw: Row) => Row;
  /** The store's synchronisation resource and its payload. */
  push?: { resource: string; payload: (overrides: Row, state: StoreState<L>) => unknown };
  /** Whether every write of the overrides record asks the engine for a debounced push. */
  debouncedPush?: boolean;
  /** Loads only with a sign-in token. */
  needsToken?: boolean;
  /**
   * Whether a load asks the health check first (default true). Without it the lists are asked
   * for at once and a request that fails is what marks the store offline.
   */
  healthCheck?: boolean;
  /** Texts of a failed load, instead of the mechanism's own. */
  loadTexts?: LoadTexts;
  /** Side resources fetched with the kinds; their values are `state.sides[name]`. */
  sides?: Record<string, SideSpec>;
  /**
   * Whether changes the data service lists as refused or blocked in a push answer leave the
   * queue (its version then shows) instead of waiting for another attempt.
   */
  dropRefused?: boolean;
  /**
   * Whether a deletion the data service refuses (`ok` false on DELETE, or the id in `blocked` of
   * a push answer) gives the record back: the id leaves the deletion list and the store reloads,
   * so the record shows again. A deletion that got no answer stays queued either way.
   */
  restoreRefusedDeletions?: boolean;
  /**
   * Whether a load also retires the queued field changes (`updated`) whose values the data
   * service already holds (a cleared field, null, is held when the data service has no value).
   */
  retireHeldFields?: boolean;
  /** Console texts of failed background writes (after the tag). */
  messages?: Partial<Messages>;
}

export interface LoadTexts {
  /** A load overtaken by a newer one (default "已被更新的加载取代"). */
  superseded?: string;
  /** A load whose requests failed, given the error's message (default the message itself). */
  failed?: (message: string) => string;
}

export interface Messages {
  notFound: string;
  /** A create the data service refused. */
  createFailed: string;
  /** A create that got no answer (the default is `createFailed`). */
  createError?: string;
  /** An update the data service refused. */
  updateFailed: string;
  /** An update that got no answer (the default is `updateFailed`). */
  updateError?: string;
  deleteRefused: string;
  deleteFailed: string;
}

export const DEFAULT_MESSAGES: Messages = {
  notFound: '记录不存在',
  createFailed: '新建未写入数据服务，已加入待同步队列:',
  updateFailed: '修改未写入数据服务，保留在本地待同步:',
  deleteRefused: '删除被数据服务拒绝，记录保持隐藏:',
  deleteFailed: '删除未送达数据服务，删除清单保留到下次同步:',
};

export function accepted(answer: unknown): answer is Row {
  return isRow(answer) && answer.ok === true;
}

export function refusal(answer: unknown): unknown {
  return isRow(answer) ? (answer.error ?? answer) : answer;
}
