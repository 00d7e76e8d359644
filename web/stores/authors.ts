// Queued changes carry their author. Cashier PCs are shared between shifts, and the data service
// judges each pushed change by the token's user: a change waits in the queue until the user who
// made it is signed in again, rather than being pushed (and refused) under someone else's token.
//
// The overrides record keeps `authors`: record id → id of the signed-in user who last changed the
// queued entry. Entries without an author (older records) belong to whoever is signed in.

import { isRow, type Row } from './normalize';
import type { QueueNames } from './overrides';
import { readStoredJson } from './overridesStorage';

const SIGNED_IN_USER_KEY = 'norvale.auth.user';

/** The id of the signed-in user, or "" when nobody is. */
export function currentAuthor(): string {
  const saved = readStoredJson(SIGNED_IN_USER_KEY);
  return isRow(saved) && typeof saved.id === 'string' ? saved.id : '';
}

export function authorsOf(o: Row): Record<string, string> {
  if (!isRow(o.authors)) o.authors = {};
  return o.authors as Record<string, string>;
}

/** id → a fingerprint of everything queued for it, over the given queues. */
export function queuedFingerprints(o: Row, queues: readonly QueueNames[]): Map<string, string> {
  const out = new Map<string, string>();
  const add = (id: string, part: string) => out.set(id, (out.get(id) ?? '') + part);
  for (const q of queues) {
    const added = o[q.added];
    if (Array.isArray(added)) for (const r of added) if (isRow(r) && typeof r.id === 'string') add(r.id, `a${JSON.stringify(r)}`);
    const updated = q.updated ? o[q.updated] : undefined;
    if (isRow(updated)) for (const [id, patch] of Object.entries(updated)) add(id, `u${JSON.stringify(patch)}`);
    const deleted = o[q.deleted];
    if (Array.isArray(deleted)) for (const id of deleted) if (typeof id === 'string') add(id, 'd');
  }
  return out;
}

/**
 * After a change of the overrides record: every entry that is new or changed now belongs to the
 * signed-in user; authors of ids no longer queued are forgotten.
 */
export function stampAuthors(before: Map<string, string>, o: Row, queues: readonly QueueNames[]): void {
  if (queues.length === 0) return;
  const after = queuedFingerprints(o, queues);
  const authors = authorsOf(o);
  const me = currentAuthor();
  for (const [id, print] of after) {
    if (before.get(id) !== print) {
      if (me) authors[id] = me;
      else delete authors[id];
    }
  }
  for (const id of Object.keys(authors)) if (!after.has(id)) delete authors[id];
  if (Object.keys(authors).length === 0) delete o.authors;
}

/** Whether the signed-in user may push the queued entry of this id. */
export function isMine(o: Row, id: string, me = currentAuthor()): boolean {
  const author = isRow(o.authors) ? o.authors[id] : undefined;
  return typeof author !== 'string' || author === '' || author === me;
}

/** A copy of the overrides record holding only the signed-in user's queued entries. */
export function ownEntries(o: Row, queues: readonly QueueNames[], me = currentAuthor()): Row {
  const copy: Row = { ...o };
  for (const q of queues) {
    const added = o[q.added];
    if (Array.isArray(added)) copy[q.added] = added.filter((r) => !isRow(r) || isMine(o, String(r.id), me));
    const deleted = o[q.deleted];
    if (Array.isArray(deleted)) copy[q.deleted] = deleted.filter((id) => isMine(o, String(id), me));
    const updated = q.updated ? o[q.updated] : undefined;
    if (q.updated && isRow(updated)) {
      copy[q.updated] = Object.fromEntries(Object.entries(updated).filter(([id]) => isMine(o, id, me)));
    }
  }
  return copy;
}

export interface PendingChanges {
  /** Queued entries the signed-in user will push. */
  mine: number;
  /** Queued entries waiting for another user, by that user's id. */
  others: Record<string, number>;
}

export function pendingChanges(o: Row, queues: readonly QueueNames[], me = currentAuthor()): PendingChanges {
  const result: PendingChanges = { mine: 0, others: {} };
  for (const id of queuedFingerprints(o, queues).keys()) {
    const author = isRow(o.authors) ? o.authors[id] : undefined;
    if (typeof author !== 'string' || author === '' || author === me) result.mine += 1;
    else result.others[author] = (result.others[author] ?? 0) + 1;
  }
  return result;
}

/** Forgets the authors of ids that are no longer queued. */
export function pruneAuthors(o: Row, queues: readonly QueueNames[]): void {
  if (!isRow(o.authors)) return;
  stampAuthors(queuedFingerprints(o, queues), o, queues);
}
