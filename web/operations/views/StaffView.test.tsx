import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../api/client';
import { PERM } from '../../auth/permissions';
import { ConfirmProvider } from '../../shell/ConfirmProvider';
import { todayText } from '../../shell/dateRange';
import { TooltipProvider } from '../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../stores/fakeService';
import { getEmployee, reloadEmployees } from '../employees';
import { StaffView } from './StaffView';

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const { STAFF_VIEW, STAFF_MANAGE, STAFF_SCHEDULE, STAFF_PAYROLL, STAFF_APPLY, STAFF_APPROVE } = PERM;
const OWNER = can(STAFF_VIEW, STAFF_MANAGE, STAFF_SCHEDULE, STAFF_PAYROLL, STAFF_APPLY, STAFF_APPROVE);
const MANAGER = can(STAFF_VIEW, STAFF_MANAGE, STAFF_SCHEDULE, STAFF_APPLY, STAFF_APPROVE);
const CASHIER = can(STAFF_VIEW);
const ACCOUNTANT = can(STAFF_VIEW, STAFF_PAYROLL, STAFF_APPLY);
const APPROVER = can(STAFF_VIEW, STAFF_APPROVE);

let service: FakeService;
let rows: unknown[];

// What Radix Select calls on elements and jsdom lacks.
beforeEach(() => {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
});

