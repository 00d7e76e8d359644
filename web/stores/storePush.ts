// Pushing a record store's queued changes through its synchronisation resource, and retiring
// what the data service accepted. Only the signed-in user's changes are sent (authors.ts).

import { apiPost, type Result } from '../api/client';
import { ownEntries, pendingChanges as pendingOf, type PendingChanges } from './authors';
import { isRow, type Row } from './normalize';
import { addedOf, deletedOf, holdsChanges, updatedOf, type Rec } from './overrides';
import { removeStoredJson } from './overridesStorage';
import { fail, messageOf, NO_ANSWER } from './recordSpec';
import type { StoreContext } from './storeContext';
import type { createLoader } from './storeLoad';

const ids = (value: unknown) => new Set(Array.isArray(value) ? value.map(String) : []);

export function createPush<L extends Record<string, Rec>>(ctx: StoreContext<L>, loader: ReturnType<typeof createLoader<L>>) {
  type K = keyof L & string;
  const { spec, kinds, kindSpec, allQueues } = ctx;
  // What each export handed to the synchronisation engine, by the payload object: two pushes
  // may overlap (start-up and debounced), and each answer retires only what its own body sent.
  const exports = new WeakMap<object, Row>();

  function outgoing(): Row {
    return ownEntries(ctx.overrides(), allQueues);
  }

  /** The payload of the store's synchronisation resource: the signed-in user's changes. */
  function exportState(): unknown {
    if (!spec.push) return {};
    const sent = outgoing();
    const payload = spec.push.payload(sent, ctx.state);
    if (isRow(payload)) exports.set(payload, sent);
    return payload;
  }

  /**
   * An accepted answer to a push of `sent`: the entries sent and unchanged since leave the
   * overrides record. Ids the data service lists as `refused` or `blocked` stay queued, unless
   * the store lets refused changes go (`dropRefused`): then they leave too and the data
   * service's version shows. With `restoreRefusedDeletions`, refused deletions leave the
   * deletion list (answered as `restored`), so the record shows again after a load.
   */
  function retireSent(sent: Row, answer: Row): { blocked: string[]; refused: string[]; restored: string[] } {
    const blocked = ids(answer.blocked);
    const refused = ids(answer.refused);
    const drop = spec.dropRefused === true;
    // Refused deletions leave the deletion list too when the store gives refused deletions back.
    const dropDeletion = drop || spec.restoreRefusedDeletions === true;
    const restored: string[] = [];
    ctx.mutate((o) => {
      for (const q of allQueues) {
        const sentAdded = new Map(addedOf<Rec>(sent, q).map((r) => [r.id, JSON.stringify(r)]));
        const sentDeleted = new Set(deletedOf(sent, q));
        o[q.added] = addedOf<Rec>(o, q).filter((r) => {
          const was = sentAdded.get(r.id);
          if (was === undefined || was !== JSON.stringify(r)) return true;
          return refused.has(r.id) && !drop;
        });
        o[q.deleted] = deletedOf(o, q).filter((id) => {
          if (!sentDeleted.has(id)) return true;
          const refusedHere = blocked.has(id) || refused.has(id);
          if (refusedHere && dropDeletion) restored.push(id);
          return refusedHere && !dropDeletion;
        });
        const sentPatches = updatedOf(sent, q);
        const patches = updatedOf(o, q);
        for (const id of Object.keys(patches)) {
          if (refused.has(id) && !drop) continue;
          if (JSON.stringify(patches[id]) === JSON.stringify(sentPatches[id])) delete patches[id];
        }
      }
      for (const k of kinds) kindSpec(k).tidy?.(o);
      return true;
    });
    // The accepted entries are the data service's now: fold them into this page's copy of its lists.
    for (const k of kinds) {
      const q = kindSpec(k).queues;
      if (!q) continue;
      const accepted = addedOf<L[K]>(sent, q).filter((r) => !refused.has(r.id));
      const gone = new Set(deletedOf(sent, q).filter((id) => !blocked.has(id) && !refused.has(id)));
      const patches = Object.entries(updatedOf(sent, q)).filter(([id]) => !refused.has(id));
      if (accepted.length === 0 && gone.size === 0 && patches.length === 0) continue;
      const byId = new Map(accepted.map((r) => [r.id, r]));
      const patchOf = new Map(patches);
      const patched = (r: L[K]) => {
        const patch = patchOf.get(r.id);
        return patch ? ({ ...r, ...patch, id: r.id } as L[K]) : r;
      };
      loader.foldIntoServer(k, (list) => {
        const out = list.filter((r) => !gone.has(r.id)).map((r) => byId.get(r.id) ?? patched(r));
        const present = new Set(out.map((r) => r.id));
        for (const r of accepted) if (!present.has(r.id)) out.push(r);
        return out;
      });
    }
    if (drop && (refused.size > 0 || blocked.size > 0)) {
      console.info(`[${spec.tag}] 数据服务拒收了这些改动，以数据服务的版本为准:`, [...refused, ...blocked]);
    } else if (restored.length > 0) {
      console.info(`[${spec.tag}] 数据服务拒绝删除，记录恢复显示:`, restored);
    }
    return { blocked: [...blocked], refused: [...refused], restored };
  }

  /** Whether the answer to a push calls for a fresh load (the data service's version shows). */
  function wantsReload({ blocked, refused, restored }: ReturnType<typeof retireSent>): boolean {
    return restored.length > 0 || (spec.dropRefused === true && (blocked.length > 0 || refused.length > 0));
  }

  /** The engine's hook: an accepted answer to a payload made by `exportState`. */
  function acceptPushAnswer(answer: Row, body: unknown): void {
    const sent = isRow(body) ? exports.get(body) : undefined;
    if (!sent || answer.ok === false) return;
    exports.delete(body as object);
    const outcome = retireSent(sent, answer);
    loader.refreshLocal();
    if (wantsReload(outcome)) void loader.reload();
  }

  /** Sends the queues itself; on acceptance the sent entries leave the overrides record. */
  async function pushQueue(): Promise<Result<{ blocked: string[] }>> {
    if (!spec.push) return fail('没有同步资源');
    const sent = outgoing();
    try {
      const answer = await apiPost(spec.push.resource, spec.push.payload(sent, ctx.state));
      if (!isRow(answer) || Object.keys(answer).length === 0) return fail(NO_ANSWER);
      if (answer.ok !== true) return fail(typeof answer.error === 'string' ? answer.error : '同步失败');
      const outcome = retireSent(sent, answer);
      loader.refreshLocal();
      if (wantsReload(outcome)) await loader.reload();
      return { ok: true, blocked: outcome.blocked };
    } catch (error) {
      return fail(messageOf(error));
    }
  }

  function hasLocalChanges(): boolean {
    return holdsChanges(ctx.overrides());
  }

  function pendingChanges(): PendingChanges {
    return pendingOf(ctx.overrides(), allQueues);
  }

  /** Drops the queued changes without sending them, then reloads. */
  async function resetAll(): Promise<Result> {
    if (spec.overridesKey) removeStoredJson(spec.overridesKey, spec.tag);
    await loader.reload();
    return { ok: true };
  }

  return { exportState, acceptPushAnswer, pushQueue, hasLocalChanges, pendingChanges, resetAll };
}
