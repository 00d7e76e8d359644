import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { resetAccountsForTests } from '../../../money/accounts';
import { financeStoreForTests } from '../../../money/ledger';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../../stores/fakeService';
import { resetUnsavedForTests } from '../../../stores/overridesStorage';
import { reloadEmployees } from '../../employees';
import { payrollIdle, reloadPayroll } from '../../payroll';
import { newPayslip, toWire, type Payslip } from '../../payrollModel';
import { PayrollTab } from './PayrollTab';

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const CLERK = can(PERM.STAFF_PAYROLL, PERM.FINANCE_VIEW);
const APPROVER = can(PERM.STAFF_APPROVE);

let service: FakeService;
let held: Map<string, Record<string, unknown>>;

const slip = (employeeId: string, month: string, over: Partial<Payslip> = {}): Payslip => ({
  ...newPayslip({ id: employeeId, name: employeeId === 'e1' ? '张三' : '李四', post: '网管', baseSalary: 3000.1 }, month),
  ...over,
});
const hold = (...slips: Payslip[]) => {
  for (const s of slips) held.set(s.id, toWire(s));
};

beforeEach(async () => {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
  localStorage.clear();
  resetUnsavedForTests();
  resetAccountsForTests();
  // The books unread, as on a fresh page.
  financeStoreForTests.forget();
  setToken('token-1');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u1', name: '钱会计' }));
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2028, 1, 15, 10, 0));
  service = installFakeService();
  held = new Map();
  service.on('GET', '/employees', () => [
    { id: 'e1', code: 'A001', name: '张三', post: '网管', hireDate: '2024-01-01', baseSalary: 3000.1, status: '在职' },
    { id: 'e2', code: 'A002', name: '李四', post: '网管', hireDate: '2028-02-10', baseSalary: 3000.1, status: '试用' },
  ]);
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/finance', () => []);
  service.on('GET', '/accounts', () => [
    { id: 'company', name: '公司账户', enabled: false },
    { id: 'acc_bank', name: '工商银行', enabled: true },
  ]);
  service.on('GET', '/payslips', () => [...held.values()]);
  service.on('POST', '/payslips', ({ body }) => {
    const wire = body as Record<string, unknown>;
    held.set(String(wire.id), wire);
    return { ok: true };
  });
  service.on('POST', '/sync/payslips', ({ body }) => {
    for (const wire of (body as { payslips: Array<Record<string, unknown>> }).payslips) held.set(String(wire.id), wire);
    return { ok: true, refused: [] };
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  await reloadEmployees();
});

afterEach(async () => {
  cleanup();
  await payrollIdle();
  setToken(null);
  vi.useRealTimers();
});

