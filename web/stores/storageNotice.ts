// Local storage that is full or unavailable must never swallow a change silently.
// The stores keep the change in memory, report the failure here once per store, and the
// shell shows a notice until storage works again or the user dismisses it.

export interface StorageNoticeState {
  /** Domain tags of the stores whose last write to local storage failed. */
  failing: readonly string[];
  /** The user closed the notice; a store that starts failing afresh shows it again. */
  dismissed: boolean;
}

type Listener = () => void;

let state: StorageNoticeState = { failing: [], dismissed: false };
const listeners = new Set<Listener>();

function publish(next: StorageNoticeState): void {
  state = next;
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // a faulty listener must not stop the others
    }
  }
}

function describe(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

/** Called by a store when writing `key` failed. Logs once per store until storage recovers. */
export function reportStorageFailure(tag: string, key: string, error: unknown): void {
  if (state.failing.includes(tag)) return;
  console.error(
    `[${tag}] 本地存储写入失败（${key}），改动暂存在内存中，刷新或关闭页面前请恢复存储空间:`,
    describe(error),
  );
  publish({ failing: [...state.failing, tag], dismissed: false });
}

/** Called by a store after a successful write: its earlier failure is over. */
export function clearStorageFailure(tag: string): void {
  if (!state.failing.includes(tag)) return;
  publish({ ...state, failing: state.failing.filter((t) => t !== tag) });
}

export function dismissStorageNotice(): void {
  if (state.dismissed) return;
  publish({ ...state, dismissed: true });
}

export function getStorageNotice(): StorageNoticeState {
  return state;
}

export function subscribeStorageNotice(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Whether the notice should be on screen now. */
export function isStorageNoticeVisible(s: StorageNoticeState = state): boolean {
  return s.failing.length > 0 && !s.dismissed;
}

/** For tests: forget every reported failure. */
export function resetStorageNoticeForTests(): void {
  publish({ failing: [], dismissed: false });
}
