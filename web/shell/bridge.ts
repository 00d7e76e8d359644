/**
 * The page side of the desktop host's bridge. This is the only module that touches
 * `window.__NORVALE_IPC__`; everything else calls the wrappers below, which never reject and
 * answer null where there is no host or the host failed.
 */

export type Unlisten = () => void;

export interface NorvaleWindowApi {
  minimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  isMaximized(): Promise<unknown>;
  close(): Promise<unknown>;
  startDragging(): Promise<unknown>;
}

/** What the host injects before the page's scripts run. */
export interface NorvaleIpc {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  window: NorvaleWindowApi;
}

declare global {
  interface Window {
    __NORVALE_IPC__?: NorvaleIpc;
    __NORVALE_SERVER__?: unknown;
  }
}

const TAG = '[bridge]';

function host(): NorvaleIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__NORVALE_IPC__;
}

/** True when the page runs inside the desktop host (decided once, when the page loads). */
export const isDesktop: boolean = host() !== undefined;

/** Calls a host command. Resolves to its result, or to null without a host or on failure. */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T | null> {
  const ipc = host();
  if (!ipc) return null;
  try {
    return ((await ipc.invoke(command, args)) ?? null) as T | null;
  } catch (err) {
    console.warn(TAG, command, '调用失败:', err);
    return null;
  }
}

export type InvokeOutcome<T> = { ok: true; value: T | null } | { ok: false; error: string };

/**
 * Like `invoke`, but a failing command answers its message instead of null, for callers that
 * must tell the user why something did not run. Without a host it answers `ok` false.
 */
export async function invokeOutcome<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<InvokeOutcome<T>> {
  const ipc = host();
  if (!ipc) return { ok: false, error: '非桌面环境' };
  try {
    return { ok: true, value: ((await ipc.invoke(command, args)) ?? null) as T | null };
  } catch (err) {
    console.warn(TAG, command, '调用失败:', err);
    return { ok: false, error: err instanceof Error ? err.message : String(err) };
  }
}

/**
 * Subscribes to a host event; `handler` receives the event's payload only. Resolves to the
 * function that ends the subscription, or to null without a host or when subscribing fails.
 */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten | null> {
  const ipc = host();
  if (!ipc) return null;
  try {
    const unlisten = await ipc.listen(event, (message) => handler(payloadOf(event, message) as T));
    return typeof unlisten === 'function' ? unlisten : null;
  } catch (err) {
    console.warn(TAG, `订阅 ${event} 失败:`, err);
    return null;
  }
}

// A host may deliver the event wrapped as { event, payload }; callers only ever see the payload.
function payloadOf(event: string, message: unknown): unknown {
  if (message && typeof message === 'object' && 'payload' in message && (message as { event?: unknown }).event === event) {
    return (message as { payload: unknown }).payload;
  }
  return message;
}

export async function minimizeWindow(): Promise<void> {
  const ipc = host();
  if (!ipc) return;
  try {
    await ipc.window.minimize();
  } catch (err) {
    console.warn('[窗口] 最小化失败:', err);
  }
}

/** Toggles maximise and answers the new state, or null without a host or on failure. */
export async function toggleMaximizeWindow(): Promise<boolean | null> {
  const ipc = host();
  if (!ipc) return null;
  try {
    await ipc.window.toggleMaximize();
    return Boolean(await ipc.window.isMaximized());
  } catch (err) {
    console.warn('[窗口] 切换最大化失败:', err);
    return null;
  }
}

export async function closeWindow(): Promise<void> {
  const ipc = host();
  if (!ipc) return;
  try {
    await ipc.window.close();
  } catch (err) {
    console.warn('[窗口] 关闭失败:', err);
  }
}

/** Starts moving the window with the mouse; call it while the left button is held on the drag strip. */
export function startWindowDrag(): void {
  const ipc = host();
  if (!ipc) return;
  try {
    ipc.window.startDragging().catch((err: unknown) => console.warn('[窗口] 拖动失败:', err));
  } catch (err) {
    console.warn('[窗口] 拖动失败:', err);
  }
}

export async function isWindowMaximized(): Promise<boolean | null> {
  const ipc = host();
  if (!ipc) return null;
  try {
    return Boolean(await ipc.window.isMaximized());
  } catch {
    return null;
  }
}
