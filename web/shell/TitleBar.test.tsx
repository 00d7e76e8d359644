import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The host's window functions, as the bridge wrappers answer them.
const host = vi.hoisted(() => ({
  desktop: true,
  maximized: false as boolean | null,
  toggleAnswer: true as boolean | null,
  drag: vi.fn(),
  minimize: vi.fn(async () => undefined),
  close: vi.fn(async () => undefined),
}));

vi.mock('./bridge', () => ({
  get isDesktop() {
    return host.desktop;
  },
  isWindowMaximized: async () => host.maximized,
  toggleMaximizeWindow: async () => host.toggleAnswer,
  minimizeWindow: host.minimize,
  closeWindow: host.close,
  startWindowDrag: host.drag,
}));

const { TitleBar } = await import('./TitleBar');
const { PageHeader } = await import('./PageHeader');
const { TooltipProvider } = await import('./ui/tooltip');

afterEach(cleanup);
beforeEach(() => {
  host.desktop = true;
  host.maximized = false;
  host.toggleAnswer = true;
  vi.clearAllMocks();
});

describe('the title bar', () => {
  it('takes the maximised state at mount and after a toggle; a failed toggle leaves it', async () => {
    host.maximized = true;
    render(<TitleBar />);
    expect(await screen.findByTitle('还原')).toBeTruthy();
    host.toggleAnswer = false;
    await userEvent.click(screen.getByTitle('还原'));
    expect(await screen.findByTitle('最大化')).toBeTruthy();
    host.toggleAnswer = null;
    await userEvent.click(screen.getByTitle('最大化'));
    await waitFor(() => expect(screen.getByTitle('最大化')).toBeTruthy());
  });

  it('drags on a primary press of the strip, not on a second click nor on a control; a double click toggles', async () => {
    render(
      <>
        <TitleBar />
        <button type="button">切换侧边栏</button>
      </>,
    );
    const strip = screen.getByTestId('title-bar');
    await userEvent.click(screen.getByText('切换侧边栏'));
    expect(host.drag).not.toHaveBeenCalled();
    await userEvent.pointer({ keys: '[MouseLeft]', target: strip });
    expect(host.drag).toHaveBeenCalledTimes(1);
    await userEvent.pointer({ keys: '[MouseRight]', target: strip });
    expect(host.drag).toHaveBeenCalledTimes(1);
    await userEvent.dblClick(strip);
    expect(host.drag).toHaveBeenCalledTimes(2);
    expect(await screen.findByTitle('还原')).toBeTruthy();
    await userEvent.click(screen.getByTitle('最小化'));
    await userEvent.click(screen.getByTitle('关闭'));
    expect(host.minimize).toHaveBeenCalledOnce();
    expect(host.close).toHaveBeenCalledOnce();
  });

  it('is left out in a plain browser, and so is the header’s reserve', () => {
    host.desktop = false;
    const { container } = render(
      <TooltipProvider>
        <TitleBar />
        <PageHeader assistantOpen={false} onToggleAssistant={() => {}} onToggleSidebar={() => {}} />
      </TooltipProvider>,
    );
    expect(screen.queryByTestId('title-bar')).toBeNull();
    expect(screen.queryByTitle('关闭')).toBeNull();
    expect((container.querySelector('header') as HTMLElement).style.paddingRight).toBe('');
  });

  it('the header keeps 144 px for the window buttons and a gap in the desktop host', () => {
    const { container } = render(<PageHeader assistantOpen onToggleAssistant={() => {}} onToggleSidebar={() => {}} />);
    expect((container.querySelector('header') as HTMLElement).style.paddingRight).toBe('144px');
    expect(screen.queryByTestId('assistant-button')).toBeNull();
    expect(screen.getByRole('heading').textContent).toBe('数据总览');
  });
});
