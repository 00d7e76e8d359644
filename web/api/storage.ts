/** The page's local storage, or null where it cannot be reached (blocked, sandboxed, no window). */
export function pageStorage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

/** Reads a key; absent key, unreachable storage or a throwing read all give null. */
export function storageGet(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}
