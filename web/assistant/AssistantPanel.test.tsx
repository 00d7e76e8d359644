import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../auth/userModel';

// Reading pictures and settling promises can take a while on a busy machine.
configure({ asyncUtilTimeout: 5000 });

type Handler = (payload: unknown) => void;

// The host as the bridge wrappers answer it; each test sets what the commands do.
const host = vi.hoisted(() => ({
  desktop: true,
  handlers: [] as Handler[],
  calls: [] as { command: string; args: Record<string, unknown> }[],
  ping: { ok: true, path: '/opt/dsh', version: '1.0.0' } as unknown,
  savePath: (ext: string): string | null => `/tmp/att/shot-1.${ext}`,
  workdir: { ok: true, path: '/data/诺维电竞仪表盘' } as unknown,
  run: (): Promise<{ ok: true; value: string } | { ok: false; error: string }> => new Promise(() => undefined),
  listenAnswer: 'subscribe' as 'subscribe' | 'null',
}));

vi.mock('../shell/bridge', () => ({
  get isDesktop() {
    return host.desktop;
  },
  invoke: async (command: string, args: Record<string, unknown> = {}) => {
    if (!host.desktop) return null;
    host.calls.push({ command, args });
    if (command === 'agent_ping') return host.ping;
    if (command === 'save_temp_image') return host.savePath(String(args.ext));
    if (command === 'agent_workdir') return host.workdir;
    return null;
  },
  invokeOutcome: async (command: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ command, args });
    return host.run();
  },
  listen: async (_event: string, handler: Handler) => {
    if (!host.desktop || host.listenAnswer === 'null') return null;
    host.handlers.push(handler);
    return () => (host.handlers = host.handlers.filter((h) => h !== handler));
  },
}));

const auth = vi.hoisted(() => ({ user: null as Partial<User> | null, perms: new Set<string>() }));
vi.mock('../auth/AuthProvider', () => ({ useAuth: () => ({ user: auth.user, perms: auth.perms }) }));
vi.mock('../auth/roles', () => ({ roleName: (id: string) => ({ owner: '老板', cashier: '收银员' })[id] ?? id }));
vi.mock('../auth/userModel', () => ({ storeName: (id: string) => ({ s1: '旗舰店' })[id] ?? id }));

const { AssistantPanel } = await import('./AssistantPanel');
const { TooltipProvider } = await import('../shell/ui/tooltip');

function renderPanel() {
  return render(
    <TooltipProvider>
      <AssistantPanel open onClose={() => undefined} />
    </TooltipProvider>,
  );
}

const emit = (kind: string, text = '') => act(() => host.handlers.forEach((h) => h({ id: 'whatever', kind, text })));
const input = () => screen.getByTestId('assistant-input') as HTMLTextAreaElement;
const picture = (name: string, type: string) => new File([new Uint8Array([1, 2, 3])], name, { type });
const runCalls = () => host.calls.filter((c) => c.command === 'run_agent');
const agentMessage = () => screen.getAllByTestId('assistant-message').filter((m) => m.dataset.role === 'agent').at(-1)!;

async function attach(files: File[], expected = files.length) {
  fireEvent.change(screen.getByTestId('assistant-picker'), { target: { files } });
  await waitFor(() => expect(screen.queryAllByTestId('pending-picture')).toHaveLength(expected));
}

async function ask(question: string) {
  fireEvent.change(input(), { target: { value: question } });
  fireEvent.keyDown(input(), { key: 'Enter' });
  await waitFor(() => expect(runCalls().length).toBeGreaterThan(0));
}

