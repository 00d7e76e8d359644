// The configuration store: the venue's own vocabularies (stores, income items, expense
// categories and items, posts, departments, shift types, goods categories and units), kept by
// the data service and changed straight there.

import { apiDelete, apiPost, apiPut } from '../api/client';
import {
  compareZh,
  isRow,
  pick,
  toBool,
  toNumber,
  toObject,
  toText,
  toTextOrNull,
  type Row,
} from './normalize';
import { createRecordStore, fail, messageOf, type Result } from './recordStore';

type IdResult = Result<{ id: string }>;
import { runSeed, type SeedAnswer } from '../sync/seed';

export type ConfigType =
  | 'store'
  | 'income_item'
  | 'expense_category'
  | 'expense_item'
  | 'post'
  | 'dept'
  | 'shift'
  | 'goods_category'
  | 'goods_unit';

export interface ConfigTypeMeta {
  type: ConfigType;
  label: string;
  desc: string;
  /** Items hang under an item of another type (expense items under their category). */
  hierarchical?: boolean;
  parentType?: ConfigType;
}

/** The configuration types in display order. */
export const CONFIG_TYPE_META: readonly ConfigTypeMeta[] = [
  { type: 'store', label: '门店', desc: '分店 / 电竞酒店，账号与员工都归属到门店' },
  { type: 'income_item', label: '收入类目', desc: '记账时收入那一边的选项' },
  { type: 'expense_category', label: '支出大类', desc: '支出的一级分类，下面挂子项' },
  {
    type: 'expense_item',
    label: '支出子项',
    desc: '记支出时选的细项，挂在某个大类下',
    hierarchical: true,
    parentType: 'expense_category',
  },
  { type: 'post', label: '员工岗位', desc: '员工档案、入职申请里的岗位选项' },
  { type: 'dept', label: '员工部门', desc: '员工档案、入职申请里的部门选项' },
  { type: 'shift', label: '班次', desc: '排班表用的班次，时间段可自行调整' },
  { type: 'goods_category', label: '商品分类', desc: '为后续的商品档案准备' },
  { type: 'goods_unit', label: '商品单位', desc: '为后续的商品档案准备' },
];

export interface ConfigItem {
  id: string;
  type: string;
  name: string;
  parentId: string | null;
  code: string | null;
  sortOrder: number;
  enabled: boolean;
  builtin: boolean;
  extra: Row;
  createdAt: string;
}

export function normalizeConfigItem(row: unknown): ConfigItem | null {
  if (!isRow(row)) return null;
  const id = toText(row.id);
  if (!id) return null;
  return {
    id,
    type: toText(row.type),
    name: toText(row.name),
    parentId: toTextOrNull(pick(row, 'parentId', 'parent_id')),
    code: toTextOrNull(row.code),
    sortOrder: toNumber(pick(row, 'sortOrder', 'sort_order'), 0),
    enabled: toBool(row.enabled, true),
    builtin: toBool(row.builtin, false),
    extra: toObject(row.extra),
    createdAt: toText(pick(row, 'createdAt', 'created_at')),
  };
}

/** By type (plain text order), then `sortOrder`, then name in Chinese collation. */
export function sortConfigItems(items: ConfigItem[]): ConfigItem[] {
  return [...items].sort(
    (a, b) =>
      (a.type < b.type ? -1 : a.type > b.type ? 1 : 0) ||
      a.sortOrder - b.sortOrder ||
      compareZh(a.name, b.name),
  );
}

/** The store id of a store item: its code when it has one, else its item id. */
export function configStoreId(item: ConfigItem): string {
  return item.code || item.id;
}

const store = createRecordStore<{ items: ConfigItem }>({
  tag: 'config',
  overridesKey: null,
  kinds: { items: { resource: '/app-config', normalize: normalizeConfigItem, finalize: sortConfigItems } },
});

export type ConfigState = ReturnType<typeof store.getState>;

export const loadConfig = store.load;
export const ensureConfigLoaded = store.ensureLoaded;
export const reloadConfig = store.reload;
export const getConfigState = store.getState;
/** The state, after making sure a load has started. */
export const getConfigSnapshot = store.snapshot;
export const isConfigLoaded = store.isLoaded;
export const isConfigOffline = store.isOffline;
export const subscribeConfig = store.subscribe;

