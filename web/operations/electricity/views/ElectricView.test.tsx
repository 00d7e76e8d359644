import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../../stores/fakeService';
import type { Row } from '../../../stores/normalize';
import { reloadElectric } from '../electricity';
import { BILL_PAGE } from './BillsTab';
import { ElectricView } from './ElectricView';

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const CASHIER = can(PERM.ELECTRIC_VIEW, PERM.ELECTRIC_READ);
const ACCOUNTANT = can(PERM.ELECTRIC_VIEW, PERM.ELECTRIC_PAY);
const ELECTRIC_ONLY_VIEW = can(PERM.ELECTRIC_VIEW);
const MANAGER = can(PERM.ELECTRIC_VIEW, PERM.ELECTRIC_READ, PERM.ELECTRIC_PAY, PERM.ELECTRIC_CONFIG);

let service: FakeService;
let meters: Row[];
let readings: Row[];
let bills: Row[];
let logs: Row[];

const meter = (id: string, name: string, active = true): Row => ({ id, name, serial: '', location: '', ratio: 8, price: 0.66, active, openingBalance: 0, note: '' });
const reading = (id: string, meterId: string, date: string, value: number): Row => ({ id, meterId, date, value, ratio: 8, price: 0.66, readBy: '周店长', note: '' });
const bill = (id: string, meterId: string, date: string, amount: number, deducted: number, fields: Row = {}): Row => ({
  id,
  code: `EL-${date.replaceAll('-', '')}-01`,
  meterId,
  readingId: `r_${id}`,
  date,
  prevValue: 400,
  currValue: 500,
  ratio: 8,
  price: 0.66,
  usage: 800,
  amount,
  deducted,
  status: deducted >= amount ? '已抵扣' : '欠费',
  createdBy: '周店长',
  createdAt: `${date.replaceAll('-', '/')} 09:00:00`,
  clearedAt: deducted >= amount ? date : '',
  note: '',
  ...fields,
});
const entry = (id: string, meterId: string, kind: string, amount: number, after: number, fields: Row = {}): Row => ({ id, meterId, date: '2026-09-20', amount, after, kind, ref: `ref_${id}`, by: '钱会计', note: '', ...fields });

beforeEach(() => {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 9, 10, 10, 0));
  localStorage.clear();
  setToken('token-1');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_1', username: 'boss', name: '老板' }));
  service = installFakeService();
  meters = [meter('mtr_off', '旧表', false), meter('mtr_a', '一楼大厅'), meter('mtr_b', '二楼包间')];
  readings = [reading('rd_a1', 'mtr_a', '2026-09-01', 400), reading('rd_a2', 'mtr_a', '2026-10-10', 500), reading('rd_b1', 'mtr_b', '2026-09-20', 100)];
  bills = [bill('bl_a2', 'mtr_a', '2026-10-10', 528, 0, { readingId: 'rd_a2', note: '第 2 期抄表' }), bill('bl_b1', 'mtr_b', '2026-09-20', 66, 66, { readingId: 'rd_b1' }), bill('bl_b0', 'mtr_b', '2026-09-15', 30, 10)];
  logs = [
    entry('bg_1', 'mtr_b', '充值', 100, 100, { revokedAt: '2026-09-25' }),
    entry('bg_2', 'mtr_b', '抵扣', -66, 34),
    entry('bg_3', 'mtr_b', '补欠', -34, 0, { revokes: 'bg_1', by: '系统' }),
    entry('bg_4', 'mtr_a', '充值', 50, 50),
    entry('bg_5', 'mtr_a', '补欠', -50, 0),
  ];
  service.on('GET', '/meters', () => meters);
  service.on('GET', '/meter-readings', () => readings);
  service.on('GET', '/electric-bills', () => bills);
  service.on('GET', '/electric-balance', () => ({ logs, balances: {} }));
  service.on('GET', '/accounts', () => [{ id: 'acc_cmb', name: '招商银行', kind: '银行账户', opening: 0, enabled: true, sortOrder: 1 }]);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  setToken(null);
  vi.useRealTimers();
});

