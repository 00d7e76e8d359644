// The assistant panel's state and actions: availability, the streamed chunks, pictures, sending.
// Everything lives in memory for as long as the panel is mounted.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useAuth } from '../auth/AuthProvider';
import { roleName } from '../auth/roles';
import { storeName } from '../auth/userModel';
import { invoke, invokeOutcome, isDesktop, listen, type Unlisten } from '../shell/bridge';
import {
  applyChunk,
  type Asker,
  type Attachment,
  type Chunk,
  composeTask,
  hasRunning,
  isFinalChunk,
  type Message,
  PICTURE_ONLY_TEXT,
  pictureExtension,
  settleLastRunning,
  TIME_LIMIT_MESSAGE,
  TIME_LIMIT_MS,
} from './conversation';
import { prepareWorkdir, savedWorkdir } from './workdir';

export interface PingAnswer {
  ok: boolean;
  path?: string | null;
  version?: string;
  error?: string;
  stderr?: string;
}

const NO_SUBSCRIPTION = '[AI 助手] 当前构建不支持事件订阅，流式输出已禁用（不影响提问）';

function readAsDataUrl(file: File): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(file);
  });
}

export function useAssistant() {
  const { user, perms } = useAuth();
  const [messages, setMessages] = useState<readonly Message[]>([]);
  const [input, setInput] = useState('');
  const [busy, setBusyState] = useState(false);
  // Outside the desktop host the answer is known at once.
  const [available, setAvailable] = useState<boolean | null>(isDesktop ? null : false);
  const [ping, setPing] = useState<PingAnswer | null>(isDesktop ? null : { ok: false, error: '非桌面环境' });
  const [pending, setPending] = useState<readonly Attachment[]>([]);
  const [dragging, setDragging] = useState(false);
  // Read by the send action, which must see a busy state set a moment ago.
  const busyRef = useRef(false);
  const setBusy = useCallback((value: boolean) => {
    busyRef.current = value;
    setBusyState(value);
  }, []);

  useEffect(() => {
    let alive = true;
    if (!isDesktop) return;
    void invoke<PingAnswer>('agent_ping').then((answer) => {
      if (!alive) return;
      setAvailable(answer?.ok === true);
      setPing(answer ?? { ok: false, error: '无响应' });
    });
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    let disposed = false;
    let unlisten: Unlisten | null = null;
    void listen<Chunk>('agent://chunk', (payload) => {
      if (disposed || !payload || typeof payload !== 'object') return;
      setMessages((list) => applyChunk(list, payload));
      if (isFinalChunk(payload.kind)) setBusy(false);
    }).then((stop) => {
      if (stop === null) console.warn(NO_SUBSCRIPTION);
      else if (disposed) stop();
      else unlisten = stop;
    });
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, [setBusy]);

  const addFiles = useCallback(async (files: Iterable<File>) => {
    for (const file of files) {
      if (!file.type.startsWith('image/')) continue;
      const dataUrl = await readAsDataUrl(file);
      if (dataUrl === null) continue;
      const ext = pictureExtension(file.type);
      const path = isDesktop ? await invoke<string>('save_temp_image', { dataUrl, ext }) : null;
      const attachment = { dataUrl, path: typeof path === 'string' ? path : null, name: file.name || `截图.${ext}` };
      setPending((list) => [...list, attachment]);
    }
  }, []);

  const removePending = useCallback((index: number) => setPending((list) => list.filter((_, i) => i !== index)), []);
  const clearMessages = useCallback(() => setMessages([]), []);

  const asker = useMemo<Asker | null>(
    () =>
      user
        ? { name: user.name, username: user.username, role: user.role, roleName: roleName(user.role), storeName: storeName(user.store), perms }
        : null,
    [user, perms],
  );

  const send = useCallback(async () => {
    const question = input.trim();
    if ((question === '' && pending.length === 0) || busyRef.current) return;
    if (!isDesktop) {
      setMessages((list) => [...list, { role: 'system', text: '当前不在桌面环境，Agent 不可用' }]);
      return;
    }
    const task = composeTask(asker, question, pending);
    const images = pending.map((a) => a.dataUrl);
    setInput('');
    setPending([]);
    setBusy(true);
    setMessages((list) => [
      ...list,
      { role: 'user', text: question || PICTURE_ONLY_TEXT, images },
      { role: 'agent', text: '', status: 'running' },
    ]);
    const fail = (text: string) =>
      setMessages((list) => (hasRunning(list) ? [...settleLastRunning(list, 'error'), { role: 'system', text }] : list));

    let timer: ReturnType<typeof setTimeout> | undefined;
    try {
      const workdir = await prepareWorkdir(savedWorkdir());
      if (!workdir.ok) {
        fail(`调用失败: ${workdir.error}`);
        return;
      }
      const timeLimit = new Promise<never>((_, reject) => {
        timer = setTimeout(() => reject(new Error(TIME_LIMIT_MESSAGE)), TIME_LIMIT_MS);
      });
      const run = invokeOutcome<string>('run_agent', {
        id: `run-${Date.now()}`,
        task,
        ...(workdir.path ? { workdir: workdir.path } : {}),
      });
      const outcome = await Promise.race([run, timeLimit]);
      // A run that failed before sending any event (the agent could not be started) is an error,
      // not an empty answer.
      if (!outcome.ok) fail(`调用失败: ${outcome.error}`);
    } catch (err) {
      fail(`调用失败: ${String(err)}`);
    } finally {
      clearTimeout(timer);
      setBusy(false);
      setMessages((list) => settleLastRunning(list, 'done'));
    }
  }, [asker, input, pending, setBusy]);

  return {
    messages,
    input,
    setInput,
    busy,
    available,
    ping,
    pending,
    dragging,
    setDragging,
    addFiles,
    removePending,
    clearMessages,
    send,
  };
}

export type AssistantState = ReturnType<typeof useAssistant>;
