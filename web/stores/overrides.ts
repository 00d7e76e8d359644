// The overrides record of an offline-first store: per record kind, the records created or
// changed locally (`added`), the field patches of records that came from the data service
// (`updated`) and the ids deleted locally (`deleted`). Field names vary per store (`added`,
// `addedPurchases` …); other fields of the record are kept untouched.

import { isRow, type Row } from './normalize';
import { readStoredJson } from './overridesStorage';

export interface Rec {
  id: string;
}

export type Patch = Record<string, unknown>;

/** The names under which one record kind keeps its queues in the overrides record. */
export interface QueueNames {
  added: string;
  updated?: string;
  deleted: string;
}

/** Merge variant: whose copy wins when a queued record also comes from the data service. */
export type MergeVariant = 'queued-wins' | 'service-wins';

function isRec(value: unknown): value is Rec & Row {
  return isRow(value) && typeof value.id === 'string' && value.id !== '';
}

/** Reads the record defensively: anything missing or malformed is the empty value. */
export function readOverrides(
  key: string,
  queues: readonly QueueNames[],
  migrate?: (raw: Row) => Row,
): Row {
  const raw = readStoredJson(key);
  let o: Row = isRow(raw) ? { ...raw } : {};
  if (migrate) o = migrate(o);
  for (const q of queues) {
    const added = o[q.added];
    o[q.added] = Array.isArray(added) ? added.filter(isRec) : [];
    if (q.updated) {
      const updated = o[q.updated];
      const patches: Record<string, Patch> = {};
      if (isRow(updated)) {
        for (const [id, patch] of Object.entries(updated)) if (isRow(patch)) patches[id] = patch;
      }
      o[q.updated] = patches;
    }
    const deleted = o[q.deleted];
    o[q.deleted] = Array.isArray(deleted)
      ? deleted.filter((id): id is string => typeof id === 'string')
      : [];
  }
  return o;
}

export function addedOf<T extends Rec>(o: Row, q: QueueNames): T[] {
  return o[q.added] as T[];
}

export function updatedOf(o: Row, q: QueueNames): Record<string, Patch> {
  return q.updated ? (o[q.updated] as Record<string, Patch>) : {};
}

export function deletedOf(o: Row, q: QueueNames): string[] {
  return o[q.deleted] as string[];
}

/** True when the record holds any queued entry. */
export function holdsChanges(o: Row): boolean {
  return Object.entries(o).some(
    ([key, v]) => key !== 'authors' && (Array.isArray(v) ? v.length > 0 : isRow(v) ? Object.keys(v).length > 0 : false),
  );
}

function withPatch<T extends Rec>(record: T, patch: Patch | undefined): T {
  return patch ? ({ ...record, ...patch, id: record.id } as T) : record;
}

/**
 * The list that results from laying the queues over `server` (the data service's list, or the
 * built-in base list for the local view).
 */
export function mergeQueued<T extends Rec>(
  server: readonly T[],
  o: Row,
  q: QueueNames,
  variant: MergeVariant = 'queued-wins',
): T[] {
  const deleted = new Set(deletedOf(o, q));
  const updated = updatedOf(o, q);
  const result = server.filter((r) => !deleted.has(r.id));
  const index = new Map(result.map((r, i) => [r.id, i]));
  for (const queued of addedOf<T>(o, q)) {
    if (deleted.has(queued.id)) continue;
    const at = index.get(queued.id);
    if (at === undefined) {
      index.set(queued.id, result.length);
      result.push(withPatch(queued, updated[queued.id]));
    } else if (variant === 'queued-wins') {
      result[at] = withPatch(queued, updated[queued.id]);
    }
  }
  for (const [id, patch] of Object.entries(updated)) {
    const at = index.get(id);
    if (at !== undefined) result[at] = withPatch(result[at], patch);
  }
  return result;
}

/**
 * After a load: keep in `deleted` only the ids the data service still returns, and in `added`
 * only the records it lacks or holds in another form. Answers whether anything was retired.
 */
export function retireConfirmed<T extends Rec>(o: Row, q: QueueNames, server: readonly T[]): boolean {
  const byId = new Map(server.map((r) => [r.id, r]));
  const deleted = deletedOf(o, q);
  const keptDeleted = deleted.filter((id) => byId.has(id));
  const added = addedOf<T>(o, q);
  const keptAdded = added.filter((r) => {
    const copy = byId.get(r.id);
    return copy === undefined || JSON.stringify(copy) !== JSON.stringify(r);
  });
  const changed = keptDeleted.length !== deleted.length || keptAdded.length !== added.length;
  o[q.deleted] = keptDeleted;
  o[q.added] = keptAdded;
  return changed;
}

/** Whether a queued field value is what the data service's copy already holds. */
function holdsValue(copy: Rec, field: string, value: unknown): boolean {
  const held = (copy as unknown as Row)[field];
  if (value === null) return held === undefined || held === null || held === '';
  return JSON.stringify(held) === JSON.stringify(value);
}

/**
 * After a load: drop from each `updated` patch the fields whose values the data service's copy
 * already holds (a patch left empty goes). Answers whether anything was retired.
 */
export function retireHeldFields<T extends Rec>(o: Row, q: QueueNames, server: readonly T[]): boolean {
  if (!q.updated) return false;
  const byId = new Map(server.map((r) => [r.id, r]));
  const patches = updatedOf(o, q);
  let changed = false;
  for (const [id, patch] of Object.entries(patches)) {
    const copy = byId.get(id);
    if (!copy) continue;
    for (const [field, value] of Object.entries(patch)) {
      if (field === 'id' || !holdsValue(copy, field, value)) continue;
      delete patch[field];
      changed = true;
    }
    if (Object.keys(patch).length === 0) delete patches[id];
  }
  return changed;
}
