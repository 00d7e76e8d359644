import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmProvider, type ConfirmOptions, useConfirm } from './ConfirmProvider';
import { ErrorBoundary } from './ErrorBoundary';

afterEach(cleanup);

function Asker({ options, onAnswer }: { options: ConfirmOptions; onAnswer: (answer: boolean) => void }) {
  const confirm = useConfirm();
  return (
    <button type="button" onClick={() => void confirm(options).then(onAnswer)}>
      ask
    </button>
  );
}

async function ask(options: ConfirmOptions) {
  const onAnswer = vi.fn();
  render(
    <ConfirmProvider>
      <Asker options={options} onAnswer={onAnswer} />
    </ConfirmProvider>,
  );
  await userEvent.click(screen.getByText('ask'));
  return onAnswer;
}

describe('the confirmation dialog', () => {
  const options = { title: '退出登录', message: '当前账号：张三（老板）\n退出后需要重新输入密码。', confirmText: '退出登录', danger: true };

  it('shows the options, keeps line breaks and focuses the confirm button', async () => {
    await ask(options);
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('当前账号：张三（老板）\n退出后需要重新输入密码。');
    expect(screen.getByRole('button', { name: '取消' })).toBeTruthy();
    expect(document.activeElement?.textContent).toBe('退出登录');
    expect(screen.getByTitle('关闭（Esc）')).toBeTruthy();
  });

  it.each([
    ['Enter', (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Enter}'), true],
    ['Escape', (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}'), false],
    ['the confirm button', (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getAllByRole('button', { name: '退出登录' }).at(-1)!), true],
    ['the cancel button', (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: '取消' })), false],
    ['the close cross', (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByTitle('关闭（Esc）')), false],
  ])('%s answers and closes the dialog', async (_, press, expected) => {
    const onAnswer = await ask(options);
    const user = userEvent.setup();
    // Focus elsewhere: the keys belong to the dialog wherever the focus is.
    (document.activeElement as HTMLElement | null)?.blur();
    await press(user);
    expect(onAnswer).toHaveBeenCalledWith(expected);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('defaults its button texts and refuses use outside the provider', async () => {
    await ask({ title: '删除？' });
    expect(screen.getByRole('button', { name: '确定' })).toBeTruthy();
    expect(screen.getByRole('button', { name: '取消' })).toBeTruthy();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Asker options={options} onAnswer={() => {}} />)).toThrow('useConfirm must be used within ConfirmProvider');
  });
});

describe('the error catcher', () => {
  function Boom({ broken }: { broken: boolean }) {
    if (broken && !(globalThis as { fixed?: boolean }).fixed) throw new Error('账目读取失败');
    return <p>账目正常</p>;
  }

  it('shows the labelled panel with the message and renders the subtree again on "重试"', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(
      <ErrorBoundary label="财务信息">
        <Boom broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('heading').textContent).toBe('财务信息 渲染出错');
    expect(screen.getByText('账目读取失败')).toBeTruthy();
    expect(screen.getByText('查看组件栈')).toBeTruthy();
    expect(errors).toHaveBeenCalledWith('[ErrorBoundary] 捕获到错误:', expect.any(Error));
    expect(errors).toHaveBeenCalledWith('[ErrorBoundary] 组件栈:', expect.stringContaining('Boom'));

    (globalThis as { fixed?: boolean }).fixed = true;
    await userEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(screen.getByText('账目正常')).toBeTruthy();
    delete (globalThis as { fixed?: boolean }).fixed;
  });

  it('says "页面渲染出错" without a label', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(
      <ErrorBoundary>
        <Boom broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('heading').textContent).toBe('页面渲染出错');
  });
});
