import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../../stores/fakeService';
import type { Row } from '../../../stores/normalize';
import { normalizeApproval, toWire } from '../../approvalModel';
import { reloadApprovals } from '../../approvals';
import { ApprovalsTab } from './ApprovalsTab';

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const APPLICANT = can(PERM.STAFF_APPLY);
const APPROVER = can(PERM.STAFF_APPLY, PERM.STAFF_APPROVE);

let service: FakeService;
let held: Row[];

const application = (id: string, type: string, status: string, payload: Row, submittedAt: string): Row =>
  toWire({ ...normalizeApproval({ id, type, status, applicant: 'linkj', applicantName: '林会计', submittedAt, payload })!, reviewer: status === '待审批' ? '' : 'admin' });

beforeEach(() => {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
});

beforeEach(async () => {
  localStorage.clear();
  setToken('token-1');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_1', username: 'boss', name: '老板' }));
  service = installFakeService();
  held = [
    application('ap_1', '入职', '待审批', { name: '赵新', post: '收银员' }, '2026/9/30 18:00:00'),
    application('ap_2', '报销', '待审批', { amount: 88.5, purpose: '网线' }, '2026/10/1 09:00:00'),
    { ...application('ap_3', '离职', '已驳回', { name: '王小明', post: '网管' }, '2026/9/1 09:00:00'), rejectReason: '重复' },
  ];
  service.on('GET', '/approvals', () => held);
  service.on('GET', '/employees', () => []);
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/roles', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  await reloadApprovals();
});

afterEach(() => {
  cleanup();
  setToken(null);
});

function tab(who: (key: string) => boolean) {
  render(
    <TooltipProvider>
      <ConfirmProvider>
        <ApprovalsTab can={who} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
}

const items = () => screen.queryAllByTestId('approval-item');

describe('approvals tab', () => {
  it('lists the pending applications newest first, with the figures and the amount of a reimbursement', async () => {
    tab(APPROVER);
    expect(screen.getByTestId('approvals-total-value').textContent).toBe('3');
    expect(screen.getByTestId('approvals-pending-value').textContent).toBe('2');
    expect(screen.getByTestId('pending-badge').textContent).toBe('2');
    expect(items().map((i) => i.dataset.id)).toEqual(['ap_2', 'ap_1']);
    expect(items()[0]!.textContent).toContain('金额：¥88.50');
    expect(items()[1]!.textContent).toContain('岗位：收银员');
    await userEvent.click(screen.getByRole('tab', { name: '已处理' }));
    expect(items().map((i) => i.dataset.id)).toEqual(['ap_3']);
    expect(items()[0]!.textContent).toContain('驳回理由：重复');
  });

  it.each([
    ['an applicant', APPLICANT, '你可以提交申请，审批需店长或老板处理', ['查看']],
    ['an approver', APPROVER, '你可以审批申请', ['查看', '通过', '驳回', '删除']],
  ])('gives %s the buttons of their rights', (_name, who, subtitle, buttons) => {
    tab(who);
    expect(screen.getByTestId('approvals-card').textContent).toContain(subtitle);
    expect(within(items()[0]!).getAllByRole('button').map((b) => b.textContent)).toEqual(buttons);
    expect(screen.getByRole('button', { name: '发起申请' })).toBeTruthy();
  });

  it('refuses to delete a pending application with its explanation', async () => {
    tab(APPROVER);
    await userEvent.click(within(items()[0]!).getByRole('button', { name: '删除' }));
    expect(screen.getByTestId('approval-message-text').textContent).toBe('待审批的申请不能删除。\n\n请先「驳回」并写明理由（留痕），或「通过」使其生效。');
    expect(service.log().some((l) => l.startsWith('DELETE'))).toBe(false);
  });

  it('filters by type', async () => {
    tab(APPROVER);
    await userEvent.click(screen.getByRole('combobox', { name: '申请类型筛选' }));
    await userEvent.click(screen.getByRole('option', { name: '入职' }));
    expect(items().map((i) => i.dataset.id)).toEqual(['ap_1']);
    expect(screen.getByTestId('approvals-total-value').textContent).toBe('3');
  });

  it('files an application with the signed-in user as applicant and shows it pending', async () => {
    service.on('POST', '/approvals', (req) => {
      held.push(req.body as Row);
      return { ok: true };
    });
    tab(APPLICANT);
    await userEvent.click(screen.getByRole('button', { name: '发起申请' }));
    const form = screen.getByTestId('application-form');
    await userEvent.click(within(form).getByRole('button', { name: '报销' }));
    await userEvent.type(within(form).getByLabelText('垫付金额'), '12.345');
    expect(within(form).getByTestId('reimburse-preview').textContent).toBe('审批通过后返还¥12.35记入财务「设备维护」支出');
    await userEvent.type(within(form).getByLabelText('垫付事由'), '买鼠标');
    await userEvent.click(within(form).getByRole('button', { name: '提交申请' }));
    expect(screen.queryByTestId('application-form')).toBeNull();
    await vi.waitFor(() => expect(held).toHaveLength(4));
    expect(held[3]).toMatchObject({ type: '报销', status: '待审批', applicant: 'boss', employeeName: '老板', payload: { amount: 12.35, purpose: '买鼠标', category: '设备维护', item: '设备维护' } });
  });

  it('shows "—" for the figures while the data service cannot be reached', async () => {
    service.setDown(true);
    await reloadApprovals();
    tab(APPROVER);
    expect(screen.getByTestId('approvals-total-value').textContent).toBe('—');
  });
});
