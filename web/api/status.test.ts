import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { closedPort, type HttpStub, startHttpStub } from '../testing/httpStub';

type Client = typeof import('./client');

let site: HttpStub;
let client: Client;
let healthStatus = 200;

async function loadClient(base: string, token?: string): Promise<Client> {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem('norvale.api.base', base);
  if (token) localStorage.setItem('norvale.auth.token', token);
  return import('./client');
}

const healthRequests = () => site.seen.filter((r) => r.url === '/api/health').length;

beforeAll(async () => {
  site = await startHttpStub((req, res) => {
    if (req.url === '/api/health') res.writeHead(healthStatus, { 'Content-Type': 'application/json' }).end('{"ok":true}');
    else res.writeHead(404).end();
  });
});
afterAll(() => site.close());
beforeEach(() => {
  healthStatus = 200;
  site.seen.length = 0;
});
afterEach(() => vi.useRealTimers());

describe('checkApi', () => {
  it('without a sign-in token answers offline without asking; checkApiRaw still asks', async () => {
    client = await loadClient(`${site.origin}/api`);
    expect(client.getApiStatusLabel()).toBe('检测中');
    await expect(client.checkApi(true)).resolves.toBe(false);
    expect(client.getApiStatus()).toBe('offline');
    expect(healthRequests()).toBe(0);

    await expect(client.checkApiRaw()).resolves.toBe(true);
    expect(healthRequests()).toBe(1);
    expect(client.getApiStatus()).toBe('online');
    expect(client.getApiStatusLabel()).toBe('已连接');
  });

  it('reuses an online answer for 5 s unless forced', async () => {
    client = await loadClient(`${site.origin}/api`, 'tok');
    await expect(client.checkApi()).resolves.toBe(true);
    await expect(client.checkApi()).resolves.toBe(true);
    expect(healthRequests()).toBe(1);
    await expect(client.retryConnection()).resolves.toBe(true);
    expect(healthRequests()).toBe(2);

    const checkedAt = client.getLastApiCheckAt();
    vi.spyOn(Date, 'now').mockReturnValue(checkedAt + 5001);
    await client.checkApi();
    expect(healthRequests()).toBe(3);
  });

  it('does not reuse an offline answer', async () => {
    client = await loadClient(`${site.origin}/api`, 'tok');
    healthStatus = 503;
    await expect(client.checkApi()).resolves.toBe(false);
    expect(client.getApiStatusLabel()).toBe('未连接');
    healthStatus = 200;
    await expect(client.checkApi()).resolves.toBe(true);
    expect(healthRequests()).toBe(2);
  });

  it('reports offline when nothing listens', async () => {
    client = await loadClient(`http://127.0.0.1:${await closedPort()}/api`, 'tok');
    await expect(client.checkApi()).resolves.toBe(false);
    await expect(client.checkApiRaw()).resolves.toBe(false);
    expect(client.isApiOnline()).toBe(false);
  });
});

describe('status listeners', () => {
  it('hear real changes only; one that throws does not stop the others', async () => {
    client = await loadClient(`${site.origin}/api`, 'tok');
    const heard: string[] = [];
    client.onApiStatusChange(() => {
      throw new Error('broken');
    });
    const leave = client.onApiStatusChange(() => heard.push(client.getApiStatus()));
    await client.checkApi(true);
    await client.checkApi(true);
    healthStatus = 500;
    await client.checkApi(true);
    leave();
    healthStatus = 200;
    await client.checkApi(true);
    expect(heard).toEqual(['online', 'offline']);
  });
});

describe('startApiWatch', () => {
  it('shares one timer among watchers and stops when the last one leaves', async () => {
    client = await loadClient('http://127.0.0.1:9/api', 'tok');
    vi.useFakeTimers();
    const fetch = vi.fn(async () => new Response('{"ok":true}', { status: 200 }));
    vi.stubGlobal('fetch', fetch);

    const leaveFirst = client.startApiWatch(1000);
    const leaveSecond = client.startApiWatch(50);
    await vi.advanceTimersByTimeAsync(3000);
    expect(fetch).toHaveBeenCalledTimes(3);

    leaveFirst();
    leaveFirst();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fetch).toHaveBeenCalledTimes(4);

    leaveSecond();
    await vi.advanceTimersByTimeAsync(5000);
    expect(fetch).toHaveBeenCalledTimes(4);
  });
});
