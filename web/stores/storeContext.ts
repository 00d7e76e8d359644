// The shared state of one record store: its configuration, the published state with its
// listeners, and the overrides record with its read-modify-write. The loading, writing and
// pushing parts of the store are built on it (storeLoad, storeWrites, storePush).

import { schedulePush } from '../sync/status';
import { queuedFingerprints, stampAuthors } from './authors';
import type { Row } from './normalize';
import { readOverrides, type QueueNames, type Rec } from './overrides';
import { writeStoredJson } from './overridesStorage';
import { DEFAULT_MESSAGES, type KindSpec, type Lists, type StoreSpec, type StoreState } from './recordSpec';

export function createStoreContext<L extends Record<string, Rec>>(spec: StoreSpec<L>) {
  type K = keyof L & string;
  const kinds = Object.keys(spec.kinds) as K[];
  const kindSpec = <Kk extends K>(k: Kk) => spec.kinds[k] as KindSpec<L[Kk]>;
  const queuesOf = (k: K): QueueNames => {
    const q = kindSpec(k).queues;
    if (!q) throw new Error(`[${spec.tag}] ${k} 没有本地队列`);
    return q;
  };
  const allQueues = kinds.flatMap((k) => (kindSpec(k).queues ? [kindSpec(k).queues!] : []));
  const empty = Object.fromEntries(kinds.map((k) => [k, [...(kindSpec(k).initial ?? [])]])) as unknown as Lists<L>;
  const listeners = new Set<() => void>();

  const ctx = {
    spec,
    kinds,
    kindSpec,
    queuesOf,
    allQueues,
    messages: { ...DEFAULT_MESSAGES, ...spec.messages },
    state: { ...empty, loaded: false, offline: false, sides: {} } as StoreState<L>,
    version: 0,

    itemPath: (k: K, id: string) => kindSpec(k).itemPath?.(id) ?? `${kindSpec(k).resource}/${encodeURIComponent(id)}`,
    finalize: <Kk extends K>(k: Kk, list: L[Kk][]) => kindSpec(k).finalize?.(list) ?? list,

    publish(patch: Partial<StoreState<L>>): void {
      ctx.state = { ...ctx.state, ...patch };
    },

    notify(): void {
      ctx.version += 1;
      for (const listener of [...listeners]) {
        try {
          listener();
        } catch (error) {
          console.error(`[${spec.tag}] 订阅者出错:`, error);
        }
      }
    },

    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    warn(text: string, detail: unknown): void {
      console.warn(`[${spec.tag}] ${text}`, detail);
    },

    overrides(): Row {
      if (!spec.overridesKey) return {};
      return readOverrides(spec.overridesKey, allQueues, spec.migrate);
    },

    /**
     * Read-modify-write of the overrides record on a fresh read; writes only on a change. Entries
     * the change adds or alters are stamped with the signed-in user as their author.
     */
    mutate(change: (o: Row) => boolean): void {
      if (!spec.overridesKey) return;
      const o = ctx.overrides();
      const before = queuedFingerprints(o, allQueues);
      if (!change(o)) return;
      stampAuthors(before, o, allQueues);
      writeStoredJson(spec.overridesKey, o, spec.tag);
      if (spec.debouncedPush) schedulePush();
    },
  };
  return ctx;
}

export type StoreContext<L extends Record<string, Rec>> = ReturnType<typeof createStoreContext<L>>;
