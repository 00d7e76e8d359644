import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { customRange, type DateRange } from '../../../shell/dateRange';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../../stores/fakeService';
import { resetHolidaysForTests } from '../../holidays';
import { reloadFinance } from '../../ledger';
import { RecordsTab } from './RecordsTab';

let service: FakeService;
let rows: unknown[];

const row = (id: string, date: string, kind: string, amount: number, extra: object = {}) => ({
  id,
  date,
  kind,
  amount,
  item: kind === 'expense' ? '电费' : '网费收入',
  account: 'company',
  ...(kind === 'expense' ? { category: '固定运营' } : {}),
  ...extra,
});

beforeEach(async () => {
  localStorage.clear();
  resetHolidaysForTests();
  setToken('token-1');
  service = installFakeService();
  rows = [
    row('e1', '2026-03-05', 'expense', 33.1, { note: '三月电费' }),
    row('e2', '2026-03-05', 'expense', 33.2),
    row('e3', '2026-03-05', 'expense', 33.7),
    row('i1', '2026-01-10', 'income', 500),
    row('', '2026-03-05', 'income', 8),
  ];
  service.on('GET', '/finance', () => rows);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await reloadFinance();
});

afterEach(() => {
  cleanup();
  setToken(null);
});

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const EDITOR = can(PERM.FINANCE_VIEW, PERM.FINANCE_EDIT);

function tab(range: DateRange, options: { can?: (key: string) => boolean; online?: boolean } = {}) {
  const ui = (r: DateRange, o = options) => (
    <TooltipProvider>
      <ConfirmProvider>
        <RecordsTab range={r} can={o.can ?? EDITOR} online={o.online ?? true} onNavigate={() => {}} />
      </ConfirmProvider>
    </TooltipProvider>
  );
  const view = render(ui(range));
  return { ...view, rerenderWith: (r: DateRange, o = options) => view.rerender(ui(r, o)) };
}

const cell = (date: string) => document.querySelector(`[data-date="${date}"]`) as HTMLElement;
const monthLabel = () => screen.getByTestId('records-month-label').textContent;

describe('records tab', () => {
  it('opens on the month of the range start, moves across years, and jumps back when the range changes', async () => {
    const user = userEvent.setup();
    const { rerenderWith } = tab(customRange('2026-01-01', '2026-03-31')!);
    expect(monthLabel()).toBe('2026 年 1 月');
    expect(screen.getByTestId('records-range-line').textContent).toBe('自定义 · 收入 +508.00 · 支出 -100.00 · 净额 408.00');
    expect(screen.getByTestId('records-month-line').textContent).toBe('当前查看 2026 年 1 月：收入 +500.00 · 支出 -0.00');

    await user.click(screen.getByTitle('上个月'));
    expect(monthLabel()).toBe('2025 年 12 月');
    await user.click(screen.getByTitle('下个月'));
    await user.click(screen.getByTitle('下个月'));
    await user.click(screen.getByTitle('下个月'));
    expect(monthLabel()).toBe('2026 年 3 月');
    expect(within(cell('2026-03-05')).getByTestId('day-expense').textContent).toBe('支-100');
    expect(within(cell('2026-03-05')).getByTestId('day-income').textContent).toBe('收+8');
    expect(cell('2026-03-05').title).toBe('查看 2026-03-05 的 4 笔明细');

    rerenderWith(customRange('2026-02-01', '2026-02-28')!);
    expect(monthLabel()).toBe('2026 年 2 月');
    expect(screen.queryByTestId('records-month-line')).toBeNull();
    expect(cell('2026-02-16').title).toBe('2026-02-16 · 法定假日：除夕');
  });

  it('shows "—" for the header figures offline while the cells keep their amounts', () => {
    tab(customRange('2026-03-01', '2026-04-30')!, { online: false });
    expect(screen.getByTestId('records-range-line').textContent).toBe('自定义 · 收入 — · 支出 — · 净额 —');
    expect(screen.queryByTestId('records-month-line')?.textContent).toBe('当前查看 2026 年 3 月：收入 — · 支出 —');
    expect(within(cell('2026-03-05')).getByTestId('day-expense').textContent).toBe('支-100');
  });

  it('gives editors the booking button and the row actions, and asks before deleting', async () => {
    const user = userEvent.setup();
    tab(customRange('2026-03-01', '2026-03-31')!);
    expect(screen.getByRole('button', { name: '记一笔' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '操作日志' })).toBeNull();

    await user.click(cell('2026-03-05'));
    const dialog = screen.getByTestId('day-dialog');
    expect(within(dialog).getByText('2026 年 3 月 5 日')).toBeTruthy();
    expect(within(dialog).getByTestId('day-totals').textContent).toBe('收入 +8.00 · 支出 -100.00 · 净额 -92.00');
    expect(within(dialog).getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(['收入 · 1 笔', '支出 · 3 笔']);
    // The record without an id has no actions.
    expect(within(dialog).getAllByTitle('删除这条记录')).toHaveLength(3);
    expect(within(dialog).getByText('鼠标移到记录上可「编辑」或「删除」')).toBeTruthy();

    await user.click(within(dialog).getAllByTitle('删除这条记录')[0]!);
    const question = await screen.findByTestId('confirm-dialog');
    expect(within(question).getByText(/确定删除这条支出记录吗/).textContent).toBe(
      '确定删除这条支出记录吗？\n\n2026-03-05 · 固定运营 · 电费\n金额：-¥33.10\n备注：三月电费\n\n该操作不可撤销，删除后会同步到数据库。',
    );
    await user.click(within(question).getByRole('button', { name: '删除' }));
    expect(await within(screen.getByTestId('day-dialog')).findByText('支出 · 2 笔')).toBeTruthy();
    expect(JSON.parse(localStorage.getItem('norvale.finance.overrides') ?? '{}').deleted).toEqual(['e1']);
    // The deletion waits for the data service: the export says so.
    expect(screen.getByRole('button', { name: '导出 Excel', hidden: true }).title).toBe('有 1 条记录尚未同步，导出的是数据服务上的账目');
  });

  it('leaves booking, editing and deleting out for a viewer', async () => {
    const user = userEvent.setup();
    tab(customRange('2026-03-01', '2026-03-31')!, { can: can(PERM.FINANCE_VIEW, PERM.FINANCE_AUDIT) });
    expect(screen.queryByRole('button', { name: '记一笔' })).toBeNull();
    expect(screen.getByRole('button', { name: '操作日志' })).toBeTruthy();
    expect(screen.getByRole('button', { name: '导出 Excel' })).toBeTruthy();
    await user.click(cell('2026-03-05'));
    const dialog = screen.getByTestId('day-dialog');
    expect(within(dialog).queryByTitle('编辑这条记录')).toBeNull();
    expect(within(dialog).queryByText('鼠标移到记录上可「编辑」或「删除」')).toBeNull();
  });
});
