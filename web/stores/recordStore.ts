// The record-store mechanism shared by every store of the web UI, written once and configured
// per domain: the record kinds with their list resources and normalisation, the overrides
// record and its queue names (or none, for stores that write straight to the data service),
// the merge variant, the push resource and whether writes ask for a debounced push.
//
// State is replaced as a whole on every change so that views can tell a change by identity;
// views bind through `useStoreState` (bindings.ts). Operations answer result records and do
// not throw.

import { apiDelete, apiGet, apiPost, apiPut, checkApi, type Result } from '../api/client';
import { schedulePush } from '../sync/status';
import { isRow, rowsOf, type Row } from './normalize';
import {
  addedOf,
  deletedOf,
  holdsChanges,
  mergeQueued,
  readOverrides,
  retireConfirmed,
  updatedOf,
  type Patch,
  type QueueNames,
  type Rec,
} from './overrides';
import { removeStoredJson, writeStoredJson } from './overridesStorage';
import {
  accepted,
  DEFAULT_MESSAGES,
  fail,
  LOADING,
  messageOf,
  NO_ANSWER,
  OFFLINE,
  OFFLINE_LOCAL,
  refusal,
  SUPERSEDED,
  type KindSpec,
  type Lists,
  type StoreSpec,
  type StoreState,
} from './recordSpec';

export * from './recordSpec';

