import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NorvaleIpc } from './bridge';

type Download = typeof import('./download');

/** Loads the module as a page would, with or without the host's injected interface. */
async function loadDownload(ipc?: NorvaleIpc): Promise<Download> {
  vi.resetModules();
  if (ipc) window.__NORVALE_IPC__ = ipc;
  else delete window.__NORVALE_IPC__;
  return import('./download');
}

interface Click {
  href: string;
  download: string;
  inPage: boolean;
}

let clicks: Click[];
let onClick: (click: Click) => void;
let urls: string[];
let revoked: string[];

beforeEach(() => {
  clicks = [];
  onClick = () => undefined;
  urls = [];
  revoked = [];
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    const click = { href: this.href, download: this.download, inPage: this.isConnected };
    clicks.push(click);
    onClick(click);
  });
  // jsdom has no object URLs.
  Object.assign(URL, {
    createObjectURL: (blob: Blob) => {
      const url = `blob:http://127.0.0.1:17650/${urls.length + 1}-${blob.size}`;
      urls.push(url);
      return url;
    },
    revokeObjectURL: (url: string) => void revoked.push(url),
  });
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__NORVALE_IPC__;
  const fake = URL as Partial<Pick<typeof URL, 'createObjectURL' | 'revokeObjectURL'>>;
  delete fake.createObjectURL;
  delete fake.revokeObjectURL;
});

/** The injected interface of a window; `deliver` sends an event the way the host does. */
function fakeWindow() {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const unlistened: string[] = [];
  const ipc: NorvaleIpc = {
    invoke: vi.fn(async () => null),
    listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => {
        handlers.get(event)!.delete(handler);
        unlistened.push(event);
      };
    }),
    window: {} as NorvaleIpc['window'],
  };
  const deliver = (event: string, payload: unknown) => {
    for (const handler of handlers.get(event) ?? []) handler(payload);
  };
  return { ipc, handlers, unlistened, deliver };
}

const blob = () => new Blob([new Uint8Array([0x50, 0x4b, 3, 4, 0, 255])]);

describe('in a plain browser', () => {
  it('clicks a download link on an object URL, answers ok at once and revokes the URL later', async () => {
    vi.useFakeTimers();
    const { saveDownload, BROWSER_REVOKE_DELAY_MS } = await loadDownload();
    await expect(saveDownload(blob(), '收支明细_2025-01-01_2025-01-31.xlsx')).resolves.toEqual({ ok: true });
    expect(clicks).toEqual([{ href: urls[0], download: '收支明细_2025-01-01_2025-01-31.xlsx', inPage: true }]);
    expect(document.querySelectorAll('a').length).toBe(0);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(BROWSER_REVOKE_DELAY_MS);
    expect(revoked).toEqual(urls);
  });
});

describe('in the desktop window', () => {
  it("subscribes before clicking and answers with the window's report of where the file went", async () => {
    const host = fakeWindow();
    onClick = () => {
      expect(host.handlers.get('download://done')?.size).toBe(1);
      expect(revoked).toEqual([]);
      // The host wraps nothing; the bridge hands on the payload as it is.
      setTimeout(() => host.deliver('download://done', { ok: true, path: '/home/u/下载/export.xlsx', name: 'export.xlsx' }), 5);
    };
    const { saveDownload } = await loadDownload(host.ipc);
    await expect(saveDownload(blob(), 'export.xlsx')).resolves.toEqual({ ok: true, path: '/home/u/下载/export.xlsx' });
    expect(clicks).toEqual([{ href: urls[0], download: 'export.xlsx', inPage: true }]);
    expect(host.ipc.listen).toHaveBeenCalledWith('download://done', expect.any(Function));
    expect(host.unlistened).toEqual(['download://done']);
    expect(revoked).toEqual(urls);
  });

  it('answers a cancelled save and a failed one with their messages', async () => {
    const host = fakeWindow();
    const answers = [
      { ok: false, cancelled: true, error: '已取消保存' },
      { ok: false, cancelled: false, error: '保存失败: Permission denied' },
      { ok: false },
    ];
    onClick = () => {
      const answer = answers.shift();
      setTimeout(() => host.deliver('download://done', answer), 0);
    };
    const { saveDownload } = await loadDownload(host.ipc);
    await expect(saveDownload(blob(), 'a.xlsx')).resolves.toEqual({ ok: false, cancelled: true, error: '已取消保存' });
    await expect(saveDownload(blob(), 'b.xlsx')).resolves.toEqual({
      ok: false,
      cancelled: false,
      error: '保存失败: Permission denied',
    });
    await expect(saveDownload(blob(), 'c.xlsx')).resolves.toEqual({ ok: false, cancelled: false, error: '保存失败' });
    expect(revoked).toEqual(urls);
    expect(host.unlistened).toHaveLength(3);
  });

  it('runs saves one at a time so that each gets its own answer', async () => {
    const host = fakeWindow();
    const { saveDownload } = await loadDownload(host.ipc);
    const first = saveDownload(blob(), 'first.xlsx');
    const second = saveDownload(blob(), 'second.xlsx');
    await vi.waitFor(() => expect(clicks).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(clicks.map((c) => c.download)).toEqual(['first.xlsx']); // the second waits
    host.deliver('download://done', { ok: false, cancelled: true, error: '已取消保存' });
    await expect(first).resolves.toEqual({ ok: false, cancelled: true, error: '已取消保存' });
    await vi.waitFor(() => expect(clicks).toHaveLength(2));
    expect(clicks[1].download).toBe('second.xlsx');
    host.deliver('download://done', { ok: true, path: '/tmp/second.xlsx', name: 'second.xlsx' });
    await expect(second).resolves.toEqual({ ok: true, path: '/tmp/second.xlsx' });
  });

  it('gives up after the time limit without an answer', async () => {
    vi.useFakeTimers();
    const host = fakeWindow();
    const { saveDownload, SAVE_TIME_LIMIT_MS } = await loadDownload(host.ipc);
    let outcome: unknown;
    void saveDownload(blob(), 'slow.xlsx').then((value) => (outcome = value));
    await vi.advanceTimersByTimeAsync(SAVE_TIME_LIMIT_MS - 1000);
    expect(clicks).toHaveLength(1);
    expect(outcome).toBeUndefined();
    expect(revoked).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(outcome).toEqual({ ok: false, error: '等待保存结果超时' });
    expect(revoked).toEqual(urls);
    expect(host.unlistened).toEqual(['download://done']);
  });

  it('still saves, answering ok, when the window cannot be listened to', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const host = fakeWindow();
    host.ipc.listen = vi.fn(async () => Promise.reject(new Error('denied')));
    const { saveDownload } = await loadDownload(host.ipc);
    await expect(saveDownload(blob(), 'export.xlsx')).resolves.toEqual({ ok: true });
    expect(clicks.map((c) => c.download)).toEqual(['export.xlsx']);
  });
});