beforeEach(() => {
  Object.assign(host, {
    desktop: true,
    handlers: [],
    calls: [],
    ping: { ok: true, path: '/opt/dsh', version: '1.0.0' },
    savePath: (ext: string) => `/tmp/att/shot-1.${ext}`,
    workdir: { ok: true, path: '/data/诺维电竞仪表盘' },
    run: () => new Promise(() => undefined),
    listenAnswer: 'subscribe',
  });
  auth.user = { id: 'u1', name: '张三', username: 'zhang', role: 'owner', store: 's1' };
  auth.perms = new Set(['finance:view', 'ai:use', 'employee:view']);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the task sent to the agent', () => {
  it('tells who asks with no permissions, and names only the pictures the host saved', async () => {
    auth.user = { id: 'u2', name: '李四', username: 'li', role: 'cashier', store: 's2' };
    auth.perms = new Set();
    host.savePath = (ext) => (ext === 'jpg' ? null : `/tmp/att/shot-7.${ext}`);
    renderPanel();
    await attach([picture('', 'image/jpeg'), picture('notes.txt', 'text/plain'), picture('b.png', 'image/png')], 2);

    const pending = screen.getAllByTestId('pending-picture');
    expect(pending.map((p) => p.title)).toEqual(['截图.jpg', 'b.png']);
    expect(within(pending[0]).getByText('未落盘')).toBeTruthy();
    expect(within(pending[1]).queryByText('未落盘')).toBeNull();
    expect(host.calls.filter((c) => c.command === 'save_temp_image').map((c) => c.args.ext)).toEqual(['jpg', 'png']);

    await ask('  把收银台的按钮调大  ');
    expect(runCalls()[0].args).toEqual({
      id: expect.stringMatching(/^run-\d+$/),
      workdir: '/data/诺维电竞仪表盘',
      task: [
        '[当前用户] 李四（收银员）',
        '[账号] li',
        '[门店] s2',
        '[权限] 无',
        '[项目] 诺维电竞仪表盘',
        '[角色说明] 收银员，能收银、会员充值、查看商品与机位，不能查看财务与工资',
        '把收银台的按钮调大',
        '',
        '（随附图片，请先读取再处理：',
        '- /tmp/att/shot-7.png',
        '）',
      ].join('\n'),
    });
    // Both pictures are in the conversation; the input and the pending row are cleared.
    const user = screen.getAllByTestId('assistant-message')[0];
    expect(within(user).getAllByAltText('附件')).toHaveLength(2);
    expect(within(user).getByText('把收银台的按钮调大')).toBeTruthy();
    expect(input().value).toBe('');
    expect(screen.queryByTestId('assistant-pending')).toBeNull();
  });

  it('a picture alone makes a task of the context and the picture, and a message without a text bubble', async () => {
    renderPanel();
    await attach([picture('shot.png', 'image/png')]);
    fireEvent.click(screen.getByTestId('assistant-send'));
    await waitFor(() => expect(runCalls()).toHaveLength(1));
    expect(runCalls()[0].args.task).toBe(
      '[当前用户] 张三（老板）\n[账号] zhang\n[门店] 旗舰店\n[权限] ai:use, employee:view, finance:view\n' +
        '[项目] 诺维电竞仪表盘\n[角色说明] 老板，拥有全部权限\n\n\n（随附图片，请先读取再处理：\n- /tmp/att/shot-1.png\n）',
    );
    const user = screen.getAllByTestId('assistant-message')[0];
    expect(within(user).getByAltText('附件')).toBeTruthy();
    expect(within(user).queryByText('（图片）')).toBeNull();
  });

  it('sends nothing without text or picture, nor while a task runs; Shift+Enter does not send', async () => {
    renderPanel();
    fireEvent.change(input(), { target: { value: '   ' } });
    fireEvent.keyDown(input(), { key: 'Enter' });
    fireEvent.change(input(), { target: { value: '第一问' } });
    fireEvent.keyDown(input(), { key: 'Enter', shiftKey: true });
    expect(screen.getByTestId('assistant-send')).toHaveProperty('disabled', false);
    await ask('第一问');
    expect(input().disabled).toBe(true);
    expect(input().placeholder).toBe('执行中…');
    fireEvent.keyDown(input(), { key: 'Enter' });
    await act(async () => undefined);
    expect(runCalls()).toHaveLength(1);
  });
});

