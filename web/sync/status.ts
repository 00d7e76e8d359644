// Synchronisation status and the debounced push. Kept apart from the engine so that the record
// stores can ask for a push without importing the engine (which imports stores itself).

export interface SyncStatus {
  /** The data service was reachable at start-up; only the start-up run sets it. */
  enabled: boolean;
  /** Milliseconds since the epoch of the last successful push or pull. */
  lastSync: number | null;
  /** Message of the last failed push or pull. */
  lastError: string | null;
  /** A debounced push is waiting or running. */
  pending: boolean;
}

export const PUSH_DEBOUNCE_MS = 800;

const initial: SyncStatus = { enabled: false, lastSync: null, lastError: null, pending: false };
let status: SyncStatus = initial;
const listeners = new Set<() => void>();
let timer: ReturnType<typeof setTimeout> | null = null;
let runner: (() => Promise<unknown>) | null = null;

export function getSyncStatus(): SyncStatus {
  return status;
}

export function subscribeSyncStatus(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function updateSyncStatus(patch: Partial<SyncStatus>): void {
  status = { ...status, ...patch };
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // a faulty listener must not stop the others
    }
  }
}

/** The engine registers the push that the debounced timer runs. */
export function setPushRunner(run: () => Promise<unknown>): void {
  runner = run;
}

/**
 * Ask for a push of every queue: a burst of writes leads to one push 800 ms after the last.
 * Does nothing unless the start-up run found the data service.
 */
export function schedulePush(): void {
  if (!status.enabled || !runner) return;
  if (timer !== null) clearTimeout(timer);
  const run = runner;
  timer = setTimeout(() => {
    timer = null;
    void run();
  }, PUSH_DEBOUNCE_MS);
  updateSyncStatus({ pending: true });
}

/** For tests: back to the state of a fresh page. */
export function resetSyncStatusForTests(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  status = initial;
}
