import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../api/client';
import { PERM } from '../../auth/permissions';
import { ConfirmProvider } from '../../shell/ConfirmProvider';
import { customRange } from '../../shell/dateRange';
import { TooltipProvider } from '../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../stores/fakeService';
import type { Row } from '../../stores/normalize';
import { resetUnsavedForTests } from '../../stores/overridesStorage';
import { resetAccountsForTests } from '../accounts';
import { reloadSettlement, settlementIdle } from './settlement';
import { SettlementTab } from './SettlementTab';

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const ACCOUNTANT = can(PERM.FINANCE_VIEW, PERM.FINANCE_EDIT);
const VIEWER = can(PERM.FINANCE_VIEW);

let service: FakeService;
let held: Map<string, Row>;

const wire = (id: string, fields: Row = {}): Row => ({
  id,
  partner: '美团',
  bill: `AR-${id}`,
  amount: 100,
  date: '2026-03-01',
  terms: '月结30天',
  source: '平台结算',
  incomeItem: '网费收入',
  settled: false,
  ...fields,
});

beforeEach(async () => {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
  localStorage.clear();
  resetUnsavedForTests();
  resetAccountsForTests();
  setToken('token-1');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 3, 10, 10, 0));
  service = installFakeService();
  held = new Map([
    ['ar_1', wire('ar_1')],
    ['ar_2', wire('ar_2', { partner: '抖音', date: '2026-04-08', terms: 'T+7', amount: 50.5 })],
    ['ar_3', wire('ar_3', { partner: '会员 小王', source: '会员挂账', date: '2026-02-01', terms: '现结', amount: 20, settled: true, settledAt: '2026-02-02', financeRecordId: 'fr_x' })],
    ['up_1', wire('up_1', { partner: '平台汇总', date: 'not a date', amount: 7 })],
  ]);
  service.on('GET', '/receivables', () => [...held.values()]);
  service.on('POST', '/receivables', ({ body }) => {
    held.set(String((body as Row).id), body as Row);
    return { ok: true };
  });
  service.on('GET', '/payslips', () => []);
  service.on('GET', '/purchases', () => []);
  service.on('GET', '/suppliers', () => []);
  service.on('GET', '/finance', () => []);
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/accounts', () => [
    { id: 'company', name: '公司账户', enabled: false },
    { id: 'acc_bank', name: '工商银行', enabled: true },
  ]);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
  await reloadSettlement();
});

afterEach(async () => {
  cleanup();
  await settlementIdle();
  vi.useRealTimers();
  setToken(null);
});

