import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { closedPort, type HttpStub, startHttpStub } from '../testing/httpStub';

type Client = typeof import('./client');

let site: HttpStub;
let client: Client;

// The client resolves its address once when loaded: point it at a real loopback server.
async function loadClient(base: string): Promise<Client> {
  vi.resetModules();
  localStorage.setItem('norvale.api.base', base);
  return import('./client');
}

beforeAll(async () => {
  site = await startHttpStub();
});
afterAll(() => site.close());
beforeEach(async () => {
  localStorage.clear();
  site.seen.length = 0;
  client = await loadClient(`${site.origin}/api`);
});

const answer = (status: number, body: string, type = 'application/json') =>
  (site.route = (_req, res) => res.writeHead(status, body ? { 'Content-Type': type } : {}).end(body));

describe('apiRequest', () => {
  it('sends JSON with the bearer token to the address plus the path', async () => {
    client.setToken('tok-1');
    answer(200, '{"ok":true,"id":"e_1"}');
    await expect(client.apiPost('/employees?store=a', { name: '张三' })).resolves.toEqual({ ok: true, id: 'e_1' });
    const [seen] = site.seen;
    expect(seen?.method).toBe('POST');
    expect(seen?.url).toBe('/api/employees?store=a');
    expect(seen?.headers.authorization).toBe('Bearer tok-1');
    expect(seen?.headers['content-type']).toBe('application/json');
    expect(JSON.parse(seen?.body ?? '')).toEqual({ name: '张三' });
    expect(client.getApiStatus()).toBe('online');
  });

  it('sends no Authorization header without a token', async () => {
    answer(200, '[]');
    await client.apiGet('/users');
    expect(site.seen[0]?.headers.authorization).toBeUndefined();
  });

  it.each([
    ['204 without a body', 204, ''],
    ['200 with an empty body', 200, ''],
  ])('%s answers an empty object', async (_name, status, body) => {
    answer(status, body);
    await expect(client.apiDelete('/employees/e_1')).resolves.toEqual({});
  });

  it.each([
    ['401 without a body', 401, '', { message: '登录已过期，请重新登录', tokenExpired: false }],
    ['401 with a message', 401, '{"error":"账号已停用"}', { message: '账号已停用', tokenExpired: false }],
    ['401 of an expired token', 401, '{"error":"登录已过期","tokenExpired":true}', { message: '登录已过期', tokenExpired: true }],
  ])('%s clears the token and tells the listeners', async (_name, status, body, expected) => {
    client.setToken('tok-2');
    const heard: unknown[] = [];
    client.onUnauthorized((info) => heard.push(info));
    answer(status, body);
    const error = await client.apiGet('/users').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(client.ApiError);
    expect(error).toMatchObject({ name: 'ApiError', status: 401, needLogin: true, ...expected });
    expect(client.getToken()).toBeNull();
    expect(localStorage.getItem('norvale.auth.token')).toBeNull();
    expect(heard).toEqual([{ tokenExpired: expected.tokenExpired }]);
  });

  it.each([
    ['503 without error', 503, '{"ok":false}', '请求失败 (503)'],
    ['500 without a body', 500, '', '请求失败 (500)'],
    ['409 with the refusal', 409, '{"ok":false,"error":"工号已存在"}', '工号已存在'],
    ['an error body that is not an object', 400, '"bad"', '请求失败 (400)'],
  ])('%s', async (_name, status, body, message) => {
    client.setToken('tok-3');
    answer(status, body);
    await expect(client.apiPut('/employees/e_1', {})).rejects.toMatchObject({ name: 'ApiError', status, message, needLogin: false });
    expect(client.getToken()).toBe('tok-3');
  });

  it('reports an HTML page with its first 120 characters, before looking at the status', async () => {
    const page = `<!doctype html><html><head><title>500 Internal Server Error</title></head><body>${'x'.repeat(200)}</body></html>`;
    client.setToken('tok-4');
    const heard = vi.fn();
    client.onUnauthorized(heard);
    answer(500, page, 'text/html');
    await expect(client.apiGet('/finance')).rejects.toMatchObject({
      status: 500,
      message: `响应不是合法 JSON: ${page.slice(0, 120)}`,
    });
    answer(401, '<html>login</html>', 'text/html');
    await expect(client.apiGet('/finance')).rejects.toMatchObject({ status: 401, message: '响应不是合法 JSON: <html>login</html>' });
    expect(client.getToken()).toBe('tok-4');
    expect(heard).not.toHaveBeenCalled();
  });

  it('lets a network failure through unchanged and leaves the status alone', async () => {
    const offline = await loadClient(`http://127.0.0.1:${await closedPort()}/api`);
    const error = await offline.apiGet('/health').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
    expect(error).not.toBeInstanceOf(offline.ApiError);
    expect(offline.getApiStatus()).toBe('unknown');
  });
});

