import { API_BASE } from './address';
import { getToken } from './token';

export type ApiStatus = 'unknown' | 'online' | 'offline';

const LABELS: Record<ApiStatus, string> = { unknown: '检测中', online: '已连接', offline: '未连接' };
const CACHE_MS = 5000;
const CHECK_TIMEOUT_MS = 1500;
const RAW_CHECK_TIMEOUT_MS = 3000;

let status: ApiStatus = 'unknown';
let lastCheckAt = 0;
const listeners = new Set<() => void>();

export function getApiStatus(): ApiStatus {
  return status;
}

export function getApiStatusLabel(): string {
  return LABELS[status] ?? '检测中';
}

export function isApiOnline(): boolean {
  return status === 'online';
}

/** Time (ms) of the last health check that actually went out; 0 before the first. */
export function getLastApiCheckAt(): number {
  return lastCheckAt;
}

export function setApiStatus(next: ApiStatus): void {
  if (next === status) return;
  status = next;
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // One failing listener must not keep the others from hearing about the change.
    }
  }
}

export function onApiStatusChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

async function probeHealth(timeoutMs: number): Promise<boolean> {
  lastCheckAt = Date.now();
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  try {
    const response = await fetch(`${API_BASE}/health`, { method: 'GET', signal: abort.signal, cache: 'no-store' });
    setApiStatus(response.ok ? 'online' : 'offline');
    return response.ok;
  } catch {
    setApiStatus('offline');
    return false;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Asks the data service's health resource. Without a sign-in token the answer is "offline" at
 * once; an online answer younger than 5 s is reused unless `force` is set.
 */
export async function checkApi(force = false): Promise<boolean> {
  if (!getToken()) {
    setApiStatus('offline');
    return false;
  }
  if (!force && status === 'online' && Date.now() - lastCheckAt < CACHE_MS) return true;
  return probeHealth(CHECK_TIMEOUT_MS);
}

/** Like `checkApi`, but always asks, and does not need a sign-in token (used before sign-in). */
export function checkApiRaw(): Promise<boolean> {
  return probeHealth(RAW_CHECK_TIMEOUT_MS);
}

export function retryConnection(): Promise<boolean> {
  return checkApi(true);
}

let watchers = 0;
let watchTimer: ReturnType<typeof setInterval> | undefined;

/**
 * Keeps a forced health check running while anybody watches. All watchers share one timer; the
 * first watcher's interval holds for all. Answers the function that leaves the watch.
 */
export function startApiWatch(intervalMs = 3000): () => void {
  watchers += 1;
  if (watchTimer === undefined) {
    watchTimer = setInterval(() => {
      void checkApi(true);
    }, intervalMs);
  }
  let left = false;
  return () => {
    if (left) return;
    left = true;
    watchers = Math.max(0, watchers - 1);
    if (watchers === 0 && watchTimer !== undefined) {
      clearInterval(watchTimer);
      watchTimer = undefined;
    }
  };
}
