import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BOOT_TIMEOUT_MS, bootHandOff, once } from './handoff';

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<div id="boot"><div id="boot-status">正在启动…</div></div><div id="root"></div>';
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__NORVALE_IPC__;
  localStorage.clear();
});

/** Runs the hand-off and records the status line and the moments the app was mounted. */
function run(primeServerConfig: () => Promise<string>) {
  const texts: string[] = [];
  const mounts: number[] = [];
  const started = Date.now();
  bootHandOff({
    primeServerConfig,
    setBootStatus: (text) => texts.push(text),
    mountApp: once(() => mounts.push(Date.now() - started)),
  });
  return { texts, mounts };
}

const after = (ms: number, value: string) => () => new Promise<string>((resolve) => setTimeout(() => resolve(value), ms));

describe('boot hand-off', () => {
  it.each([
    ['an address from the host mounts at once and says connected', after(50, 'http://10.0.0.2:8911/api'), ['正在连接服务器…', '已连接'], 50],
    ['no address mounts at once without saying connected', after(0, ''), ['正在连接服务器…'], 0],
    ['a host that never answers is cut off by the timer', () => new Promise<string>(() => undefined), ['正在连接服务器…'], BOOT_TIMEOUT_MS],
    ['a failing question still mounts', () => Promise.reject(new Error('boom')), ['正在连接服务器…'], 0],
    [
      'a question that throws at once still mounts',
      () => {
        throw new Error('boom');
      },
      ['正在连接服务器…'],
      0,
    ],
  ])('%s', async (_name, prime, texts, mountedAt) => {
    const seen = run(prime as () => Promise<string>);
    await vi.advanceTimersByTimeAsync(5000);
    expect(seen.texts).toEqual(texts);
    expect(seen.mounts).toEqual([mountedAt]);
  });
});

describe('with the real address question', () => {
  it('a host answering after 900 ms loses the 800 ms race: nothing is saved or shown', async () => {
    vi.resetModules();
    window.__NORVALE_IPC__ = {
      invoke: (command: string) =>
        new Promise((resolve) => setTimeout(() => resolve(command === 'read_server_config' ? '{"base":"10.0.0.2:8911"}' : null), 900)),
      listen: async () => () => undefined,
      window: {} as never,
    };
    const { primeServerConfig } = await import('../api/client');
    const seen = run(primeServerConfig);
    await vi.advanceTimersByTimeAsync(2000);
    expect(seen.mounts).toEqual([800]);
    expect(seen.texts).toEqual(['正在连接服务器…']);
    expect(localStorage.getItem('norvale.api.base')).toBeNull();
  });

  it('a prompt host answer is saved for the next start, not used for this one', async () => {
    vi.resetModules();
    window.__NORVALE_IPC__ = {
      invoke: async () => '{"api":"10.0.0.2:1","base":"10.0.0.2:8911"}',
      listen: async () => () => undefined,
      window: {} as never,
    };
    const { primeServerConfig, getApiBase } = await import('../api/client');
    const seen = run(primeServerConfig);
    await vi.advanceTimersByTimeAsync(2000);
    expect(seen.texts).toEqual(['正在连接服务器…', '已连接']);
    expect(localStorage.getItem('norvale.api.base')).toBe('http://10.0.0.2:8911/api');
    expect(getApiBase()).toBe('http://127.0.0.1:8911/api');
  });

  it.each([['   '], ['not json'], [42], [null]])('the host answer %j gives no address', async (answer) => {
    vi.resetModules();
    window.__NORVALE_IPC__ = { invoke: async () => answer, listen: async () => () => undefined, window: {} as never };
    const { primeServerConfig } = await import('../api/client');
    await expect(primeServerConfig()).resolves.toBe('');
    expect(localStorage.getItem('norvale.api.base')).toBeNull();
  });
});
