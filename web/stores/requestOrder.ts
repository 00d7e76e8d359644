// A store's background requests, one after the other: each starts once the one before it has
// been answered (or has failed), so the data service gets a store's changes in the order they
// were made. Sent side by side, two quick changes of one record (an edit right after the create,
// a deletion right after an edit, a reading's bill and the top-up that clears it) could arrive
// the wrong way round, and the older version would stay.

/** How long a request waits for the ones before it at most: one that hangs holds up the rest no longer. */
export const WAIT_FOR_PREVIOUS_MS = 15_000;

export interface RequestOrder {
  /** Starts `task` once the tasks given before it have settled (or after the wait's bound). */
  run<T>(task: () => Promise<T>): Promise<T>;
  /** Resolves once the tasks given so far have settled, or after the wait's bound. */
  settled(): Promise<void>;
}

function bounded(work: Promise<unknown>): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return Promise.race([
    work.then(
      () => undefined,
      () => undefined,
    ),
    new Promise<void>((resolve) => {
      timer = setTimeout(resolve, WAIT_FOR_PREVIOUS_MS);
    }),
  ]).finally(() => clearTimeout(timer));
}

export function requestOrder(): RequestOrder {
  let last: Promise<unknown> = Promise.resolve();
  return {
    run<T>(task: () => Promise<T>): Promise<T> {
      const started = bounded(last).then(task);
      last = started;
      return started;
    },
    settled: () => bounded(last),
  };
}