async function tab(who: (key: string) => boolean) {
  await reloadPayroll();
  render(
    <TooltipProvider>
      <ConfirmProvider>
        <PayrollTab can={who} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
  return screen.getByTestId('payroll-tab');
}

describe('the payroll tab', () => {
  it('opens on the newest month with payslips until a month is picked, with arrows along the list', async () => {
    hold(slip('e1', '2027-12'), slip('e1', '2028-01', { status: '已发放' }));
    const view = await tab(CLERK);
    expect(view.dataset.month).toBe('2028-01');
    expect(screen.getByRole('button', { name: '上一个月份' })).toHaveProperty('disabled', false);
    await userEvent.click(screen.getByRole('button', { name: '下一个月份' }));
    expect(view.dataset.month).toBe('2028-02');
    expect(view.dataset.phase).toBe('empty');
    expect(screen.getByRole('button', { name: '下一个月份' })).toHaveProperty('disabled', true);
    const others = within(screen.getByTestId('other-months'));
    expect(others.getAllByRole('button').map((b) => b.textContent)).toEqual(['2028-011 人', '2027-121 人']);
  });

  it('gives an approver the decision and nothing to edit, and asks with the count and sum', async () => {
    hold(slip('e1', '2028-02', { status: '待审批' }), slip('e2', '2028-02', { status: '待审批' }));
    const view = await tab(APPROVER);
    expect(view.dataset.phase).toBe('pending');
    expect(within(view).queryAllByRole('textbox')).toHaveLength(0);
    expect(within(view).queryByRole('button', { name: '导出 Excel' })).toBeNull();
    expect(within(view).queryByRole('button', { name: '清空本月工资单，可重新生成' })).toBeNull();
    await userEvent.click(within(view).getByRole('button', { name: '审批通过' }));
    const dialog = screen.getByTestId('confirm-dialog');
    expect(dialog.textContent).toContain('2028-02 共 2 张工资单，合计 ¥6,000.20。');
    await userEvent.click(within(dialog).getByRole('button', { name: '通过' }));
    await waitFor(() => expect(view.dataset.phase).toBe('approved'));
    expect(held.get('slip_2028-02_e1')).toMatchObject({ status: '草稿', reviewedBy: '钱会计' });
  });

  it('offers the enabled accounts in the pay dialog and preselects the first when the company account is off', async () => {
    hold(slip('e1', '2028-02', { reviewedBy: '店长' }));
    const view = await tab(CLERK);
    await userEvent.click(within(view).getByRole('button', { name: '发放工资' }));
    const dialog = await screen.findByTestId('pay-dialog');
    await waitFor(() => expect(within(dialog).getAllByRole('radio').map((r) => r.closest('label')?.textContent)).toEqual(['工商银行']));
    expect(within(dialog).getByRole('radio', { name: '工商银行' })).toHaveProperty('checked', true);
    expect(within(dialog).getByTestId('pay-summary').textContent).toBe('2028-02 · 1 人 · 合计 ¥3,000.10');
  });

  it('commits a typed amount on Enter, rounded to the fen, and keeps what is typed while focused', async () => {
    hold(slip('e1', '2028-02'));
    const view = await tab(CLERK);
    const input = within(view).getByRole('textbox', { name: '张三 加班费' });
    await userEvent.click(input);
    await userEvent.type(input, '１２．３４５');
    expect(screen.getByTestId('slip-net').textContent).toBe('3,000.10');
    await userEvent.keyboard('{Enter}');
    expect(screen.getByTestId('slip-net').textContent).toBe('3,012.45');
    expect((input as HTMLInputElement).value).toBe('12.35');
  });

  it.each([
    ['an amount that differs', [{ id: 'fr_pay', date: '2028-01-18', kind: 'expense', category: '人力成本', item: '员工工资', amount: 3000, account: 'acc_bank', note: '' }], '账目与工资表不一致：账目 ¥3,000.00，工资表 ¥3,000.10，相差 -¥0.10'],
    ['a record gone from the books', [], '账目与工资表不一致：账目中已没有这笔工资支出，相差 ¥3,000.10'],
  ])('checks the booked expense when the paid badge is opened: %s', async (_name, records, line) => {
    service.on('GET', '/finance', () => records);
    hold(slip('e1', '2028-01', { status: '已发放', financeRecordId: 'fr_pay', accountId: 'acc_bank' }));
    await tab(CLERK);
    expect(screen.queryByTestId('trace-mismatch')).toBeNull();
    await userEvent.click(screen.getByTestId('paid-badge'));
    await waitFor(() => expect(screen.getByTestId('trace-mismatch').textContent).toBe(line));
  });

  it('shows "—" for the figures and refuses to generate while the data service is down', async () => {
    hold(slip('e1', '2028-01'));
    await reloadPayroll();
    service.setDown(true);
    const view = await tab(CLERK);
    await waitFor(() => expect(screen.getByTestId('payroll-offline')).toBeTruthy());
    expect(screen.getByTestId('card-total-value').textContent).toBe('—');
    await userEvent.click(screen.getByRole('button', { name: '下一个月份' }));
    await userEvent.click(within(view).getByRole('button', { name: '立即生成' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('数据服务不可用，工资表需联网后操作'));
  });
});