export function filterByType(items: readonly ConfigItem[], type: string, enabledOnly: boolean) {
  return items.filter((i) => i.type === type && (!enabledOnly || i.enabled));
}

/** Enabled items of a type (the first reader starts the load). */
export function listByType(type: string): ConfigItem[] {
  return filterByType(store.snapshot().items, type, true);
}

export function listAllByType(type: string): ConfigItem[] {
  return filterByType(store.getState().items, type, false);
}

export function getConfig(id: string): ConfigItem | undefined {
  return store.getState().items.find((i) => i.id === id);
}

function ok(answer: unknown): boolean {
  return isRow(answer) && answer.ok === true;
}

function refusedWith(answer: unknown, fallback: string): { ok: false; error: string } {
  return fail(isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : fallback);
}

function itemPath(id: string): string {
  return `/app-config/${encodeURIComponent(id)}`;
}

export interface NewConfigItem {
  type: string;
  name: string;
  parentId?: string | null;
  code?: string | null;
  sortOrder?: number;
  extra?: Row | null;
}

export async function addConfig(input: NewConfigItem): Promise<IdResult> {
  const name = (input.name ?? '').trim();
  if (!name) return fail('名称不能为空');
  const body: Row = {
    type: input.type,
    name,
    parentId: input.parentId ?? null,
    code: input.code ?? null,
    extra: input.extra ?? null,
  };
  if (input.sortOrder !== undefined && input.sortOrder !== null) body.sortOrder = input.sortOrder;
  try {
    const answer = await apiPost('/app-config', body);
    if (!ok(answer)) return refusedWith(answer, '新增失败');
    await reloadConfig();
    return { ok: true, id: toText((answer as { id?: unknown }).id) };
  } catch (error) {
    return fail(messageOf(error));
  }
}

export type ConfigChanges = Partial<Omit<ConfigItem, 'id' | 'createdAt' | 'builtin'>>;

export async function updateConfig(id: string, changes: ConfigChanges): Promise<IdResult> {
  if (!id) return fail('缺少配置 id');
  const fields: ConfigChanges = { ...changes };
  if (fields.name !== undefined) {
    fields.name = fields.name.trim();
    if (!fields.name) return fail('名称不能为空');
  }
  const before = store.getState().items;
  const optimistic = before.map((i) =>
    i.id === id
      ? { ...i, ...fields, extra: fields.extra ? { ...i.extra, ...fields.extra } : i.extra }
      : i,
  );
  store.setList('items', optimistic);
  let outcome: IdResult;
  try {
    const answer = await apiPut(itemPath(id), fields);
    outcome = ok(answer) ? { ok: true, id } : refusedWith(answer, '保存失败');
  } catch (error) {
    outcome = fail(messageOf(error));
  }
  const reloaded = await reloadConfig();
  // A failed edit must not stay on screen when the reload cannot reach the data service.
  if (!outcome.ok && !reloaded.ok && store.getState().items === optimistic) {
    store.setList('items', before);
  }
  return outcome;
}

async function writeThenReload(
  send: () => Promise<unknown>,
  id: string,
  fallback: string,
): Promise<IdResult> {
  try {
    const answer = await send();
    if (!ok(answer)) return refusedWith(answer, fallback);
    await reloadConfig();
    return { ok: true, id };
  } catch (error) {
    return fail(messageOf(error));
  }
}

export function toggleConfig(id: string, enabled: boolean): Promise<IdResult> {
  if (!id) return Promise.resolve(fail('缺少配置 id'));
  return writeThenReload(() => apiPost(`${itemPath(id)}/toggle`, { enabled }), id, '操作失败');
}

export function deleteConfig(id: string): Promise<IdResult> {
  if (!id) return Promise.resolve(fail('缺少配置 id'));
  return writeThenReload(() => apiDelete(itemPath(id)), id, '删除失败');
}

export function seedConfigToDatabase(): Promise<SeedAnswer> {
  return runSeed({
    resource: '/seed/config',
    offlineMessage: '数据服务不可用，无法导入默认配置',
    reload: reloadConfig,
    ensureLoaded: ensureConfigLoaded,
  });
}

/** For tests: the store behind the operations. */
export const configStoreForTests = store;