function show(rights: (key: string) => boolean, online = true, onNavigate = vi.fn()) {
  render(
    <TooltipProvider>
      <ConfirmProvider>
        <SettlementTab range={customRange('2026-04-01', '2026-04-30')!} can={rights} online={online} onNavigate={onNavigate} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
  return onNavigate;
}

const value = (id: string) => within(screen.getByTestId(id)).getByTestId('stat-value').textContent;
const caption = (id: string) => within(screen.getByTestId(id)).getByTestId('stat-caption').textContent;
const rowOf = (id: string) => screen.getAllByTestId('settlement-row').find((r) => r.dataset.id === id)!;

describe('settlement tab', () => {
  it('shows the figures, the rows in order with their status, and a row whose date cannot be read', () => {
    show(ACCOUNTANT);
    expect(value('card-receivable')).toBe('¥157.50');
    expect(caption('card-receivable')).toBe('3 笔待收 · 已收 ¥20.00');
    expect(value('card-payable')).toBe('¥0.00');
    expect(value('card-net')).toBe('+¥157.50');
    expect(value('card-overdue')).toBe('¥100.00');
    expect(caption('card-overdue')).toBe('1 笔超账期');
    expect(screen.getAllByTestId('settlement-row').map((r) => [r.dataset.id, within(r).getByTestId('row-status').textContent])).toEqual([
      ['ar_1', '逾期 10 天'],
      ['ar_3', '已收款'],
      ['ar_2', '未到期'],
      ['up_1', '未到期'],
    ]);
    expect(screen.getByTestId('settlement-count').textContent).toBe('共 4 笔');
    expect(screen.getByTestId('settlement-total').textContent).toBe('¥177.50');
    expect(screen.getAllByTestId('source-tile').map((t) => [t.dataset.source, within(t).getByTestId('source-amount').textContent, within(t).getByTestId('source-count').textContent])).toEqual([
      ['平台结算', '¥157.50', '3 笔'],
    ]);
    // An id that is not this module's own is an upstream summary without edit and delete.
    expect(within(rowOf('up_1')).getByText('上游汇总')).toBeTruthy();
    expect(within(rowOf('up_1')).queryByRole('button', { name: '删除' })).toBeNull();
    expect(within(rowOf('ar_3')).getByRole('button', { name: '编辑' })).toHaveProperty('disabled', true);
  });

  it('shows "—" for the cards and source tiles while offline, and keeps the rows', () => {
    show(ACCOUNTANT, false);
    for (const id of ['card-receivable', 'card-payable', 'card-net', 'card-overdue']) expect(value(id)).toBe('—');
    expect(caption('card-overdue')).toBe('— 笔超账期');
    expect(within(screen.getByTestId('source-tile')).getByTestId('source-amount').textContent).toBe('—');
    expect(screen.getAllByTestId('settlement-row')).toHaveLength(4);
    expect(screen.getByTestId('settlement-total').textContent).toBe('¥177.50');
  });

  it('without the finance edit right offers no receiving, undoing, editing or adding', () => {
    show(VIEWER);
    expect(screen.queryByRole('button', { name: '收款' })).toBeNull();
    expect(screen.queryByRole('button', { name: '撤销收款' })).toBeNull();
    expect(screen.queryByRole('button', { name: '编辑' })).toBeNull();
    expect(screen.queryByRole('button', { name: '新增往来账单' })).toBeNull();
  });

  it('searches, filters by kind, overdue and ageing bucket, and counts every matching row', async () => {
    const user = userEvent.setup();
    show(ACCOUNTANT);
    await user.type(screen.getByPlaceholderText('搜索往来单位 / 单据号'), '会员');
    await waitFor(() => expect(screen.getByTestId('settlement-count').textContent).toBe('共 1 笔'));
    await user.clear(screen.getByPlaceholderText('搜索往来单位 / 单据号'));
    await user.click(within(screen.getByRole('group', { name: '筛选' })).getByRole('button', { name: '逾期' }));
    await waitFor(() => expect(screen.getByTestId('settlement-count').textContent).toBe('共 2 笔'));
    expect(screen.getByTestId('settlement-total').textContent).toBe('¥120.00');
    await user.click(within(screen.getByRole('group', { name: '筛选' })).getByRole('button', { name: '应付' }));
    expect(screen.getByText('暂无往来账单')).toBeTruthy();
    expect(screen.queryByTestId('partner-card')).toBeNull();
    await user.click(within(screen.getByRole('group', { name: '筛选' })).getByRole('button', { name: '全部' }));
    await user.click(screen.getAllByTestId('ageing-bucket').find((b) => b.dataset.bucket === '1–30 天')!);
    expect(screen.getAllByTestId('settlement-row').map((r) => r.dataset.id)).toEqual(['ar_1']);
  });

  it('receives into the first enabled account and refuses deleting a received row at once', async () => {
    const user = userEvent.setup();
    show(ACCOUNTANT);
    await user.click(within(rowOf('ar_1')).getByRole('button', { name: '收款' }));
    const dialog = await screen.findByTestId('receive-dialog');
    await waitFor(() => expect(within(dialog).getByRole('radio', { name: '工商银行' })).toHaveProperty('checked', true));
    expect(within(dialog).queryByRole('radio', { name: '公司账户' })).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: '确认收款' }));
    await waitFor(() => expect(screen.queryByTestId('receive-dialog')).toBeNull());
    await waitFor(() => expect(within(rowOf('ar_1')).getByTestId('row-status').textContent).toBe('已收款'));
    await settlementIdle();
    expect(held.get('ar_1')).toMatchObject({ settled: true, settledAt: '2026-04-10' });

    await user.click(within(rowOf('ar_3')).getByRole('button', { name: '删除' }));
    expect(screen.getByTestId('settlement-notice').textContent).toBe('该笔已收款，不能直接删除。请先「撤销收款」删除对应财务记录，再删除单据。');
    expect(screen.queryByTestId('confirm-dialog')).toBeNull();
  });

  it('the form refuses, creates with two decimals and notices it', async () => {
    const user = userEvent.setup();
    show(ACCOUNTANT);
    await user.click(screen.getByRole('button', { name: '新增往来账单' }));
    const form = await screen.findByTestId('receivable-form');
    await user.click(within(form).getByRole('button', { name: '创建' }));
    expect(within(form).getByTestId('error-box').textContent).toBe('请填写往来单位');
    await user.type(within(form).getByPlaceholderText('如 美团'), '饿了么');
    await user.type(within(form).getByPlaceholderText('如 AR-2026-001'), 'AR-9');
    await user.type(within(form).getByPlaceholderText('0.00'), '0.001');
    await user.click(within(form).getByRole('button', { name: '创建' }));
    expect(within(form).getByTestId('error-box').textContent).toBe('金额必须是大于 0 的数字');
    await user.clear(within(form).getByPlaceholderText('0.00'));
    await user.type(within(form).getByPlaceholderText('0.00'), '12.345');
    await user.click(within(form).getByRole('button', { name: '创建' }));
    await waitFor(() => expect(screen.queryByTestId('receivable-form')).toBeNull());
    expect(screen.getByTestId('settlement-notice').textContent).toBe('已新增往来账单「AR-9」');
    await settlementIdle();
    expect([...held.values()].find((r) => r.bill === 'AR-9')).toMatchObject({ partner: '饿了么', amount: 12.35, date: '2026-04-10', terms: '月结30天', source: '平台结算', incomeItem: '网费收入', settled: false });
  });
});
