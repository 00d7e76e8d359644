// The finance ledger: every income and expense of the venue as one finance record, kept
// offline-first. The data service's records with this machine's unconfirmed changes laid over
// them (the overrides record "norvale.finance.overrides") make the finance snapshot that every
// money view reads. Payroll, purchasing, electricity, approvals and receivables book through
// `addRecord` and undo through `removeRecord`.

import { registerSignInReload } from '../auth/session';
import { createRecordStore } from '../stores/recordStore';
import type { Row } from '../stores/normalize';
import { registerEntityQueue } from '../sync/queues';
import { reloadAccounts } from './accounts';
import { applyFinanceOverrides, financeOverridesOf, retireFetched } from './ledgerOverrides';
import { FINANCE_MSG, makeFinanceId, normalizeFinanceRecord, validateFinanceRecord, type FinanceRecord } from './record';
import * as q from './queries';

export { CATEGORY_META } from './categories';
export { filterByRange as filterRecords, groupByAccount, groupByCategory, groupByDate, summarizeByAccount } from './queries';
export type { FinanceRecord } from './record';

export const FINANCE_OVERRIDES_KEY = 'norvale.finance.overrides';

const store = createRecordStore<{ records: FinanceRecord }>({
  tag: 'finance',
  overridesKey: FINANCE_OVERRIDES_KEY,
  needsToken: true,
  dropRefused: true,
  debouncedPush: true,
  kinds: {
    records: {
      resource: '/finance',
      wrapped: 'records',
      normalize: normalizeFinanceRecord,
      keepIdless: true,
      queues: { added: 'added', deleted: 'deleted' },
      merge: (list, o) => applyFinanceOverrides(list, o),
      retire: (o, server) => retireFetched(o, server),
      tidy: (o) => {
        // An id leaves `edited` once its entry has left `added`.
        const added = new Set(financeOverridesOf(o).added.map((r) => r.id));
        if (Array.isArray(o.edited)) o.edited = o.edited.filter((id) => added.has(id as string));
      },
    },
  },
  push: {
    resource: '/sync/finance',
    payload: (o: Row) => {
      const { added, deleted } = financeOverridesOf(o);
      return { records: added, deleted };
    },
  },
});

registerEntityQueue('finance', {
  exportState: () => store.exportState() as Row,
  onAnswer: (answer, body) => store.acceptPushAnswer(answer, body),
});

// ---- the snapshot -------------------------------------------------------------------------------

export interface FinanceSnapshot {
  records: FinanceRecord[];
}

let snapshotOf: { list: FinanceRecord[]; snapshot: FinanceSnapshot } | null = null;

function currentSnapshot(): FinanceSnapshot {
  const list = store.getState().records;
  if (!snapshotOf || snapshotOf.list !== list) snapshotOf = { list, snapshot: { records: list } };
  return snapshotOf.snapshot;
}

/** The finance snapshot (same object until it changes); starts the first fetch when one is due. */
export function getSnapshot(): FinanceSnapshot {
  store.ensureLoaded();
  return currentSnapshot();
}

/** The snapshot without starting a fetch (for tests and derived figures). */
export function peekSnapshot(): FinanceSnapshot {
  return currentSnapshot();
}

export const subscribeFinance = store.subscribe;

/** Whether a fetch has completed since the last invalidation. */
export function isApiLoaded(): boolean {
  return store.isLoaded() && !store.isOffline();
}

/** Whether the last fetch failed and the ledger shows the last known records. */
export function isFinanceOffline(): boolean {
  return store.isOffline();
}

/** Drops the snapshot, marks the ledger not loaded and fetches again (after a sign-in). */
export function invalidateSnapshot(): void {
  store.forget();
  store.notify();
  void store.reload();
}

export const notifyFinanceChanged = invalidateSnapshot;

/** Re-applies the overrides record at once, then fetches again. */
export function refreshSnapshotNow(): void {
  store.refreshLocal();
  void store.reload();
}

/** Resolves once the running fetch (if any) has published. For tests and writers that wait. */
export function reloadFinance() {
  return store.reload();
}

registerSignInReload('finance', invalidateSnapshot);
registerSignInReload('accounts', reloadAccounts);