describe('reads of an unchanged answer', () => {
  // A data service that tags its answers and answers "not modified" to the tag it gave last.
  const tagged = (version: { n: number }) =>
    (site.route = (req, res) => {
      const etag = `"v${version.n}"`;
      if (req.headers['if-none-match'] === etag) res.writeHead(304, { ETag: etag }).end();
      else res.writeHead(200, { 'Content-Type': 'application/json', ETag: etag }).end(JSON.stringify({ version: version.n }));
    });

  it('asks with the last tag, reuses the text on 304, and starts over with a new sign-in', async () => {
    const version = { n: 1 };
    tagged(version);
    client.setToken('tok-1');
    await expect(client.apiGet('/finance')).resolves.toEqual({ version: 1 });
    await expect(client.apiGet('/finance')).resolves.toEqual({ version: 1 });
    expect(site.seen.map((r) => r.headers['if-none-match'])).toEqual([undefined, '"v1"']);
    version.n = 2;
    await expect(client.apiGet('/finance')).resolves.toEqual({ version: 2 });
    // Another address, a write and another account hold no tag of their own.
    await client.apiGet('/users');
    await client.apiPost('/finance', {});
    client.setToken('tok-2');
    await expect(client.apiGet('/finance')).resolves.toEqual({ version: 2 });
    expect(site.seen.slice(2).map((r) => r.headers['if-none-match'])).toEqual(['"v1"', undefined, undefined, undefined]);
  });

  it('forgets the text when an answer comes without a tag', async () => {
    tagged({ n: 1 });
    await client.apiGet('/finance');
    answer(200, '{"plain":true}');
    await client.apiGet('/finance');
    await client.apiGet('/finance');
    expect(site.seen.map((r) => r.headers['if-none-match'])).toEqual([undefined, '"v1"', undefined]);
  });
});

describe('authFetch', () => {
  it('answers the response of a 401 instead of throwing, and forgets the token', async () => {
    client.setToken('tok-5');
    const heard: unknown[] = [];
    client.onUnauthorized((info) => heard.push(info));
    answer(401, '{"error":"x","tokenExpired":true}');
    const response = await client.authFetch('/finance');
    expect(response.status).toBe(401);
    expect(await response.json()).toEqual({ error: 'x', tokenExpired: true });
    expect(client.getToken()).toBeNull();
    expect(heard).toEqual([{ tokenExpired: false }]);
  });

  it('adds the token, and the JSON type only when a body has none', async () => {
    client.setToken('tok-6');
    answer(200, '[]');
    await client.authFetch('/accounts', { method: 'POST', body: '{}' });
    await client.authFetch('/accounts', { method: 'POST', body: 'a=1', headers: { 'Content-Type': 'text/plain' } });
    await client.authFetch('/accounts');
    expect(site.seen.map((r) => [r.headers.authorization, r.headers['content-type']])).toEqual([
      ['Bearer tok-6', 'application/json'],
      ['Bearer tok-6', 'text/plain'],
      ['Bearer tok-6', undefined],
    ]);
    expect(client.getApiStatus()).toBe('online');
  });
});

describe('unauthorised listeners', () => {
  it('run in the order added; one that throws does not stop the others; removal works', async () => {
    const order: string[] = [];
    client.onUnauthorized(() => order.push('first'));
    client.onUnauthorized(() => {
      throw new Error('broken listener');
    });
    const leave = client.onUnauthorized(() => order.push('removed'));
    client.onUnauthorized(() => order.push('last'));
    leave();
    answer(401, '');
    await expect(client.apiGet('/users')).rejects.toThrow('登录已过期，请重新登录');
    expect(order).toEqual(['first', 'last']);
  });
});

describe('token', () => {
  it('is read from storage when the module loads and mirrored on change', async () => {
    localStorage.setItem('norvale.auth.token', 'stored');
    vi.resetModules();
    const fresh: Client = await import('./client');
    expect(fresh.getToken()).toBe('stored');
    fresh.clearToken();
    expect(localStorage.getItem('norvale.auth.token')).toBeNull();
    fresh.setToken('next');
    expect(localStorage.getItem('norvale.auth.token')).toBe('next');
  });

  it('keeps working in memory when storage throws', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    client.setToken('memory-only');
    expect(client.getToken()).toBe('memory-only');
  });
});

describe('local storage helpers and placeholders', () => {
  it('localRead falls back for absent, non-JSON and unreadable values', () => {
    client.localWrite('norvale.test', { a: [1, 2] });
    expect(client.localRead('norvale.test', null)).toEqual({ a: [1, 2] });
    expect(client.localRead('norvale.absent', 'fallback')).toBe('fallback');
    localStorage.setItem('norvale.broken', '{not json');
    expect(client.localRead('norvale.broken', 7)).toBe(7);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(client.localRead('norvale.test', 'fallback')).toBe('fallback');
  });

  it('localWrite ignores a full storage', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => client.localWrite('norvale.test', 1)).not.toThrow();
  });

  it('moneyText shows the dash whenever the value cannot be read', () => {
    const format = (n: number) => `¥${n.toFixed(2)}`;
    expect(client.moneyText(0, format, false)).toBe('—');
    expect(client.moneyText(12, format, true)).toBe('¥12.00');
    expect(client.OFFLINE_PLACEHOLDER).toBe('—');
  });

  it('apiPath percent-encodes what is put into a path', () => {
    expect(client.apiPath`/users/${'a/../b?x=1'}/roles/${42}`).toBe('/users/a%2F..%2Fb%3Fx%3D1/roles/42');
  });
});
