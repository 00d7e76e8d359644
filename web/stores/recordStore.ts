// The record-store mechanism shared by every store of the web UI, written once and configured
// per domain: the record kinds with their list resources and normalisation, the overrides
// record and its queue names (or none, for stores that write straight to the data service),
// the merge variant, the push resource and whether writes ask for a debounced push.
//
// It is composed of four parts: the shared state and overrides record (storeContext), loading
// (storeLoad), the write-through operations (storeWrites) and the push (storePush).
//
// State is replaced as a whole on every change so that views can tell a change by identity;
// views bind through `useStoreState` (bindings.ts). Operations answer result records and do
// not throw.

import type { Rec } from './overrides';
import type { StoreSpec } from './recordSpec';
import { createStoreContext } from './storeContext';
import { createLoader } from './storeLoad';
import { createPush } from './storePush';
import { createWrites } from './storeWrites';

export * from './recordSpec';

export function createRecordStore<L extends Record<string, Rec>>(spec: StoreSpec<L>) {
  type K = keyof L & string;
  const ctx = createStoreContext(spec);
  const loader = createLoader(ctx);
  const writes = createWrites(ctx, loader);
  const push = createPush(ctx, loader);

  return {
    tag: spec.tag,
    getState: () => ctx.state,
    /** The state, after making sure a first load has started. */
    snapshot: () => {
      loader.ensureLoaded();
      return ctx.state;
    },
    getVersion: () => ctx.version,
    isLoaded: () => ctx.state.loaded,
    isOffline: () => ctx.state.offline,
    isRunning: loader.isRunning,
    subscribe: ctx.subscribe,
    notify: ctx.notify,
    load: loader.load,
    ensureLoaded: loader.ensureLoaded,
    reload: loader.reload,
    ensureReady: loader.ensureReady,
    /** Lays the current overrides record over the last known lists at once. */
    refreshLocal: loader.refreshLocal,
    /** Forgets the data service's lists and marks the store not loaded. */
    forget: loader.forget,
    /**
     * Changes the store's copy of the data service's list of a kind (after a direct write it
     * accepted), so that the local view keeps the record once its queue entry is gone.
     */
    foldIntoServer: loader.foldIntoServer,
    setList: writes.setList,
    /** The current list of a kind, after making sure a first load has started. */
    list: <Kk extends K>(k: Kk): L[Kk][] => {
      loader.ensureLoaded();
      return ctx.state[k] as L[Kk][];
    },
    /** Read-modify-write of the overrides record, for operations of the domain's own shape. */
    mutateOverrides: ctx.mutate,
    create: writes.create,
    update: writes.update,
    remove: writes.remove,
    overrides: ctx.overrides,
    exportState: push.exportState,
    acceptPushAnswer: push.acceptPushAnswer,
    pushQueue: push.pushQueue,
    hasLocalChanges: push.hasLocalChanges,
    pendingChanges: push.pendingChanges,
    resetAll: push.resetAll,
    idle: writes.idle,
  };
}

export type RecordStore<L extends Record<string, Rec>> = ReturnType<typeof createRecordStore<L>>;
