// A stand-in data service for unit tests: answers `fetch` from route handlers kept in memory,
// records every request in order, and can be switched off to play an unreachable service.
// Only tests import this module.

import { vi } from 'vitest';

export interface FakeRequest {
  method: string;
  /** Path below "/api", with its query string. */
  path: string;
  body: unknown;
}

export type FakeAnswer = unknown | Response;
export type FakeHandler = (request: FakeRequest) => FakeAnswer | Promise<FakeAnswer>;

export function json(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

/** A promise with its resolve function, to hold an answer back until the test releases it. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

export function installFakeService() {
  const routes = new Map<string, FakeHandler>();
  const requests: FakeRequest[] = [];
  let down = false;

  async function answer(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    const url = new URL(String(input));
    const path = url.pathname.replace(/^\/api/, '') + url.search;
    const method = (init?.method ?? 'GET').toUpperCase();
    const text = typeof init?.body === 'string' ? init.body : undefined;
    const request: FakeRequest = { method, path, body: text ? (JSON.parse(text) as unknown) : undefined };
    requests.push(request);
    if (down) throw new TypeError('Failed to fetch');
    if (path === '/health') return json(200, { ok: true });
    const route = url.pathname.replace(/^\/api/, '');
    // "METHOD /things/*" answers every "/things/{id}" without a route of its own.
    const handler = routes.get(`${method} ${route}`) ?? routes.get(`${method} ${route.replace(/\/[^/]+$/, '/*')}`);
    if (!handler) return json(404, { error: `没有 ${method} ${path}` });
    const out = await handler(request);
    if (down) throw new TypeError('Failed to fetch');
    return out instanceof Response ? out : json(200, out);
  }

  const fetchMock = vi.fn(answer);
  vi.stubGlobal('fetch', fetchMock);

  return {
    /** Answer `METHOD path` (path without query; "/things/*" for any id) with the handler's value (JSON, status 200). */
    on(method: string, path: string, handler: FakeHandler) {
      routes.set(`${method.toUpperCase()} ${path}`, handler);
    },
    requests,
    /** "METHOD path" of every request so far, in order. */
    log: () => requests.map((r) => `${r.method} ${r.path}`),
    setDown(value: boolean) {
      down = value;
    },
    clearLog() {
      requests.length = 0;
    },
  };
}

export type FakeService = ReturnType<typeof installFakeService>;
