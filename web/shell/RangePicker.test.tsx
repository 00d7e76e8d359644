import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { presetRange, rangeButtonText } from './dateRange';
import { RangePicker } from './RangePicker';
import { TimeRangeProvider } from './TimeRangeProvider';
import { DatePicker } from './ui/DatePicker';

afterEach(cleanup);

beforeAll(() => {
  // Layout services the popovers ask for, which jsdom does not have.
  vi.stubGlobal(
    'ResizeObserver',
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
});

function Harness({ initial = '' }: { initial?: string }) {
  const [value, setValue] = useState(initial);
  return (
    <>
      <DatePicker value={value} onChange={setValue} aria-label="日期" />
      <output data-testid="value">{value}</output>
    </>
  );
}

describe('DatePicker', () => {
  it('shows the placeholder, then the chosen day with slashes', async () => {
    const user = userEvent.setup();
    render(<Harness initial="2026-02-10" />);
    const trigger = screen.getByRole('button', { name: '日期' });
    expect(trigger.textContent).toContain('2026/02/10');
    await user.click(trigger);
    expect(screen.getByText('2026 年 2月')).toBeTruthy();
    const heads = screen.getAllByText(/^[一二三四五六日]$/).map((el) => el.textContent);
    expect(heads).toEqual(['一', '二', '三', '四', '五', '六', '日']);
    // February 2026 begins on a Sunday: six blanks, then the 1st in the last column.
    const grid = screen.getByRole('grid');
    expect(grid.children[7 + 6]?.textContent).toBe('1');
    await user.click(screen.getByTitle('上个月'));
    expect(screen.getByText('2026 年 1月')).toBeTruthy();
    await user.click(screen.getByTitle('上一年'));
    expect(screen.getByText('2025 年 1月')).toBeTruthy();
    await user.click(within(grid).getByText('31'));
    expect(screen.getByTestId('value').textContent).toBe('2025-01-31');
    expect(screen.queryByRole('grid')).toBeNull();
  });

  it('"今天" picks today; Escape closes without a change', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const trigger = screen.getByRole('button', { name: '日期' });
    expect(trigger.textContent).toContain('选择日期');
    await user.click(trigger);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('grid')).toBeNull();
    expect(screen.getByTestId('value').textContent).toBe('');
    await user.click(trigger);
    await user.click(screen.getByText('今天'));
    const now = new Date();
    const today = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
    expect(screen.getByTestId('value').textContent).toBe(today);
  });
});

describe('RangePicker', () => {
  it('applies a preset, then a custom range entered backwards', { timeout: 20_000 }, async () => {
    const user = userEvent.setup();
    render(
      <TimeRangeProvider>
        <RangePicker />
      </TimeRangeProvider>,
    );
    const button = () => screen.getAllByRole('button')[0]!;
    expect(button().textContent).toContain(rangeButtonText(presetRange('thisMonth')));

    await user.click(button());
    await user.click(screen.getByRole('button', { name: '上月' }));
    expect(button().textContent).toContain(rangeButtonText(presetRange('lastMonth')));
    expect(screen.queryByText('自定义区间')).toBeNull();

    await user.click(button());
    expect(screen.getByRole('button', { name: '上月' }).getAttribute('aria-pressed')).toBe('true');
    // The pickers open on the current range, last month: choose the 20th, then the 5th.
    const { from } = presetRange('lastMonth');
    const month = from.slice(0, 8);
    const pick = async (label: string, day: number) => {
      await user.click(screen.getByRole('button', { name: label }));
      await user.click(within(screen.getByRole('grid')).getByText(String(day)));
    };
    await pick('开始日期', 20);
    await pick('结束日期', 5);
    await user.click(screen.getByRole('button', { name: '应用' }));
    expect(button().textContent).toContain(`${month}05 ~ ${month}20 (16 天)`);
  });
});
