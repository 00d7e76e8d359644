import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NorvaleIpc } from './bridge';

async function loadBridge(invoke?: NorvaleIpc['invoke']) {
  vi.resetModules();
  if (invoke) window.__NORVALE_IPC__ = { invoke, listen: vi.fn(), window: {} as NorvaleIpc['window'] };
  else delete window.__NORVALE_IPC__;
  return import('./bridge');
}

afterEach(() => {
  delete window.__NORVALE_IPC__;
});

describe('invokeOutcome', () => {
  it("answers the command's value, or its failure message where invoke would answer null", async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const bridge = await loadBridge(async (command) => {
      if (command === 'run_agent') throw new Error('无法启动 agent: No such file or directory');
      if (command === 'plain') throw '拒绝访问';
      return command === 'empty' ? '' : undefined;
    });
    await expect(bridge.invokeOutcome('run_agent', { id: 'run-1' })).resolves.toEqual({
      ok: false,
      error: '无法启动 agent: No such file or directory',
    });
    await expect(bridge.invokeOutcome('plain')).resolves.toEqual({ ok: false, error: '拒绝访问' });
    await expect(bridge.invokeOutcome('empty')).resolves.toEqual({ ok: true, value: '' });
    await expect(bridge.invokeOutcome('nothing')).resolves.toEqual({ ok: true, value: null });
    expect(warn).toHaveBeenCalledTimes(2);
  });

  it('says so without a host', async () => {
    const bridge = await loadBridge();
    await expect(bridge.invokeOutcome('run_agent')).resolves.toEqual({ ok: false, error: '非桌面环境' });
  });
});
