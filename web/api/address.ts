import { invoke, isDesktop } from '../shell/bridge';
import type { Result } from './result';
import { pageStorage, storageGet } from './storage';

export const DEFAULT_API_BASE = 'http://127.0.0.1:8911/api';
export const API_BASE_KEY = 'norvale.api.base';
/** The host's address file, read relative to the page when no address was injected. */
export const SERVER_CONFIG_FILE = 'norvale-server.json';
/** How long the boot waits for the host's "read_server_config" answer. */
export const SERVER_CONFIG_WAIT_MS = 800;

/**
 * Turns a typed or configured address into the data service's API root: a scheme is added when
 * missing, trailing slashes go, and "/api" is appended unless it is already there. Letter case is
 * left as typed. An empty result means there is no address.
 */
export function normalizeApiBase(input: unknown): string {
  if (input === null || input === undefined) return '';
  let text = String(input).trim();
  if (!text) return '';
  if (!/^https?:\/\//i.test(text)) text = `http://${text}`;
  text = text.replace(/\/+$/, '');
  if (!/\/api$/i.test(text)) text += '/api';
  return text;
}

/** The address without its "/api" suffix (for display). */
export function apiOriginOf(base: string): string {
  return base.replace(/\/api\/?$/i, '');
}

/**
 * Reads the host's server configuration: either a JSON string (the address itself) or a JSON
 * object whose address is the first of `base`, `api`, `apiBase` that is present and not null.
 * Anything else, including text that is not JSON, gives no address ('').
 */
export function parseServerConfigText(text: unknown): string {
  if (typeof text !== 'string' || !text.trim()) return '';
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return '';
  }
  if (typeof value === 'string') return normalizeApiBase(value);
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    const record = value as Record<string, unknown>;
    for (const key of ['base', 'api', 'apiBase']) {
      const field = record[key];
      if (field !== undefined && field !== null) return normalizeApiBase(String(field));
    }
  }
  return '';
}

export interface PageLocation {
  protocol: string;
  origin: string;
  hostname: string;
}

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '::1', '[::1]']);

/**
 * A page served by the data service itself (a browser on another machine) talks to the server
 * it came from. Pages from a file, the desktop host's own scheme or a loopback host do not.
 */
export function pageOriginAddress(location: PageLocation | undefined): string {
  if (!location) return '';
  const protocol = location.protocol.toLowerCase();
  if (protocol !== 'http:' && protocol !== 'https:') return '';
  const origin = location.origin;
  if (!origin || origin === 'null') return '';
  if (LOOPBACK_HOSTS.has(location.hostname.toLowerCase())) return '';
  return `${origin}/api`;
}

/** Where the address may come from, in the order they are asked. */
export interface AddressSources {
  savedBase(): string | null;
  location(): PageLocation | undefined;
  buildBase(): string | undefined;
  injectedConfig(): unknown;
  /** Synchronously reads the address file next to the page; null when it cannot be read. */
  readConfigFile(): string | null;
}

/** Resolves the address in force: the first source that yields one wins; a failing source is skipped. */
export function resolveApiBase(sources: AddressSources): string {
  const candidates: Array<() => string> = [
    () => normalizeApiBase(sources.savedBase()),
    () => pageOriginAddress(sources.location()),
    () => normalizeApiBase(sources.buildBase()),
    () => {
      const injected = sources.injectedConfig();
      if (typeof injected === 'string' && injected.trim()) return parseServerConfigText(injected);
      return parseServerConfigText(sources.readConfigFile());
    },
  ];
  for (const candidate of candidates) {
    try {
      const base = candidate();
      if (base) return base;
    } catch {
      // A source that fails only moves on to the next one.
    }
  }
  return DEFAULT_API_BASE;
}

/** A synchronous GET of a small file; status 0 is what a file: page reports for success. */
export function readTextSync(url: string): string | null {
  try {
    const request = new XMLHttpRequest();
    request.open('GET', url, false);
    request.send();
    return request.status === 200 || request.status === 0 ? request.responseText : null;
  } catch {
    return null;
  }
}

export function browserAddressSources(): AddressSources {
  return {
    savedBase: () => storageGet(API_BASE_KEY),
    location: () => (typeof window === 'undefined' ? undefined : window.location),
    buildBase: () => import.meta.env.VITE_NORVALE_API_BASE as string | undefined,
    injectedConfig: () => (typeof window === 'undefined' ? undefined : window.__NORVALE_SERVER__),
    readConfigFile: () => (typeof XMLHttpRequest === 'undefined' ? null : readTextSync(SERVER_CONFIG_FILE)),
  };
}

/** The address in force for this page load; it changes only with a reload. */
export const API_BASE: string = resolveApiBase(browserAddressSources());
export const API_ORIGIN: string = apiOriginOf(API_BASE);

export function getApiBase(): string {
  return API_BASE;
}

/** Saves the typed address for the next page load (the default itself is not stored). */
export function setApiBase(input: unknown): Result<{ base: string }> {
  const base = normalizeApiBase(input);
  if (!base) return { ok: false, error: '请输入服务器地址' };
  try {
    const storage = pageStorage();
    if (!storage) throw new Error('no storage');
    if (base === DEFAULT_API_BASE) storage.removeItem(API_BASE_KEY);
    else storage.setItem(API_BASE_KEY, base);
  } catch {
    return { ok: false, error: '无法保存（浏览器存储不可用）' };
  }
  return { ok: true, base };
}

/** Forgets the saved address; the next page load resolves it afresh. */
export function resetApiBase(): void {
  try {
    pageStorage()?.removeItem(API_BASE_KEY);
  } catch {
    // Nothing saved that could be removed.
  }
}

/**
 * Asks the desktop host for its address file and saves the address for the next page load.
 * Answers the address, or '' without a host, on failure, or when the host is slower than 800 ms.
 */
export async function primeServerConfig(): Promise<string> {
  if (!isDesktop) return '';
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const late = new Promise<null>((resolve) => {
      timer = setTimeout(() => resolve(null), SERVER_CONFIG_WAIT_MS);
    });
    const text = await Promise.race([invoke('read_server_config'), late]);
    if (typeof text !== 'string' || !text.trim()) return '';
    const base = parseServerConfigText(text);
    if (!base) return '';
    try {
      pageStorage()?.setItem(API_BASE_KEY, base);
    } catch {
      // Saving is a convenience for the next start; the address is still answered.
    }
    return base;
  } catch {
    return '';
  } finally {
    clearTimeout(timer);
  }
}
