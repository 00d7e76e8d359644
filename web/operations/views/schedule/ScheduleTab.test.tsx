import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { resetHolidaysForTests } from '../../../money/holidays';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { reloadConfig } from '../../../stores/config';
import { installFakeService, type FakeService } from '../../../stores/fakeService';
import { reloadEmployees } from '../../employees';
import { getShift, reloadSchedule, scheduleIdle } from '../../schedule';
import { ScheduleTab } from './ScheduleTab';

let service: FakeService;

const employee = (id: string, name: string, post: string, hireDate: string, status = '在职') => ({ id, code: id, name, post, hireDate, status });

// The observed width of the grid container, for the column-width cases.
let observedWidth = 0;
class FixedResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {}
  observe(): void {
    this.callback([{ contentRect: { width: observedWidth } } as ResizeObserverEntry], this as unknown as ResizeObserver);
  }
  disconnect(): void {}
  unobserve(): void {}
}

beforeEach(async () => {
  // What Radix Select calls on elements and jsdom lacks.
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
  localStorage.clear();
  resetHolidaysForTests();
  setToken('token-1');
  observedWidth = 0;
  vi.stubGlobal('ResizeObserver', FixedResizeObserver);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 9, 8, 10, 0));
  service = installFakeService();
  service.on('GET', '/employees', () => [
    employee('e1', '张三', '网管', '2024-01-01'),
    employee('e2', '李四', '收银员', '2025-03-01'),
    employee('e3', '王五', '网管', '2023-01-01', '离职'),
  ]);
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/holidays', () => ({ ok: false }));
  service.on('GET', '/schedules', () => [
    { employeeId: 'e1', date: '2026-10-01', shift: 'morning' },
    { employeeId: 'e1', date: '2026-10-02', shift: 'off' },
    { employeeId: 'e3', date: '2026-10-01', shift: 'night' },
    { employeeId: 'e2', date: '2026-10-01', shift: 'mystery' },
  ]);
  service.on('POST', '/schedules', () => ({ ok: true }));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  await Promise.all([reloadConfig(), reloadEmployees(), reloadSchedule()]);
});

afterEach(async () => {
  cleanup();
  await scheduleIdle();
  setToken(null);
  vi.useRealTimers();
});

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const MANAGER = can(PERM.STAFF_VIEW, PERM.STAFF_SCHEDULE);
const CASHIER = can(PERM.STAFF_VIEW);

function show(who = MANAGER) {
  return render(
    <ConfirmProvider>
      <ScheduleTab can={who} />
    </ConfirmProvider>,
  );
}

const cell = (employeeId: string, date: string) => document.querySelector(`tr[data-employee="${employeeId}"] td[data-date="${date}"]`) as HTMLElement;
const wheel = (target: HTMLElement, deltaY: number) => {
  const event = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true });
  act(() => {
    target.dispatchEvent(event);
  });
  return event.defaultPrevented;
};

