import { pageStorage, storageGet } from './storage';

/** Shown wherever a value cannot be read because the data service is unreachable (never 0). */
export const OFFLINE_PLACEHOLDER = '—';

/** The JSON value stored under the key, or the fallback when absent, not JSON, or unreadable. */
export function localRead<T>(key: string, fallback: T): T {
  const text = storageGet(key);
  if (text === null) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

/** Stores the value as JSON text; a full or unavailable storage is ignored. */
export function localWrite(key: string, value: unknown): void {
  try {
    pageStorage()?.setItem(key, JSON.stringify(value));
  } catch {
    // Local storage is a cache; the caller keeps its value in memory.
  }
}

/** The formatted value when it could be read, else the offline placeholder. */
export function moneyText<T>(value: T, format: (value: T) => string, available: boolean): string {
  return available ? format(value) : OFFLINE_PLACEHOLDER;
}