beforeEach(async () => {
  localStorage.clear();
  setToken('token-1');
  service = installFakeService();
  rows = [
    { id: 'e_1', code: 'A001', name: '小周', post: '网管', hireDate: '2025-03-01', baseSalary: 4000, phone: '13800001111', status: '在职', userId: 'u_9' },
    { id: 'e_2', code: 'A002', name: '小林', post: '收银员', hireDate: '2024-01-01', baseSalary: 3500, status: '离职', leaveDate: '2026-08-31' },
    { id: 'e_3', code: 'A003', name: '老王', post: '保洁', hireDate: '2023-01-01', baseSalary: 3000, status: '离职' },
  ];
  service.on('GET', '/employees', () => rows);
  service.on('GET', '/app-config', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await reloadEmployees();
});

afterEach(() => {
  cleanup();
  setToken(null);
});

function view(who: (key: string) => boolean, initialTab = 'profile', onTabChange = vi.fn()) {
  render(
    <TooltipProvider>
      <ConfirmProvider>
        <StaffView initialTab={initialTab} onTabChange={onTabChange} can={who} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
  return onTabChange;
}

const tabNames = () => screen.getAllByRole('tab').map((t) => t.textContent);

describe('staff screen', () => {
  it.each([
    ['owner', OWNER, ['员工档案', '排班表', '工资表', '审批']],
    ['manager', MANAGER, ['员工档案', '排班表', '工资表', '审批']],
    ['cashier', CASHIER, ['员工档案', '排班表']],
    ['accountant', ACCOUNTANT, ['员工档案', '排班表', '工资表', '审批']],
    ['approver only', APPROVER, ['员工档案', '排班表', '工资表', '审批']],
    ['applicant only', can(STAFF_VIEW, STAFF_APPLY), ['员工档案', '排班表', '审批']],
  ])('shows the %s the tabs %o', (_, who, names) => {
    view(who);
    expect(tabNames()).toEqual(names);
  });

  it('opens on the asked tab, falls back to the archive for a hidden one, and reports changes', async () => {
    const onTabChange = view(OWNER, 'schedule');
    expect(screen.getByTestId('staff-view').dataset.tab).toBe('schedule');
    await userEvent.click(screen.getByRole('tab', { name: '审批' }));
    expect(onTabChange).toHaveBeenCalledWith('approval');
    expect(screen.getByTestId('staff-view').dataset.tab).toBe('approval');
    cleanup();
    view(CASHIER, 'payroll');
    expect(screen.getByTestId('staff-view').dataset.tab).toBe('profile');
    expect(screen.getByTestId('staff-archive')).toBeTruthy();
  });
});

describe('archive tab', () => {
  it('gives a viewer no changes to make', () => {
    view(CASHIER);
    expect(screen.queryByRole('button', { name: '新增员工' })).toBeNull();
    expect(within(screen.getByTestId('archive-table')).queryAllByRole('button')).toHaveLength(0);
    expect(screen.getByTestId('archive-count').textContent).toBe('共 1 人');
    expect(screen.getByTestId('archive-total-value').textContent).toBe('3');
    expect(screen.getByTestId('archive-salary-value').textContent).toBe('¥4,000.00');
    expect(screen.getByTestId('archive-accounts').textContent).toContain('2 人无账号');
  });

  it('checks a new employee in order and starts from the next staff number', async () => {
    view(MANAGER);
    await userEvent.click(screen.getByRole('button', { name: '新增员工' }));
    const dialog = screen.getByTestId('employee-dialog');
    expect(within(dialog).getByLabelText('工号 *')).toHaveProperty('value', 'A004');
    expect(within(dialog).getByLabelText('基本工资（元）')).toHaveProperty('value', '0');
    expect(within(dialog).queryByText('离职日期')).toBeNull();
    const save = within(dialog).getByRole('button', { name: '创建' });
    await userEvent.clear(within(dialog).getByLabelText('工号 *'));
    await userEvent.clear(within(dialog).getByLabelText('基本工资（元）'));
    await userEvent.click(save);
    expect(within(dialog).getByRole('alert').textContent).toBe('请填写姓名');
    await userEvent.type(within(dialog).getByLabelText('姓名 *'), '  小陈 ');
    await userEvent.click(save);
    expect(within(dialog).getByRole('alert').textContent).toBe('请填写工号');
    await userEvent.type(within(dialog).getByLabelText('工号 *'), 'A002');
    await userEvent.click(save);
    expect(within(dialog).getByRole('alert').textContent).toBe('基本工资必须是不小于 0 的数字');
    await userEvent.type(within(dialog).getByLabelText('基本工资（元）'), '4200');
    await userEvent.click(save);
    expect(within(dialog).getByRole('alert').textContent).toBe('工号 A002 已存在');
  });

  it('shows the leave date for a resignation (the kept one, else today) and saves it', async () => {
    const user = userEvent.setup();
    view(MANAGER);
    await user.click(screen.getByRole('combobox', { name: '状态筛选' }));
    await user.click(await screen.findByRole('option', { name: '全部' }));
    expect((document.querySelector('tr[data-code="A002"]') as HTMLElement).className).toContain('opacity-50');
    await user.click(within(document.querySelector('tr[data-code="A002"]') as HTMLElement).getByRole('button', { name: '编辑' }));
    let dialog = screen.getByTestId('employee-dialog');
    expect(within(dialog).getByRole('button', { name: '离职日期' }).textContent).toBe('2026/08/31');
    await user.click(within(dialog).getByRole('button', { name: '取消' }));

    service.on('PUT', '/employees/e_1', (req) => {
      rows = rows.map((r) => ((r as { id: string }).id === 'e_1' ? { ...(r as object), ...(req.body as object) } : r));
      return { ok: true };
    });
    await user.click(within(document.querySelector('tr[data-code="A001"]') as HTMLElement).getByRole('button', { name: '编辑' }));
    dialog = screen.getByTestId('employee-dialog');
    expect(dialog.textContent).toContain('这里改的是员工档案本身。');
    expect(within(dialog).queryByText('离职日期')).toBeNull();
    await user.click(within(dialog).getByRole('combobox', { name: '状态' }));
    await user.click(await screen.findByRole('option', { name: '离职' }));
    expect(within(dialog).getByRole('button', { name: '离职日期' }).textContent).toBe(todayText().replaceAll('-', '/'));
    await user.click(within(dialog).getByRole('button', { name: '保存' }));
    expect(screen.getByTestId('archive-notice').textContent).toBe('员工「小周」已更新');
    expect(getEmployee('e_1')).toMatchObject({ status: '离职', leaveDate: todayText() });
    expect(service.requests.find((r) => r.method === 'PUT')?.body).toMatchObject({ status: '离职', leaveDate: todayText() });
  });
});