describe('schedule tab', () => {
  it('lists the employees not resigned and counts everyone on duty', () => {
    show();
    expect(screen.getByTestId('schedule-month').textContent).toBe('2026 年 10 月');
    expect(screen.getByTestId('schedule-description').textContent).toBe('2026 年 10 月 · 2 名在职员工 · 点击格子选择班次；选中后可用滚轮快速切换');
    expect(screen.getAllByTestId('row-name').map((n) => n.textContent)).toEqual(['李四', '张三']);
    // e3 has resigned and is not listed; the cell still counts; "off" rests; an unknown id works.
    const onDuty = screen.getByTestId('on-duty-row');
    expect(onDuty.querySelector('td[data-date="2026-10-01"]')!.textContent).toBe('3');
    expect(onDuty.querySelector('td[data-date="2026-10-02"]')!.textContent).toBe('0');
    expect(cell('e2', '2026-10-01').title).toBe('2026-10-01 李四 · mystery · 国庆\n点击选中后可用滚轮切换');
    expect(cell('e2', '2026-10-01').querySelector('[data-tone]')!.getAttribute('data-tone')).toBe('neutral');
    const tags = screen.getAllByTestId('holiday-tag');
    expect(tags[0]!.textContent).toBe('国庆');
    expect(tags[0]!.title).toBe('法定假日：国庆');
    expect(document.querySelector('th[data-today="true"]')!.getAttribute('data-day')).toBe('2026-10-08');
    const hours = within(screen.getByTestId('hours-card'));
    const zhang = hours.getByText('张三').closest('tr')!;
    expect([...zhang.querySelectorAll('td')].map((td) => td.textContent)).toEqual(['张三', '网管', '1 天', '1 天', '8 h', '8.0 h']);
  });

  it('sets a cell by the menu, switches it by the wheel over that cell only, and lets go on Escape', async () => {
    const user = userEvent.setup();
    show();
    await user.click(cell('e1', '2026-10-05'));
    const menu = screen.getByTestId('shift-menu');
    expect(within(menu).getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['早早班8h', '中中班8h', '晚晚班8h', '休休息0h', '×清空']);
    await user.click(within(menu).getByText('晚班'));
    expect(screen.queryByTestId('shift-menu')).toBeNull();
    expect(getShift('2026-10-05', 'e1')).toBe('night');
    expect(cell('e1', '2026-10-05').dataset.selected).toBe('true');

    expect(wheel(cell('e1', '2026-10-05'), 100)).toBe(true);
    expect(getShift('2026-10-05', 'e1')).toBe('off');
    expect(wheel(cell('e1', '2026-10-05'), 100)).toBe(true);
    expect(getShift('2026-10-05', 'e1')).toBe('morning');
    expect(wheel(cell('e1', '2026-10-05'), -100)).toBe(true);
    expect(getShift('2026-10-05', 'e1')).toBe('off');
    // Elsewhere the wheel scrolls.
    expect(wheel(cell('e1', '2026-10-06'), 100)).toBe(false);
    expect(getShift('2026-10-06', 'e1')).toBeUndefined();

    await user.click(cell('e1', '2026-10-05'));
    expect(within(screen.getByTestId('shift-menu')).getByText('休息').closest('button')!.dataset.current).toBe('true');
    await user.keyboard('{Escape}');
    expect(screen.queryByTestId('shift-menu')).toBeNull();
    expect(cell('e1', '2026-10-05').dataset.selected).toBeUndefined();
    expect(wheel(cell('e1', '2026-10-05'), 100)).toBe(false);
  });

  it('closes the menu on a press outside it and on a change of month, and clears a cell', async () => {
    const user = userEvent.setup();
    show();
    await user.click(cell('e1', '2026-10-01'));
    await user.click(within(screen.getByTestId('shift-menu')).getByText('清空'));
    expect(getShift('2026-10-01', 'e1')).toBeUndefined();
    await user.click(cell('e1', '2026-10-03'));
    fireEvent.mouseDown(screen.getByTestId('hours-card'));
    expect(screen.queryByTestId('shift-menu')).toBeNull();
    await user.click(cell('e1', '2026-10-03'));
    await user.click(screen.getByTitle('下个月'));
    expect(screen.queryByTestId('shift-menu')).toBeNull();
    expect(screen.getByTestId('schedule-month').textContent).toBe('2026 年 11 月');
  });

  it('gives a cashier no menu, no wheel and no editing hints', async () => {
    const user = userEvent.setup();
    show(CASHIER);
    expect(screen.getByTestId('schedule-description').textContent).toBe('2026 年 10 月 · 2 名在职员工');
    await user.click(cell('e1', '2026-10-12'));
    expect(screen.queryByTestId('shift-menu')).toBeNull();
    expect(wheel(cell('e1', '2026-10-12'), 100)).toBe(false);
    expect(cell('e1', '2026-10-12').title).toBe('2026-10-12 张三 · 未排班');
    expect(screen.queryByText('复制上周排班')).toBeNull();
  });

  it.each([
    [1000, 2, '88px', '32px', 88 + 32 * 28],
    [600, 2, '88px', '22px', 88 + 22 * 28],
    [1400, 10, '110px', '41px', 110 + 41 * 31],
  ])('in a %i px container month %i gets a %s first column and %s days', async (width, monthNumber, first, day, total) => {
    observedWidth = width;
    vi.setSystemTime(new Date(2026, monthNumber - 1, 8));
    show();
    const cols = [...document.querySelectorAll('colgroup col')].map((c) => (c as HTMLElement).style.width);
    expect(cols[0]).toBe(first);
    expect(new Set(cols.slice(1))).toEqual(new Set([day]));
    expect((document.querySelector('[data-testid="schedule-grid"] table') as HTMLElement).style.width).toBe(`${total}px`);
  });

  it('offers "恢复初始" while cells are queued and drops them when confirmed', async () => {
    const user = userEvent.setup();
    service.setDown(true);
    show();
    expect(screen.queryByText('恢复初始')).toBeNull();
    await user.click(cell('e1', '2026-10-05'));
    await user.click(within(screen.getByTestId('shift-menu')).getByText('中班'));
    await scheduleIdle();
    await user.click(await screen.findByText('恢复初始'));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('将清除本机的所有排班改动，恢复到初始数据。');
    await user.click(within(dialog).getByRole('button', { name: '恢复' }));
    await vi.waitFor(() => expect(screen.queryByText('恢复初始')).toBeNull());
    expect(getShift('2026-10-05', 'e1')).toBeUndefined();
  });

  it('copies last week onto a chosen week of the month after naming the cells', async () => {
    const user = userEvent.setup();
    show();
    for (const [date, name] of [['2026-10-05', '早班'], ['2026-10-06', '晚班']] as const) {
      await user.click(cell('e2', date));
      await user.click(within(screen.getByTestId('shift-menu')).getByText(name));
    }
    await user.click(screen.getByText('复制上周排班'));
    const dialog = screen.getByTestId('copy-week-dialog');
    // Today (10-08) lies in the week of 10-05, whose week before is 09-28 to 10-04.
    expect(within(dialog).getByTestId('copy-week-summary').textContent).toBe(
      '将把上周（2026-09-28 至 2026-10-04）2 名员工的排班复制到 2026-10-05 至 2026-10-11，共改动 5 格，其中 2 格因上周未排班将被清空。',
    );
    await user.click(within(dialog).getByRole('combobox', { name: '复制到' }));
    await user.click(screen.getByRole('option', { name: '10-12 ~ 10-18' }));
    expect(within(dialog).getByTestId('copy-week-summary').textContent).toContain('共改动 2 格。');
    await user.click(within(dialog).getByRole('button', { name: '复制 2 格' }));
    expect([getShift('2026-10-12', 'e2'), getShift('2026-10-13', 'e2')]).toEqual(['morning', 'night']);
    expect(screen.getByTestId('schedule-notice').textContent).toContain('已复制上周排班，共 2 格');
  });
});
