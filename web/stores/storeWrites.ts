// Write-through operations of a record store: a change shows at once, is sent to the data
// service in the background, and stays queued in the overrides record when it does not arrive.

import { apiDelete, apiPost, apiPut, type Result } from '../api/client';
import type { Row } from './normalize';
import { addedOf, deletedOf, updatedOf, type Patch, type Rec } from './overrides';
import { accepted, fail, messageOf, refusal } from './recordSpec';
import { requestOrder } from './requestOrder';
import type { StoreContext } from './storeContext';
import type { createLoader } from './storeLoad';

export function createWrites<L extends Record<string, Rec>>(ctx: StoreContext<L>, loader: ReturnType<typeof createLoader<L>>) {
  type K = keyof L & string;
  const { kindSpec, queuesOf, messages } = ctx;
  const inflight = new Set<Promise<void>>();
  // The store's writes reach the data service in the order they were made.
  const order = requestOrder();

  function track(work: Promise<void>): void {
    inflight.add(work);
    void work.finally(() => inflight.delete(work));
  }

  function setList<Kk extends K>(k: Kk, list: L[Kk][]): void {
    ctx.publish({ [k]: list } as unknown as Partial<typeof ctx.state>);
    ctx.notify();
  }

  const listOf = <Kk extends K>(k: Kk) => ctx.state[k] as L[Kk][];

  function create<Kk extends K>(k: Kk, record: L[Kk]): Result<{ id: string }> {
    const q = queuesOf(k);
    const list = listOf(k);
    const at = list.findIndex((r) => r.id === record.id);
    setList(k, at < 0 ? [...list, record] : list.map((r, i) => (i === at ? record : r)));
    track(
      (async () => {
        try {
          const answer = await order.run(() => apiPost(kindSpec(k).resource, record));
          if (accepted(answer)) {
            ctx.mutate((o) => {
              const added = addedOf<L[Kk]>(o, q);
              o[q.added] = added.filter((r) => r.id !== record.id);
              return added.length !== (o[q.added] as unknown[]).length;
            });
            await loader.reload();
            return;
          }
          ctx.warn(messages.createFailed, refusal(answer));
        } catch (error) {
          ctx.warn(messages.createError ?? messages.createFailed, messageOf(error));
        }
        ctx.mutate((o: Row) => {
          const added = addedOf<L[Kk]>(o, q);
          if (added.some((r) => r.id === record.id)) return false;
          // Queue the record as it stands now: edits made while it was on its way belong to it.
          const current = listOf(k).find((r) => r.id === record.id);
          if (!current && deletedOf(o, q).includes(record.id)) return false;
          const patches = updatedOf(o, q);
          const patch = patches[record.id];
          added.push({ ...(current ?? record), ...patch, id: record.id } as L[Kk]);
          if (patch) delete patches[record.id];
          return true;
        });
      })(),
    );
    return { ok: true, id: record.id };
  }

  function update<Kk extends K>(k: Kk, id: string, changes: Patch): Result<{ id: string }> {
    const q = queuesOf(k);
    const list = listOf(k);
    const current = list.find((r) => r.id === id);
    if (!current) return fail(messages.notFound);
    const merged = { ...current, ...changes, id } as L[Kk];
    setList(
      k,
      list.map((r) => (r.id === id ? merged : r)),
    );
    ctx.mutate((o) => {
      const added = addedOf<L[Kk]>(o, q);
      const at = added.findIndex((r) => r.id === id);
      if (at >= 0) added[at] = { ...added[at], ...changes, id } as L[Kk];
      else if (q.updated) updatedOf(o, q)[id] = { ...updatedOf(o, q)[id], ...changes };
      else added.push(merged);
      return true;
    });
    track(
      (async () => {
        try {
          const answer = await order.run(() => apiPut(ctx.itemPath(k, id), changes));
          if (accepted(answer)) {
            ctx.mutate((o) => {
              const patches = updatedOf(o, q);
              const patch = patches[id];
              if (patch) {
                // Drop only the fields still holding what was sent; a newer edit stays queued.
                for (const [field, value] of Object.entries(changes)) {
                  if (JSON.stringify(patch[field]) === JSON.stringify(value)) delete patch[field];
                }
                if (Object.keys(patch).length === 0) delete patches[id];
                return true;
              }
              const added = addedOf<L[Kk]>(o, q);
              const at = added.findIndex((r) => r.id === id);
              const now = listOf(k).find((r) => r.id === id);
              if (at < 0 || !now) return false;
              added[at] = now;
              return true;
            });
            await loader.reload();
            return;
          }
          ctx.warn(messages.updateFailed, refusal(answer));
        } catch (error) {
          ctx.warn(messages.updateError ?? messages.updateFailed, messageOf(error));
        }
      })(),
    );
    return { ok: true, id };
  }

  function remove<Kk extends K>(k: Kk, id: string): Result<{ id: string }> {
    const q = queuesOf(k);
    ctx.mutate((o) => {
      const added = addedOf<L[Kk]>(o, q);
      const wasQueued = added.some((r) => r.id === id);
      o[q.added] = added.filter((r) => r.id !== id);
      // A record created here and never seen at the data service cancels out; one the data
      // service holds must be deleted there too.
      const deleted = deletedOf(o, q);
      if ((!wasQueued || loader.heldByServer(k, id)) && !deleted.includes(id)) deleted.push(id);
      if (q.updated) delete updatedOf(o, q)[id];
      return true;
    });
    setList(
      k,
      listOf(k).filter((r) => r.id !== id),
    );
    track(
      (async () => {
        try {
          const answer = await order.run(() => apiDelete(ctx.itemPath(k, id)));
          if (accepted(answer)) {
            ctx.mutate((o) => {
              const deleted = deletedOf(o, q);
              o[q.deleted] = deleted.filter((d) => d !== id);
              return deleted.length !== (o[q.deleted] as string[]).length;
            });
            await loader.reload();
            return;
          }
          ctx.warn(messages.deleteRefused, refusal(answer));
          if (ctx.spec.restoreRefusedDeletions) {
            // The data service keeps the record: it shows again instead of staying hidden here.
            ctx.mutate((o) => {
              const deleted = deletedOf(o, q);
              o[q.deleted] = deleted.filter((d) => d !== id);
              return deleted.length !== (o[q.deleted] as string[]).length;
            });
            await loader.reload();
          }
        } catch (error) {
          ctx.warn(messages.deleteFailed, messageOf(error));
        }
      })(),
    );
    return { ok: true, id };
  }

  /** Resolves once every background write started so far has finished. */
  async function idle(): Promise<void> {
    while (inflight.size > 0) await Promise.allSettled([...inflight]);
  }

  return { setList, create, update, remove, idle };
}
