// Loading a record store: one load at a time (a forced load overtakes the running one, and only
// the newest publishes), the data service's lists with the overrides laid over them, retiring
// what the data service has confirmed, and the local view while it cannot be reached. A failed
// load keeps the lists of the last successful one (or the built-in base lists before any).

import { apiGet, checkApi, getToken, type Result } from '../api/client';
import { pruneAuthors } from './authors';
import { rowsOf } from './normalize';
import { mergeQueued, retireConfirmed, retireHeldFields, type Rec } from './overrides';
import { writeStoredJson } from './overridesStorage';
import { fail, LOADING, messageOf, OFFLINE, OFFLINE_LOCAL, SUPERSEDED, type Lists, type StoreState } from './recordSpec';
import type { StoreContext } from './storeContext';

export const NOT_SIGNED_IN = '未登录，不读取数据服务';

export function createLoader<L extends Record<string, Rec>>(ctx: StoreContext<L>) {
  type K = keyof L & string;
  const { spec, kinds, kindSpec } = ctx;
  let running = false;
  let loadNo = 0;
  // Ids each kind held at the data service at the last successful load.
  let serverIds = new Map<K, Set<string>>();
  // The data service's lists of the last successful load (the base lists before any).
  let lastServer = Object.fromEntries(kinds.map((k) => [k, [...(kindSpec(k).base ?? [])]])) as unknown as Lists<L>;

  /** The lists that result from laying the overrides over `server`. */
  function mergedLists(server: Lists<L>): Lists<L> {
    const o = ctx.overrides();
    const lists = {} as Lists<L>;
    for (const k of kinds) {
      const { queues: q, merge } = kindSpec(k);
      const list = server[k] as L[typeof k][];
      lists[k] = ctx.finalize(k, merge ? merge(list, o) : q ? mergeQueued(list, o, q, spec.merge) : [...list]);
    }
    return lists;
  }

  function goOffline(): void {
    if (spec.overridesKey) ctx.publish({ ...mergedLists(lastServer), loaded: true, offline: true } as unknown as Partial<StoreState<L>>);
    else ctx.publish({ loaded: true, offline: true } as Partial<StoreState<L>>);
  }

  function normalizeAll<Kk extends K>(k: Kk, answer: unknown): L[Kk][] {
    const out: L[Kk][] = [];
    const keepIdless = kindSpec(k).keepIdless === true;
    for (const row of rowsOf(answer, kindSpec(k).wrapped)) {
      const record = kindSpec(k).normalize(row);
      if (!record || typeof record.id !== 'string') continue;
      if (record.id !== '' || keepIdless) out.push(record);
    }
    return out;
  }

  const superseded = spec.loadTexts?.superseded ?? SUPERSEDED;
  const failedText = spec.loadTexts?.failed ?? ((message: string) => message);

  async function load(force = false): Promise<Result> {
    if (running && !force) return fail(LOADING);
    running = true;
    const mine = ++loadNo;
    const overtaken = () => mine !== loadNo;
    try {
      if (spec.needsToken && !getToken()) return fail(NOT_SIGNED_IN);
      const online = spec.healthCheck === false || (await checkApi(force));
      if (overtaken()) return fail(superseded);
      if (!online) {
        goOffline();
        ctx.notify();
        return fail(spec.overridesKey ? OFFLINE_LOCAL : OFFLINE);
      }
      const sideNames = Object.keys(spec.sides ?? {});
      const [answers, sideAnswers] = await Promise.all([
        Promise.all(kinds.map((k) => apiGet(kindSpec(k).resource))),
        Promise.all(sideNames.map((name) => apiGet(spec.sides![name].resource))),
      ]);
      if (overtaken()) return fail(superseded);
      const started = performance.now();
      const o = ctx.overrides();
      let retired = false;
      const server = {} as Lists<L>;
      const ids = new Map<K, Set<string>>();
      for (const [i, k] of kinds.entries()) {
        const list = normalizeAll(k, answers[i]);
        server[k] = list;
        ids.set(k, new Set(list.map((r) => r.id)));
        const { queues: q, merge, retire } = kindSpec(k);
        if (spec.overridesKey && merge) retired = (retire?.(o, list) ?? false) || retired;
        else if (spec.overridesKey && q) {
          retired = retireConfirmed(o, q, list) || retired;
          if (spec.retireHeldFields) retired = retireHeldFields(o, q, list) || retired;
        }
      }
      // The lists are laid out with the overrides as they were read, before retiring: retired
      // entries are identical to the data service's copies, so nothing visibly changes.
      const lists = {} as Lists<L>;
      const fresh = ctx.overrides();
      for (const k of kinds) {
        const { queues: q, merge } = kindSpec(k);
        lists[k] = ctx.finalize(
          k,
          spec.overridesKey && merge
            ? merge(server[k], fresh)
            : spec.overridesKey && q
              ? mergeQueued(server[k], fresh, q, spec.merge)
              : server[k],
        );
      }
      const sides = { ...ctx.state.sides };
      for (const [i, name] of sideNames.entries()) sides[name] = spec.sides![name].read(sideAnswers[i], sides[name]);
      ctx.publish({ ...lists, loaded: true, offline: false, sides } as Partial<StoreState<L>>);
      serverIds = ids;
      lastServer = server;
      if (retired && spec.overridesKey) {
        for (const k of kinds) kindSpec(k).tidy?.(o);
        pruneAuthors(o, ctx.allQueues);
        writeStoredJson(spec.overridesKey, o, spec.tag);
      }
      ctx.notify();
      measure(`${spec.tag}:fetch-apply`, started);
      return { ok: true };
    } catch (error) {
      if (overtaken()) return fail(superseded);
      goOffline();
      ctx.notify();
      return fail(failedText(messageOf(error)));
    } finally {
      if (!overtaken()) running = false;
    }
  }

  function ensureLoaded(): void {
    if (!ctx.state.loaded && !running) void load();
  }

  function reload(): Promise<Result> {
    running = false;
    return load(true);
  }

  async function ensureReady(limitMs = 4000): Promise<StoreState<L>> {
    if (ctx.state.loaded) return ctx.state;
    ensureLoaded();
    const started = Date.now();
    while (!ctx.state.loaded && Date.now() - started < limitMs) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return ctx.state;
  }

  /** Lays the current overrides over the last known data-service lists at once and notifies. */
  function refreshLocal(): void {
    ctx.publish(mergedLists(lastServer) as unknown as Partial<StoreState<L>>);
    ctx.notify();
  }

  /** Changes the copy of the data service's lists (after a push it accepted) without a fetch. */
  function foldIntoServer<Kk extends K>(k: Kk, change: (list: L[Kk][]) => L[Kk][]): void {
    lastServer = { ...lastServer, [k]: change(lastServer[k]) };
  }

  /** Forgets the data service's lists (after a sign-in, say) and marks the store not loaded. */
  function forget(): void {
    loadNo += 1;
    running = false;
    lastServer = Object.fromEntries(kinds.map((k) => [k, [...(kindSpec(k).base ?? [])]])) as unknown as Lists<L>;
    serverIds = new Map();
    ctx.publish({ ...mergedLists(lastServer), loaded: false, offline: false, sides: {} } as unknown as Partial<StoreState<L>>);
  }

  return {
    load,
    ensureLoaded,
    reload,
    ensureReady,
    refreshLocal,
    foldIntoServer,
    forget,
    isRunning: () => running,
    heldByServer: (k: K, id: string) => serverIds.get(k)?.has(id) ?? false,
  };
}

function measure(name: string, start: number): void {
  try {
    performance.measure(name, { start, end: performance.now() });
  } catch {
    // measurements are for benchmarks only
  }
}
