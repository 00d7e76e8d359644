import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NorvaleIpc } from './bridge';

type Bridge = typeof import('./bridge');

/** Loads the bridge module as a page would, with or without the host's injected interface. */
async function loadBridge(ipc?: NorvaleIpc): Promise<Bridge> {
  vi.resetModules();
  if (ipc) window.__NORVALE_IPC__ = ipc;
  else delete window.__NORVALE_IPC__;
  return import('./bridge');
}

function fakeHost(over: Partial<NorvaleIpc> = {}, windowOver: Partial<NorvaleIpc['window']> = {}): NorvaleIpc {
  let maximized = false;
  return {
    invoke: vi.fn(async (command: string) => (command === 'read_server_config' ? '{"base":"x"}' : null)),
    listen: vi.fn(async () => () => undefined),
    window: {
      minimize: vi.fn(async () => null),
      toggleMaximize: vi.fn(async () => {
        maximized = !maximized;
        return maximized;
      }),
      isMaximized: vi.fn(async () => maximized),
      close: vi.fn(async () => null),
      startDragging: vi.fn(async () => null),
      ...windowOver,
    },
    ...over,
  };
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__NORVALE_IPC__;
});

describe('in a plain browser', () => {
  it('does nothing, answers null and logs nothing', async () => {
    const bridge = await loadBridge();
    expect(bridge.isDesktop).toBe(false);
    await expect(bridge.invoke('read_server_config')).resolves.toBeNull();
    await expect(bridge.listen('agent://chunk', () => undefined)).resolves.toBeNull();
    await expect(bridge.toggleMaximizeWindow()).resolves.toBeNull();
    await expect(bridge.isWindowMaximized()).resolves.toBeNull();
    await expect(bridge.minimizeWindow()).resolves.toBeUndefined();
    await expect(bridge.closeWindow()).resolves.toBeUndefined();
    expect(() => bridge.startWindowDrag()).not.toThrow();
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('inside the desktop host', () => {
  it('invoke passes the command and arguments and answers the result', async () => {
    const host = fakeHost();
    const bridge = await loadBridge(host);
    expect(bridge.isDesktop).toBe(true);
    await expect(bridge.invoke('read_server_config')).resolves.toBe('{"base":"x"}');
    await bridge.invoke('run_agent', { id: 'run-1', task: 't', workdir: null });
    expect(host.invoke).toHaveBeenLastCalledWith('run_agent', { id: 'run-1', task: 't', workdir: null });
  });

  it('invoke turns a failing command into null and one warning', async () => {
    const failure = new Error('写入失败: 权限不足');
    const bridge = await loadBridge(fakeHost({ invoke: vi.fn(async () => Promise.reject(failure)) }));
    await expect(bridge.invoke('write_server_config', { base: 'x' })).resolves.toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[bridge]', 'write_server_config', '调用失败:', failure);
  });

  it('listen hands the handler only the payload and answers the unlisten function', async () => {
    let deliver: (message: unknown) => void = () => undefined;
    const unlisten = vi.fn();
    const host = fakeHost({
      listen: vi.fn(async (_event: string, handler: (payload: unknown) => void) => {
        deliver = handler;
        return unlisten;
      }),
    });
    const bridge = await loadBridge(host);
    const payloads: unknown[] = [];
    const stop = await bridge.listen('agent://chunk', (payload) => payloads.push(payload));
    deliver({ id: 'run-1', kind: 'stdout', text: 'a' });
    deliver({ event: 'agent://chunk', payload: { id: 'run-1', kind: 'done', text: '' } });
    expect(payloads).toEqual([
      { id: 'run-1', kind: 'stdout', text: 'a' },
      { id: 'run-1', kind: 'done', text: '' },
    ]);
    stop?.();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it('listen answers null and warns when subscribing fails', async () => {
    const failure = new Error('denied');
    const bridge = await loadBridge(fakeHost({ listen: vi.fn(async () => Promise.reject(failure)) }));
    await expect(bridge.listen('agent://chunk', () => undefined)).resolves.toBeNull();
    expect(warn).toHaveBeenCalledWith('[bridge]', '订阅 agent://chunk 失败:', failure);
  });

  it('the window functions act through the window interface', async () => {
    const host = fakeHost();
    const bridge = await loadBridge(host);
    await expect(bridge.toggleMaximizeWindow()).resolves.toBe(true);
    await expect(bridge.isWindowMaximized()).resolves.toBe(true);
    await expect(bridge.toggleMaximizeWindow()).resolves.toBe(false);
    await bridge.minimizeWindow();
    await bridge.closeWindow();
    bridge.startWindowDrag();
    expect(host.window.minimize).toHaveBeenCalledTimes(1);
    expect(host.window.close).toHaveBeenCalledTimes(1);
    expect(host.window.startDragging).toHaveBeenCalledTimes(1);
    expect(host.invoke).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it('window failures are logged with their own messages and answer null', async () => {
    const failure = new Error('shell error');
    const reject = vi.fn(async () => Promise.reject(failure));
    const bridge = await loadBridge(
      fakeHost({}, { minimize: reject, toggleMaximize: reject, isMaximized: reject, close: reject, startDragging: reject }),
    );
    await bridge.minimizeWindow();
    await expect(bridge.toggleMaximizeWindow()).resolves.toBeNull();
    await bridge.closeWindow();
    bridge.startWindowDrag();
    await expect(bridge.isWindowMaximized()).resolves.toBeNull();
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(4));
    expect(warn.mock.calls).toEqual([
      ['[窗口] 最小化失败:', failure],
      ['[窗口] 切换最大化失败:', failure],
      ['[窗口] 关闭失败:', failure],
      ['[窗口] 拖动失败:', failure],
    ]);
  });
});
