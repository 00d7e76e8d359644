import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  type AddressSources,
  DEFAULT_API_BASE,
  normalizeApiBase,
  pageOriginAddress,
  parseServerConfigText,
  resolveApiBase,
} from './address';

describe('normalizeApiBase', () => {
  it.each([
    ['192.168.1.5:8911', 'http://192.168.1.5:8911/api'],
    ['https://192.168.1.5/api/', 'https://192.168.1.5/api'],
    ['HTTPS://10.0.0.2/API/', 'HTTPS://10.0.0.2/API'],
    ['  127.0.0.1:8911 ', DEFAULT_API_BASE],
    ['http://host:9000///', 'http://host:9000/api'],
    ['Http://host/apis', 'Http://host/apis/api'],
    ['', ''],
    ['   ', ''],
    [null, ''],
    [undefined, ''],
  ])('%j → %j', (input, expected) => {
    expect(normalizeApiBase(input)).toBe(expected);
  });
});

describe('parseServerConfigText', () => {
  it.each([
    ['{"api":"10.0.0.2:1","base":"10.0.0.3:2"}', 'http://10.0.0.3:2/api'],
    ['{"base":null,"api":"10.0.0.2:8911"}', 'http://10.0.0.2:8911/api'],
    ['{"apiBase":"https://svc.example/api/"}', 'https://svc.example/api'],
    ['{"base":"","api":"10.0.0.2"}', ''],
    ['"10.0.0.2:8911"', 'http://10.0.0.2:8911/api'],
    ['10.0.0.2:8911', ''],
    ['{"other":"x"}', ''],
    ['[]', ''],
    ['42', ''],
    ['', ''],
    [undefined, ''],
  ])('%j → %j', (text, expected) => {
    expect(parseServerConfigText(text)).toBe(expected);
  });
});

describe('pageOriginAddress', () => {
  const at = (href: string) => {
    const url = new URL(href);
    return { protocol: url.protocol, origin: url.origin, hostname: url.hostname };
  };
  it.each([
    ['http://10.0.0.2:8911/', 'http://10.0.0.2:8911/api'],
    ['https://dash.example.com/app/', 'https://dash.example.com/api'],
    ['http://127.0.0.1:8911/', ''],
    ['http://localhost:5173/', ''],
    ['http://[::1]:8911/', ''],
    ['file:///opt/norvale/index.html', ''],
    ['norvale://localhost/index.html', ''],
  ])('%s → %j', (href, expected) => {
    expect(pageOriginAddress(at(href))).toBe(expected);
  });

  it('ignores an opaque origin', () => {
    expect(pageOriginAddress({ protocol: 'http:', origin: 'null', hostname: 'x' })).toBe('');
  });
});

describe('resolveApiBase', () => {
  const remotePage = { protocol: 'http:', origin: 'http://10.0.0.2:8911', hostname: '10.0.0.2' };
  const loopbackPage = { protocol: 'http:', origin: 'http://127.0.0.1:17650', hostname: '127.0.0.1' };
  const sources = (over: Partial<AddressSources>): AddressSources => ({
    savedBase: () => null,
    location: () => loopbackPage,
    buildBase: () => undefined,
    injectedConfig: () => undefined,
    readConfigFile: () => null,
    ...over,
  });

  it.each<[string, Partial<AddressSources>, string]>([
    ['nothing anywhere gives the default', {}, DEFAULT_API_BASE],
    ['a saved address wins over everything', {
      savedBase: () => '10.0.0.9:1',
      location: () => remotePage,
      injectedConfig: () => '{"base":"10.0.0.8:2"}',
    }, 'http://10.0.0.9:1/api'],
    ['a remote page origin wins over the host configuration', {
      location: () => remotePage,
      injectedConfig: () => '{"base":"10.0.0.8:2"}',
    }, 'http://10.0.0.2:8911/api'],
    ['the build address comes before the host', { buildBase: () => '10.0.0.7', injectedConfig: () => '"10.0.0.8"' }, 'http://10.0.0.7/api'],
    ['the injected global is used on a loopback page', { injectedConfig: () => '{"api":"10.0.0.5:1","base":"10.0.0.6:2"}' }, 'http://10.0.0.6:2/api'],
    ['the address file is read when nothing was injected', { readConfigFile: () => '{"base":"10.0.0.4:8911"}' }, 'http://10.0.0.4:8911/api'],
    ['a blank injected global falls back to the file', { injectedConfig: () => '  ', readConfigFile: () => '"10.0.0.4"' }, 'http://10.0.0.4/api'],
    ['an injected bare address is ignored without reading the file', {
      injectedConfig: () => '10.0.0.3:8911',
      readConfigFile: () => '"10.0.0.4"',
    }, DEFAULT_API_BASE],
    ['a failing source is skipped', {
      savedBase: () => {
        throw new Error('storage blocked');
      },
      readConfigFile: () => {
        throw new Error('refused');
      },
      injectedConfig: () => '"10.0.0.3"',
    }, 'http://10.0.0.3/api'],
  ])('%s', (_name, over, expected) => {
    expect(resolveApiBase(sources(over))).toBe(expected);
  });
});

