// Reading and writing overrides records (a store's unconfirmed local changes) in local storage.
//
// Storage is fallible: it may be full (QuotaExceededError) or unavailable altogether. When a
// write fails, the value is kept here in memory under its key and every later read of that key
// answers the kept value, so that loads, pushes and further edits in this page still see the
// change; the failure is reported once to the storage notice. The next successful write ends it.

import { clearStorageFailure, reportStorageFailure } from './storageNotice';

const unsaved = new Map<string, string>();
const listeners = new Set<(key: string) => void>();

/** Hears every write and removal made here (whether storage took it or not), with its key. */
export function onStoredJsonChange(listener: (key: string) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

function changed(key: string): void {
  for (const listener of [...listeners]) {
    try {
      listener(key);
    } catch {
      // One failing listener must not keep the others, or the write, from going on.
    }
  }
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * The parsed value stored under `key`, or undefined when the key is absent, its text is not
 * JSON, or storage cannot be read. A value whose write failed earlier in this page wins.
 */
export function readStoredJson(key: string): unknown {
  const kept = unsaved.get(key);
  let text: string | null | undefined = kept;
  if (text === undefined) {
    try {
      text = storage()?.getItem(key);
    } catch {
      text = null;
    }
  }
  if (text == null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Stores the value as JSON text. Answers false (and reports it once) when storage refused. */
export function writeStoredJson(key: string, value: unknown, tag: string): boolean {
  const text = JSON.stringify(value);
  try {
    const s = storage();
    if (!s) throw new Error('localStorage 不可用');
    s.setItem(key, text);
  } catch (error) {
    unsaved.set(key, text);
    reportStorageFailure(tag, key, error);
    changed(key);
    return false;
  }
  unsaved.delete(key);
  clearStorageFailure(tag);
  changed(key);
  return true;
}

/** Removes the key (used when queues are dropped on purpose). */
export function removeStoredJson(key: string, tag: string): boolean {
  unsaved.delete(key);
  try {
    const s = storage();
    if (!s) throw new Error('localStorage 不可用');
    s.removeItem(key);
  } catch (error) {
    // The key could not be removed: remember the empty state so that this page stops
    // re-applying the dropped changes.
    unsaved.set(key, '{}');
    reportStorageFailure(tag, key, error);
    changed(key);
    return false;
  }
  clearStorageFailure(tag);
  changed(key);
  return true;
}

/** Whether a value is waiting in memory because storage refused it. */
export function hasUnsavedValue(key: string): boolean {
  return unsaved.has(key);
}

/** For tests: forget the values kept in memory. */
export function resetUnsavedForTests(): void {
  unsaved.clear();
}