export function createRecordStore<L extends Record<string, Rec>>(spec: StoreSpec<L>) {
  type K = keyof L & string;
  const kinds = Object.keys(spec.kinds) as K[];
  const kindSpec = <Kk extends K>(k: Kk) => spec.kinds[k] as KindSpec<L[Kk]>;
  const queuesOf = (k: K): QueueNames => {
    const q = kindSpec(k).queues;
    if (!q) throw new Error(`[${spec.tag}] ${k} 没有本地队列`);
    return q;
  };
  const allQueues = kinds.flatMap((k) => (kindSpec(k).queues ? [kindSpec(k).queues!] : []));
  const messages = { ...DEFAULT_MESSAGES, ...spec.messages };
  const itemPath = (k: K, id: string) =>
    kindSpec(k).itemPath?.(id) ?? `${kindSpec(k).resource}/${encodeURIComponent(id)}`;
  const finalize = <Kk extends K>(k: Kk, list: L[Kk][]) => kindSpec(k).finalize?.(list) ?? list;

  const empty = Object.fromEntries(
    kinds.map((k) => [k, [...(kindSpec(k).initial ?? [])]]),
  ) as unknown as Lists<L>;
  let state: StoreState<L> = { ...empty, loaded: false, offline: false };
  let version = 0;
  const listeners = new Set<() => void>();
  let running = false;
  let loadNo = 0;
  // Ids each kind held at the data service at the last successful load.
  let serverIds = new Map<K, Set<string>>();
  const inflight = new Set<Promise<void>>();

  function publish(patch: Partial<StoreState<L>>): void {
    state = { ...state, ...patch };
  }

  function notify(): void {
    version += 1;
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch (error) {
        console.error(`[${spec.tag}] 订阅者出错:`, error);
      }
    }
  }

  function warn(text: string, detail: unknown): void {
    console.warn(`[${spec.tag}] ${text}`, detail);
  }

  function overrides(): Row {
    if (!spec.overridesKey) return {};
    return readOverrides(spec.overridesKey, allQueues, spec.migrate);
  }

  /** Read-modify-write of the overrides record on a fresh read; writes only on a change. */
  function mutate(change: (o: Row) => boolean): void {
    if (!spec.overridesKey) return;
    const o = overrides();
    if (!change(o)) return;
    writeStoredJson(spec.overridesKey, o, spec.tag);
    if (spec.debouncedPush) schedulePush();
  }

  function localView(): Lists<L> {
    const o = overrides();
    const lists = {} as Lists<L>;
    for (const k of kinds) {
      const base = [...(kindSpec(k).base ?? [])];
      const { queues: q, merge } = kindSpec(k);
      lists[k] = finalize(k, merge ? merge(base, o) : q ? mergeQueued(base, o, q) : base);
    }
    return lists;
  }

  function goOffline(): void {
    if (spec.overridesKey) publish({ ...localView(), loaded: true, offline: true });
    else publish({ loaded: true, offline: true } as Partial<StoreState<L>>);
  }

  function normalizeAll<Kk extends K>(k: Kk, answer: unknown): L[Kk][] {
    const out: L[Kk][] = [];
    for (const row of rowsOf(answer, kindSpec(k).wrapped)) {
      const record = kindSpec(k).normalize(row);
      if (record && typeof record.id === 'string' && record.id !== '') out.push(record);
    }
    return out;
  }

  async function load(force = false): Promise<Result> {
    if (running && !force) return fail(LOADING);
    running = true;
    const mine = ++loadNo;
    const overtaken = () => mine !== loadNo;
    try {
      const online = await checkApi(force);
      if (overtaken()) return fail(SUPERSEDED);
      if (!online) {
        goOffline();
        notify();
        return fail(spec.overridesKey ? OFFLINE_LOCAL : OFFLINE);
      }
      const answers = await Promise.all(kinds.map((k) => apiGet(kindSpec(k).resource)));
      if (overtaken()) return fail(SUPERSEDED);
      const lists = {} as Lists<L>;
      const o = overrides();
      let retired = false;
      const ids = new Map<K, Set<string>>();
      kinds.forEach((k, i) => {
        const server = normalizeAll(k, answers[i]);
        ids.set(k, new Set(server.map((r) => r.id)));
        const { queues: q, merge, retire } = kindSpec(k);
        if (spec.overridesKey && merge) {
          lists[k] = finalize(k, merge(server, o));
          retired = (retire?.(o, server) ?? false) || retired;
        } else if (spec.overridesKey && q) {
          lists[k] = finalize(k, mergeQueued(server, o, q, spec.merge));
          retired = retireConfirmed(o, q, server) || retired;
        } else {
          lists[k] = finalize(k, server);
        }
      });
      publish({ ...lists, loaded: true, offline: false });
      serverIds = ids;
      if (retired && spec.overridesKey) writeStoredJson(spec.overridesKey, o, spec.tag);
      notify();
      return { ok: true };
    } catch (error) {
      if (overtaken()) return fail(SUPERSEDED);
      goOffline();
      notify();
      return fail(messageOf(error));
    } finally {
      if (!overtaken()) running = false;
    }
  }

  function ensureLoaded(): void {
    if (!state.loaded && !running) void load();
  }

  function reload(): Promise<Result> {
    running = false;
    return load(true);
  }

  async function ensureReady(limitMs = 4000): Promise<StoreState<L>> {
    if (state.loaded) return state;
    ensureLoaded();
    const started = Date.now();
    while (!state.loaded && Date.now() - started < limitMs) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return state;
  }

  function track(work: Promise<void>): void {
    inflight.add(work);
    void work.finally(() => inflight.delete(work));
  }

  function setList<Kk extends K>(k: Kk, list: L[Kk][]): void {
    publish({ [k]: list } as unknown as Partial<StoreState<L>>);
    notify();
  }

  /** Write-through with fallback: shown at once, sent in the background, queued on failure. */
  function create<Kk extends K>(k: Kk, record: L[Kk]): Result<{ id: string }> {
    const q = queuesOf(k);
    const list = state[k] as L[Kk][];
    const at = list.findIndex((r) => r.id === record.id);
    setList(k, at < 0 ? [...list, record] : list.map((r, i) => (i === at ? record : r)));
    track(
      (async () => {
        try {
          const answer = await apiPost(kindSpec(k).resource, record);
          if (accepted(answer)) {
            mutate((o) => {
              const added = addedOf<L[Kk]>(o, q);
              o[q.added] = added.filter((r) => r.id !== record.id);
              return added.length !== (o[q.added] as unknown[]).length;
            });
            await reload();
            return;
          }
          warn(messages.createFailed, refusal(answer));
        } catch (error) {
          warn(messages.createFailed, messageOf(error));
        }
        mutate((o) => {
          const added = addedOf<L[Kk]>(o, q);
          if (added.some((r) => r.id === record.id)) return false;
          // Queue the record as it stands now: edits made while it was on its way belong to it.
          const current = (state[k] as L[Kk][]).find((r) => r.id === record.id);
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
    const list = state[k] as L[Kk][];
    const current = list.find((r) => r.id === id);
    if (!current) return fail(messages.notFound);
    const merged = { ...current, ...changes, id } as L[Kk];
    setList(
      k,
      list.map((r) => (r.id === id ? merged : r)),
    );
    mutate((o) => {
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
          const answer = await apiPut(itemPath(k, id), changes);
          if (accepted(answer)) {
            mutate((o) => {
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
              const now = (state[k] as L[Kk][]).find((r) => r.id === id);
              if (at < 0 || !now) return false;
              added[at] = now;
              return true;
            });
            await reload();
            return;
          }
          warn(messages.updateFailed, refusal(answer));
        } catch (error) {
          warn(messages.updateFailed, messageOf(error));
        }
      })(),
    );
    return { ok: true, id };
  }

  function remove<Kk extends K>(k: Kk, id: string): Result<{ id: string }> {
    const q = queuesOf(k);
    mutate((o) => {
      const added = addedOf<L[Kk]>(o, q);
      const wasQueued = added.some((r) => r.id === id);
      o[q.added] = added.filter((r) => r.id !== id);
      // A record created here and never seen at the data service cancels out; one the data
      // service holds must be deleted there too.
      const deleted = deletedOf(o, q);
      if ((!wasQueued || serverIds.get(k)?.has(id)) && !deleted.includes(id)) deleted.push(id);
      if (q.updated) delete updatedOf(o, q)[id];
      return true;
    });
    setList(
      k,
      (state[k] as L[Kk][]).filter((r) => r.id !== id),
    );
    track(
      (async () => {
        try {
          const answer = await apiDelete(itemPath(k, id));
          if (accepted(answer)) {
            mutate((o) => {
              const deleted = deletedOf(o, q);
              o[q.deleted] = deleted.filter((d) => d !== id);
              return deleted.length !== (o[q.deleted] as string[]).length;
            });
            await reload();
            return;
          }
          warn(messages.deleteRefused, refusal(answer));
        } catch (error) {
          warn(messages.deleteFailed, messageOf(error));
        }
      })(),
    );
    return { ok: true, id };
  }

  /** The payload of the store's synchronisation resource. */
  function exportState(): unknown {
    return spec.push ? spec.push.payload(overrides(), state) : {};
  }

  /** Sends the queues; on acceptance the sent entries leave the overrides record. */
  async function pushQueue(): Promise<Result<{ blocked: string[] }>> {
    if (!spec.push) return fail('没有同步资源');
    const sent = overrides();
    try {
      const answer = await apiPost(spec.push.resource, spec.push.payload(sent, state));
      if (!isRow(answer) || Object.keys(answer).length === 0) return fail(NO_ANSWER);
      if (answer.ok !== true) return fail(typeof answer.error === 'string' ? answer.error : '同步失败');
      const blocked = new Set(Array.isArray(answer.blocked) ? answer.blocked.map(String) : []);
      mutate((o) => {
        for (const q of allQueues) {
          const sentAdded = new Set(addedOf<Rec>(sent, q).map((r) => JSON.stringify(r)));
          const sentDeleted = new Set(deletedOf(sent, q));
          o[q.added] = addedOf<Rec>(o, q).filter((r) => !sentAdded.has(JSON.stringify(r)));
          o[q.deleted] = deletedOf(o, q).filter((id) => !sentDeleted.has(id) || blocked.has(id));
          const sentPatches = updatedOf(sent, q);
          const patches = updatedOf(o, q);
          for (const id of Object.keys(patches)) {
            if (JSON.stringify(patches[id]) === JSON.stringify(sentPatches[id])) delete patches[id];
          }
        }
        return true;
      });
      return { ok: true, blocked: [...blocked] };
    } catch (error) {
      return fail(messageOf(error));
    }
  }

  function hasLocalChanges(): boolean {
    return holdsChanges(overrides());
  }

  /** Drops the queued changes without sending them, then reloads. */
  async function resetAll(): Promise<Result> {
    if (spec.overridesKey) removeStoredJson(spec.overridesKey, spec.tag);
    await reload();
    return { ok: true };
  }

  function subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  }

  /** Resolves once every background write started so far has finished. */
  async function idle(): Promise<void> {
    while (inflight.size > 0) await Promise.allSettled([...inflight]);
  }

  return {
    tag: spec.tag,
    getState: () => state,
    /** The state, after making sure a first load has started. */
    snapshot: () => {
      ensureLoaded();
      return state;
    },
    getVersion: () => version,
    isLoaded: () => state.loaded,
    isOffline: () => state.offline,
    isRunning: () => running,
    subscribe,
    notify,
    load,
    ensureLoaded,
    reload,
    ensureReady,
    setList,
    /** The current list of a kind, after making sure a first load has started. */
    list: <Kk extends K>(k: Kk): L[Kk][] => {
      ensureLoaded();
      return state[k] as L[Kk][];
    },
    /** Read-modify-write of the overrides record, for operations of the domain's own shape. */
    mutateOverrides: mutate,
    create,
    update,
    remove,
    overrides,
    exportState,
    pushQueue,
    hasLocalChanges,
    resetAll,
    idle,
  };
}

export type RecordStore<L extends Record<string, Rec>> = ReturnType<typeof createRecordStore<L>>;
