import { getApiBase } from './address';
import { setApiStatus } from './status';
import { getToken, setToken } from './token';

/** The failure of a data-service request. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;
  /** Set for 401: the sign-in is gone and the user must sign in again. */
  readonly needLogin: boolean;
  /** Set for 401 when the data service says the token was valid once and has run out. */
  readonly tokenExpired: boolean;

  constructor(message: string, status: number, needLogin = false, tokenExpired = false) {
    super(message);
    this.status = status;
    this.needLogin = needLogin;
    this.tokenExpired = tokenExpired;
  }
}

export type UnauthorizedListener = (info: { tokenExpired: boolean }) => void;

const unauthorizedListeners = new Set<UnauthorizedListener>();

/** Called, in the order added, whenever the data service rejects the sign-in token. */
export function onUnauthorized(listener: UnauthorizedListener): () => void {
  unauthorizedListeners.add(listener);
  return () => {
    unauthorizedListeners.delete(listener);
  };
}

function rejectToken(tokenExpired: boolean): void {
  setToken(null);
  for (const listener of [...unauthorizedListeners]) {
    try {
      listener({ tokenExpired });
    } catch {
      // The remaining listeners still run.
    }
  }
}

const isOk = (status: number) => status >= 200 && status < 300;

function errorText(answer: unknown): string {
  if (answer && typeof answer === 'object') {
    const error = (answer as { error?: unknown }).error;
    if (typeof error === 'string' && error) return error;
  }
  return '';
}

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

/**
 * The last answer of each read, with the data service's tag for it: the next read of the same
 * address asks "changed since?" (If-None-Match) and a "not modified" answer reuses the text, so
 * a refetch of an unchanged list costs almost nothing on the wire. Held for one sign-in (the
 * answers depend on the account): a new token starts empty.
 */
const lastReads = new Map<string, { etag: string; text: string }>();
let lastReadsToken: string | null = null;

function lastReadsFor(token: string | null): Map<string, { etag: string; text: string }> {
  if (token !== lastReadsToken) {
    lastReads.clear();
    lastReadsToken = token;
  }
  return lastReads;
}

/**
 * Sends one JSON request to the data service and answers the parsed body (an empty body counts as
 * an empty object). Throws `ApiError` for a body that is not JSON and for every non-2xx status; a
 * network failure reaches the caller unchanged.
 */
export async function apiRequest<T = unknown>(method: HttpMethod, path: string, body?: unknown): Promise<T> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  const token = getToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  const url = getApiBase() + path;
  const reads = method === 'GET' ? lastReadsFor(token) : null;
  const held = reads?.get(url);
  if (held) headers['If-None-Match'] = held.etag;
  const response = await fetch(url, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const notModified = response.status === 304 && held !== undefined;
  const text = notModified ? held.text : await response.text();
  if (reads && response.status === 200) {
    const etag = response.headers?.get?.('ETag');
    if (etag) reads.set(url, { etag, text });
    else reads.delete(url);
  }
  let answer: unknown = {};
  if (text.trim()) {
    try {
      answer = JSON.parse(text);
    } catch {
      throw new ApiError(`响应不是合法 JSON: ${text.slice(0, 120)}`, response.status);
    }
  }
  if (response.status === 401) {
    const tokenExpired = Boolean(answer && typeof answer === 'object' && (answer as { tokenExpired?: unknown }).tokenExpired === true);
    rejectToken(tokenExpired);
    throw new ApiError(errorText(answer) || '登录已过期，请重新登录', 401, true, tokenExpired);
  }
  if (!isOk(response.status) && !notModified) {
    throw new ApiError(errorText(answer) || `请求失败 (${response.status})`, response.status);
  }
  setApiStatus('online');
  return answer as T;
}

export const apiGet = <T = unknown>(path: string) => apiRequest<T>('GET', path);
export const apiPost = <T = unknown>(path: string, body: unknown) => apiRequest<T>('POST', path, body);
export const apiPut = <T = unknown>(path: string, body: unknown) => apiRequest<T>('PUT', path, body);
export const apiDelete = <T = unknown>(path: string) => apiRequest<T>('DELETE', path);

export function fetchSnapshot<T = unknown>(): Promise<T> {
  return apiGet<T>('/snapshot');
}

export interface AuthFetchOptions {
  method?: string;
  headers?: HeadersInit;
  body?: string;
}

/**
 * Sends a request with the sign-in token and answers the response itself, whatever its status;
 * the caller reads the body. A 401 still forgets the token and tells the listeners.
 */
export async function authFetch(path: string, options: AuthFetchOptions = {}): Promise<Response> {
  const headers = new Headers(options.headers);
  const token = getToken();
  if (token) headers.set('Authorization', `Bearer ${token}`);
  if (options.body !== undefined && !headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
  const response = await fetch(getApiBase() + path, { ...options, headers });
  if (response.status === 401) rejectToken(false);
  else if (isOk(response.status)) setApiStatus('online');
  return response;
}

/**
 * Builds a path whose inserted values are percent-encoded, so that an id can never change which
 * resource is asked: apiPath`/users/${id}` → "/users/a%2Fb" for the id "a/b".
 */
export function apiPath(strings: TemplateStringsArray, ...values: Array<string | number>): string {
  return strings.reduce((path, part, i) => path + part + (i < values.length ? encodeURIComponent(String(values[i])) : ''), '');
}