describe('the streamed output', () => {
  it('joins lines, ignores empty text, and a final event ends the run before the host answers', async () => {
    renderPanel();
    await ask('查一下今天的营业额');
    expect(within(agentMessage()).getByText('思考中…')).toBeTruthy();
    expect(screen.getByTestId('assistant-progress').textContent).toContain('正在启动 agent…');

    emit('stdout', '');
    expect(within(agentMessage()).getByText('思考中…')).toBeTruthy();
    expect(within(agentMessage()).getByText('执行中')).toBeTruthy();
    emit('stdout', 'a');
    emit('stderr', 'b');
    expect(within(agentMessage()).getByTestId('agent-text').textContent).toBe('a\nb');
    emit('done');
    expect(within(agentMessage()).getByText('完成')).toBeTruthy();
    expect(input().disabled).toBe(false);
    expect(screen.queryByTestId('assistant-progress')).toBeNull();
  });

  it("the host's time-limit error ends the run before the page's own timer; that timer fires later on a run that never answers", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderPanel();
    await ask('整理一下本月账单');
    emit('stdout', '读取中');
    emit('error', '执行超时（180秒），已终止');
    expect(agentMessage().dataset.status).toBe('error');
    expect(within(agentMessage()).getByTestId('agent-text').textContent).toBe('读取中\n执行超时（180秒），已终止');
    expect(within(agentMessage()).getByText('出错')).toBeTruthy();
    expect(input().disabled).toBe(false);

    // A second question whose run never answers: at 190 seconds the page gives up.
    await ask('再试一次');
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(screen.getByTestId('assistant-progress').textContent).toMatch(/正在分析任务….*5s/);
    await act(() => vi.advanceTimersByTimeAsync(185_000));
    expect(agentMessage().dataset.status).toBe('error');
    const system = screen.getAllByTestId('assistant-message').filter((m) => m.dataset.role === 'system');
    expect(system.map((m) => m.textContent)).toEqual(['调用失败: Error: 执行超时（超过 190 秒）']);
    expect(input().disabled).toBe(false);
  });

  it('a run the host could not start shows an error, not an empty success', async () => {
    host.run = async () => ({ ok: false, error: '无法启动 agent: No such file or directory' });
    renderPanel();
    await ask('你好');
    await waitFor(() => expect(agentMessage().dataset.status).toBe('error'));
    expect(screen.getByText('调用失败: 无法启动 agent: No such file or directory')).toBeTruthy();
  });

  it('a run that answers without a final event ends as done; no subscription only warns', async () => {
    host.listenAnswer = 'null';
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    host.run = async () => ({ ok: true, value: 'x\n' });
    renderPanel();
    await ask('你好');
    await waitFor(() => expect(agentMessage().dataset.status).toBe('done'));
    expect(warn).toHaveBeenCalledWith('[AI 助手] 当前构建不支持事件订阅，流式输出已禁用（不影响提问）');
  });

  it('a working folder the host cannot make is reported and the agent is not started', async () => {
    localStorage.setItem('norvale.assistant.workdir', '/srv/locked/work');
    host.workdir = { ok: false, path: '/srv/locked/work', error: '无法创建工作目录: Permission denied' };
    renderPanel();
    fireEvent.change(input(), { target: { value: '你好' } });
    fireEvent.keyDown(input(), { key: 'Enter' });
    expect(await screen.findByText('调用失败: 无法创建工作目录: Permission denied')).toBeTruthy();
    expect(host.calls.find((c) => c.command === 'agent_workdir')?.args).toEqual({ path: '/srv/locked/work' });
    expect(runCalls()).toHaveLength(0);
    expect(agentMessage().dataset.status).toBe('error');
    localStorage.clear();
  });
});

describe('availability', () => {
  it('shows the ping failure with its path and the help text', async () => {
    host.ping = { ok: false, path: '/usr/bin/dsh', error: '退出码 1', stderr: 'boom' };
    renderPanel();
    expect(screen.getByTestId('assistant-status').textContent).toBe('检测中');
    await waitFor(() => expect(screen.getByTestId('assistant-status').textContent).toBe('不可用'));
    const box = screen.getByTestId('assistant-unavailable');
    expect(box.textContent).toContain('AI 助手不可用');
    expect(box.textContent).toContain('退出码 1');
    expect(box.textContent).toContain('路径：/usr/bin/dsh');
    expect(box.textContent).toContain('排查：确认已安装 DSH');
  });

  it('in a plain browser says so, sends nothing to a host, and lets a text paste through', async () => {
    host.desktop = false;
    renderPanel();
    expect(screen.getByTestId('assistant-status').textContent).toBe('不可用');
    expect(screen.getByTestId('assistant-unavailable').textContent).toContain('非桌面环境');
    const paste = new Event('paste', { bubbles: true, cancelable: true });
    Object.assign(paste, { clipboardData: { items: [{ kind: 'string', type: 'text/plain', getAsFile: () => null }] } });
    input().dispatchEvent(paste);
    expect(paste.defaultPrevented).toBe(false);

    fireEvent.change(input(), { target: { value: '你好' } });
    fireEvent.click(screen.getByTestId('assistant-send'));
    expect(await screen.findByText('当前不在桌面环境，Agent 不可用')).toBeTruthy();
    expect(host.calls).toEqual([]);
  });
});