async function open(who: (key: string) => boolean, tab = 'bills') {
  await reloadElectric();
  render(
    <TooltipProvider>
      <ConfirmProvider>
        <ElectricView initialTab={tab} can={who} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
  await screen.findByTestId('electric-view');
}

const actions = () => within(screen.getByTestId('electric-actions'));

describe('the electricity screen', () => {
  it.each([
    ['a cashier reads and deletes readings', CASHIER, { 抄表: 1, 充值: 0, 新增电表: 0, 撤销: 0, 删除: 3 }],
    ['an accountant tops up and revokes', ACCOUNTANT, { 抄表: 0, 充值: 1, 新增电表: 0, 撤销: 1, 删除: 0 }],
    ['a manager does everything', MANAGER, { 抄表: 1, 充值: 1, 新增电表: 1, 撤销: 1, 删除: 3 }],
  ])('%s', async (_, who, expected) => {
    await open(who, 'meters');
    const seen = {
      抄表: actions().queryAllByRole('button', { name: '抄表' }).length,
      充值: actions().queryAllByRole('button', { name: '充值' }).length,
      新增电表: screen.queryAllByRole('button', { name: '新增电表' }).length,
      撤销: screen.queryAllByRole('button', { name: '撤销' }).length,
      删除: 0,
    };
    cleanup();
    await open(who, 'readings');
    seen.删除 = screen.queryAllByRole('button', { name: '删除' }).length;
    expect(seen).toEqual(expected);
  });

  it('keeps "抄表" until every active meter was read today and offers the meter still due', async () => {
    await open(MANAGER);
    await userEvent.click(actions().getByRole('button', { name: '抄表' }));
    const dialog = within(await screen.findByTestId('reading-dialog'));
    expect(dialog.getByRole('combobox', { name: '电表' }).textContent).toContain('二楼包间');
    expect(dialog.getByTestId('reading-previous').textContent).toBe('100（2026-09-20）');
    await userEvent.type(dialog.getByLabelText('本期读数（表盘数字）'), '150');
    expect(dialog.getByTestId('reading-preview').textContent).toContain('(150 − 100) × 8 = 400 度');
    expect(dialog.getByTestId('reading-preview').textContent).toContain('¥264.00');
    await userEvent.clear(dialog.getByLabelText('本期读数（表盘数字）'));
    await userEvent.type(dialog.getByLabelText('本期读数（表盘数字）'), '90');
    expect(dialog.getByTestId('reading-preview').textContent).toBe('本次读数不能小于上期读数（100）');
    cleanup();
    readings.push(reading('rd_b2', 'mtr_b', '2026-10-10', 150));
    await open(MANAGER);
    expect(actions().queryByRole('button', { name: '抄表' })).toBeNull();
    expect(actions().getByText('今日已抄表')).toBeTruthy();
  });

  it("previews a top-up with the arrears of the meter being topped up only", async () => {
    await open(MANAGER);
    await userEvent.click(actions().getByRole('button', { name: '充值' }));
    const dialog = within(await screen.findByTestId('topup-dialog'));
    await userEvent.type(dialog.getByLabelText('充值金额'), '1000');
    const preview = dialog.getByTestId('topup-preview').textContent;
    expect(preview).toContain('先补欠费¥528.00');
    expect(preview).toContain('欠费全部结清（1 笔）');
    expect(preview).toContain('充值后余额¥472.00');
    await userEvent.clear(dialog.getByLabelText('充值金额'));
    await userEvent.click(dialog.getByRole('button', { name: '¥1000' }));
    await userEvent.clear(dialog.getByLabelText('充值金额'));
    await userEvent.type(dialog.getByLabelText('充值金额'), '500');
    expect(dialog.getByTestId('topup-preview').textContent).toContain('还差 ¥28.00 未补，剩余欠费 ¥28.00');
    await userEvent.clear(dialog.getByLabelText('充值金额'));
    await userEvent.click(dialog.getByRole('button', { name: '确认充值' }));
    expect(dialog.getByTestId('error-box').textContent).toBe('请填写充值金额');
  });

  it("shows the current meter's balance and one bill's details at a time", async () => {
    await open(MANAGER);
    expect(screen.getByTestId('card-owed-value').textContent).toBe('¥548.00');
    expect(screen.getByTestId('card-owed').textContent).toContain('2 笔待扣');
    expect(screen.getByTestId('card-balance').textContent).toContain('一楼大厅');
    const rows = screen.getAllByTestId('bill-row');
    expect(rows.map((r) => within(r).getByTestId('bill-state').textContent)).toEqual(['欠费 ¥528.00', '余额已扣清', '已扣 ¥10.00 · 欠 ¥20.00']);
    await userEvent.click(within(rows[0]).getByRole('button', { name: '明细' }));
    expect(within(rows[0]).getByTestId('bill-details').textContent).toContain('备注：第 2 期抄表');
    expect(within(rows[0]).getByTestId('bill-verdict').textContent).toBe('欠 ¥528.00 · 下次充值会自动补上');
    await userEvent.click(within(rows[1]).getByRole('button', { name: '明细' }));
    expect(within(rows[0]).queryByTestId('bill-details')).toBeNull();
    expect(within(rows[1]).getByTestId('bill-details').textContent).toContain('−¥66.00');
    expect(within(rows[1]).getByTestId('bill-verdict').textContent).toBe('余额已扣清 · 2026-09-20');
  });

  it('lets only the latest reading of a meter be deleted, and searches by meter, reader or date', async () => {
    await open(CASHIER, 'readings');
    const rows = screen.getAllByTestId('reading-row');
    const disabled = rows.filter((r) => within(r).getByRole('button', { name: '删除' }).hasAttribute('disabled'));
    expect(disabled.map((r) => r.getAttribute('data-date'))).toEqual(['2026-09-01']);
    expect(disabled[0].querySelector('[data-disabled-action]')).toBeTruthy();
    expect(rows.map((r) => r.textContent)).toContain('2026-09-01一楼大厅400×83200 度周店长');
    await userEvent.type(screen.getByRole('searchbox'), '二楼');
    await vi.waitFor(() => expect(screen.getByTestId('reading-count').textContent).toBe('共 1 条'));
    await userEvent.clear(screen.getByRole('searchbox'));
    await userEvent.type(screen.getByRole('searchbox'), '2026-10');
    await vi.waitFor(() => expect(screen.getByTestId('reading-count').textContent).toBe('共 1 条'));
  });

  it('greys a revoked top-up without "撤销" and lists the revocation as an ordinary row', async () => {
    await open(ACCOUNTANT, 'meters');
    const rows = screen.getAllByTestId('balance-entry');
    const revoked = rows.filter((r) => r.getAttribute('data-revoked') === 'true');
    expect(revoked).toHaveLength(1);
    expect(revoked[0].textContent).toContain('已撤销');
    expect(within(revoked[0]).queryByRole('button', { name: '撤销' })).toBeNull();
    expect(rows.filter((r) => within(r).queryByRole('button', { name: '撤销' }))).toHaveLength(1);
    expect(rows.map((r) => within(r).getByTestId('entry-amount').textContent)).toEqual(expect.arrayContaining(['+¥100.00', '−¥34.00']));
  });

  it('traces the current meter against the ledger and flags what does not agree', async () => {
    service.on('GET', '/finance', () => [
      { id: 'ref_bg_4', date: '2026-09-20', kind: 'expense', category: '固定运营', item: '电费', amount: 50, account: 'acc_cmb', note: '一楼大厅 电费充值' },
      { id: 'f_lost', date: '2026-09-21', kind: 'expense', category: '固定运营', item: '电费', amount: 70, account: 'acc_cmb', note: '无主支出' },
    ]);
    await open(can(PERM.ELECTRIC_VIEW, PERM.FINANCE_VIEW));
    await userEvent.click(screen.getByRole('button', { name: '对账' }));
    const dialog = within(await screen.findByTestId('reconcile-dialog'));
    await vi.waitFor(() => expect(dialog.getByTestId('reconcile-summary').textContent).toBe('对账异常 1 处'));
    expect(dialog.getAllByTestId('trace-row').map((r) => r.getAttribute('data-problem'))).toEqual([null, null]);
    expect(dialog.getByTestId('reconcile-orphans').textContent).toContain('f_lost');
    cleanup();
    await open(ELECTRIC_ONLY_VIEW);
    expect(screen.queryByRole('button', { name: '对账' })).toBeNull();
  });

  it('draws the bills a page at a time', async () => {
    bills = Array.from({ length: 1000 }, (_, i) => bill(`bl_${i}`, 'mtr_a', `2024-${String((i % 12) + 1).padStart(2, '0')}-${String((i % 28) + 1).padStart(2, '0')}`, 10, 10, { code: `EL-X-${i}` }));
    await open(MANAGER);
    await vi.waitFor(() => expect(screen.getAllByTestId('bill-row')).toHaveLength(BILL_PAGE));
    await userEvent.click(screen.getByRole('button', { name: /^显示更多/ }));
    await vi.waitFor(() => expect(screen.getAllByTestId('bill-row')).toHaveLength(BILL_PAGE * 2));
  });
});