// ---- reads --------------------------------------------------------------------------------------

/** The snapshot's records minus those deleted on this machine. */
export function listAllRecords(): FinanceRecord[] {
  const deleted = new Set(financeOverridesOf(store.overrides()).deleted);
  const records = getSnapshot().records;
  return deleted.size === 0 ? records : records.filter((r) => !r.id || !deleted.has(r.id));
}

export function filterByRange(from: string, to: string, kind?: FinanceRecord['kind'], records?: readonly FinanceRecord[]): FinanceRecord[] {
  return q.filterByRange(records ?? getSnapshot().records, from, to, kind);
}

export const sum = q.sum;

export function recordsOfItem(item: string, from: string, to: string): FinanceRecord[] {
  return q.recordsOfItem(getSnapshot().records, item, from, to);
}

// ---- booking ------------------------------------------------------------------------------------

export type BookingResult = { ok: true; id: string } | { ok: false; error: string };
export type WriteResult = { ok: true } | { ok: false; error: string };

/** Puts a checked record in the overrides record (replacing a queued one, withdrawing a deletion). */
function queueRecord(record: FinanceRecord): void {
  const id = record.id;
  store.mutateOverrides((o) => {
    const current = financeOverridesOf(o);
    const at = current.added.findIndex((r) => r.id === id);
    if (at >= 0) current.added[at] = record;
    else current.added.push(record);
    o.added = current.added;
    o.deleted = current.deleted.filter((d) => d !== id);
    o.edited = current.edited.includes(id) ? current.edited : [...current.edited, id];
    return true;
  });
  refreshSnapshotNow();
}

/**
 * Books a record. Refusals: "缺少日期", "日期格式不正确", "缺少项目名", "金额必须大于 0". The amount
 * is stored rounded half up to the fen. A given id is kept: a queued entry of that id is replaced
 * and a deletion of it is withdrawn. When this resolves the record is in the overrides record and
 * in the snapshot.
 */
export async function addRecord(input: Partial<FinanceRecord>): Promise<BookingResult> {
  try {
    const id = typeof input.id === 'string' && input.id.trim() ? input.id.trim() : makeFinanceId();
    const checked = validateFinanceRecord({ ...input, id });
    if ('error' in checked) return { ok: false, error: checked.error };
    queueRecord(checked.record);
    return { ok: true, id };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : FINANCE_MSG.writeFailed };
  }
}

/** Changes a record; the merged record is checked like a new one. An income drops its category. */
export async function updateRecord(id: string, patch: Partial<FinanceRecord>): Promise<WriteResult> {
  try {
    if (!id) return { ok: false, error: FINANCE_MSG.noId };
    const existing = listAllRecords().find((r) => r.id === id);
    if (!existing) return { ok: false, error: FINANCE_MSG.notFound };
    const merged: Partial<FinanceRecord> & { id: string } = { ...existing, ...patch, id };
    if (merged.kind === 'income') delete merged.category;
    const checked = validateFinanceRecord(merged);
    if ('error' in checked) return { ok: false, error: checked.error };
    queueRecord(checked.record);
    return { ok: true };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : '保存失败' };
  }
}

/** Deletes a record. An unknown id, or a second call, is harmless. */
export async function removeRecord(id: string): Promise<WriteResult> {
  try {
    if (!id) return { ok: false, error: FINANCE_MSG.noId };
    store.mutateOverrides((o) => {
      const current = financeOverridesOf(o);
      const queued = current.added.filter((r) => r.id !== id);
      if (queued.length === current.added.length && current.deleted.includes(id) && !current.edited.includes(id)) return false;
      o.added = queued;
      o.deleted = current.deleted.includes(id) ? current.deleted : [...current.deleted, id];
      o.edited = current.edited.filter((e) => e !== id);
      return true;
    });
    refreshSnapshotNow();
    return { ok: true };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : '删除失败' };
  }
}

/** This machine's changes not yet held by the data service: the signed-in user's and others'. */
export function pendingFinanceChanges() {
  return store.pendingChanges();
}

/** For tests: the underlying store. */
export const financeStoreForTests = store;