/** Stands in for the page's XMLHttpRequest: answers one file, records how it was asked. */
function fakeXhr(files: Record<string, { status: number; body: string }>) {
  const asked: Array<{ url: string; async: boolean }> = [];
  class FakeXhr {
    status = 0;
    responseText = '';
    private url = '';
    open(_method: string, url: string, async = true) {
      this.url = url;
      asked.push({ url, async });
    }
    send() {
      const file = files[this.url];
      if (!file) throw new DOMException('network error', 'NetworkError');
      this.status = file.status;
      this.responseText = file.body;
    }
  }
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
  return asked;
}

describe('the address in force when the page loads', () => {
  beforeEach(() => vi.resetModules());
  afterEach(() => {
    localStorage.clear();
    delete window.__NORVALE_SERVER__;
  });

  it('reads norvale-server.json next to the page with one synchronous request', async () => {
    const asked = fakeXhr({ 'norvale-server.json': { status: 200, body: '{"base":"10.0.0.2:8911"}' } });
    const client = await import('./client');
    expect(client.getApiBase()).toBe('http://10.0.0.2:8911/api');
    expect(client.API_ORIGIN).toBe('http://10.0.0.2:8911');
    expect(asked).toEqual([{ url: 'norvale-server.json', async: false }]);
  });

  it.each([
    ['status 0 (a file: page) counts as read', 0, '"10.0.0.4"', 'http://10.0.0.4/api'],
    ['a 404 is no address', 404, '"10.0.0.4"', DEFAULT_API_BASE],
    ['a file that is not JSON is no address', 200, '<html>', DEFAULT_API_BASE],
  ])('%s', async (_name, status, body, expected) => {
    fakeXhr({ 'norvale-server.json': { status, body } });
    expect((await import('./client')).getApiBase()).toBe(expected);
  });

  it('prefers the saved address, then the injected global, over the file', async () => {
    const asked = fakeXhr({ 'norvale-server.json': { status: 200, body: '"10.0.0.4"' } });
    window.__NORVALE_SERVER__ = '{"api":"10.0.0.5","base":"10.0.0.6:8911"}';
    expect((await import('./client')).getApiBase()).toBe('http://10.0.0.6:8911/api');
    expect(asked).toEqual([]);

    vi.resetModules();
    localStorage.setItem('norvale.api.base', 'http://10.0.0.7:8911/api');
    expect((await import('./client')).getApiBase()).toBe('http://10.0.0.7:8911/api');
  });

  it('uses the default when the request fails', async () => {
    fakeXhr({});
    expect((await import('./client')).getApiBase()).toBe(DEFAULT_API_BASE);
  });
});

describe('setApiBase and resetApiBase', () => {
  afterEach(() => localStorage.clear());

  it('stores a normalised address, and removes the key for the default', async () => {
    const { setApiBase, resetApiBase } = await import('./address');
    expect(setApiBase(' 10.0.0.2:8911/ ')).toEqual({ ok: true, base: 'http://10.0.0.2:8911/api' });
    expect(localStorage.getItem('norvale.api.base')).toBe('http://10.0.0.2:8911/api');
    expect(setApiBase('127.0.0.1:8911')).toEqual({ ok: true, base: DEFAULT_API_BASE });
    expect(localStorage.getItem('norvale.api.base')).toBeNull();
    setApiBase('10.0.0.3');
    resetApiBase();
    expect(localStorage.getItem('norvale.api.base')).toBeNull();
  });

  it('refuses blanks and reports unusable storage', async () => {
    const { setApiBase } = await import('./address');
    expect(setApiBase('   ')).toEqual({ ok: false, error: '请输入服务器地址' });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    expect(setApiBase('10.0.0.2')).toEqual({ ok: false, error: '无法保存（浏览器存储不可用）' });
  });
});
