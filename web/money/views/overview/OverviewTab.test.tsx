import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { customRange } from '../../../shell/dateRange';
import { TimeRangeProvider } from '../../../shell/TimeRangeProvider';
import { registerFinanceOverviewSource, type FinanceOverviewFigures } from '../../overviewSources';
import type { FinanceRecord } from '../../record';
import { OverviewTab } from './OverviewTab';

const ledger = vi.hoisted(() => ({ snapshot: { records: [] as FinanceRecord[] } }));
vi.mock('../../ledgerBindings', () => ({ useFinanceSnapshot: () => ledger.snapshot }));

const removals: Array<() => void> = [];
afterEach(() => {
  removals.splice(0).forEach((remove) => remove());
  cleanup();
});

const rec = (date: string, kind: 'income' | 'expense', amount: number, category?: string): FinanceRecord => ({
  id: `${date}-${kind}-${amount}`,
  date,
  kind,
  item: kind === 'income' ? '网费收入' : '电费',
  amount,
  account: 'company',
  ...(category ? { category } : {}),
});

function show(online: boolean, onNavigate = vi.fn()) {
  render(
    <TimeRangeProvider>
      <OverviewTab range={customRange('2026-03-01', '2026-03-31')!} can={() => true} online={online} onNavigate={onNavigate} />
    </TimeRangeProvider>,
  );
  return onNavigate;
}

const value = (id: string) => within(screen.getByTestId(id)).getByTestId('stat-value').textContent;
const caption = (id: string) => within(screen.getByTestId(id)).getByTestId('stat-caption').textContent;

function register(name: string, figures: FinanceOverviewFigures | (() => FinanceOverviewFigures | null)) {
  removals.push(registerFinanceOverviewSource(name, { read: typeof figures === 'function' ? figures : () => figures, subscribe: () => () => {} }));
}

describe('finance overview tab', () => {
  ledger.snapshot = { records: [rec('2026-02-10', 'income', 100), rec('2026-03-02', 'income', 310), rec('2026-03-03', 'expense', 20.5, '固定运营')] };

  it('shows "—" for the money figures while offline, and keeps the latest records', () => {
    show(false);
    for (const id of ['card-income', 'card-expense', 'card-net', 'card-payables', 'card-best-day']) expect(value(id)).toBe('—');
    expect(caption('card-income')).toBe('日均 —');
    expect(caption('card-expense')).toBe('共 1 笔');
    expect(within(screen.getByTestId('card-income')).getByTestId('change-badge').textContent).toBe('—');
    expect(screen.getByTestId('trend-offline').textContent).toBe('—');
    expect(within(screen.getByTestId('structure-panel')).getByTestId('category-amount').textContent).toBe('—');
    expect(within(screen.getByTestId('monthly-panel')).getAllByTestId('month-profit').map((e) => e.textContent)).toEqual(['—', '—']);
    expect(screen.getAllByTestId('recent-row')).toHaveLength(3);
  });

  it('leaves payables unknown and the warning out while no module gives them', () => {
    show(true);
    expect(value('card-income')).toBe('¥310.00');
    expect(value('card-payables')).toBe('—');
    expect(value('card-overdue')).toBe('—');
    expect(screen.queryByTestId('unpaid-panel')).toBeNull();
  });

  it('adds the payables of the modules that answer, and shows "—" for one that fails', async () => {
    register('settlement', {
      purchasePayables: { amount: 1200.5, count: 2 },
      payrollPayables: { amount: 3000, count: 3 },
      receivedTotal: 88,
      overdue: { amount: 450, count: 1 },
    });
    register('electric', () => {
      throw new Error('电费模块未加载');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const onNavigate = show(true);
    expect(value('card-payables')).toBe('¥4,200.50');
    expect(caption('card-payables')).toBe('5 笔待付 · 已收 ¥88.00');
    expect(value('card-overdue')).toBe('¥450.00');
    expect(caption('card-overdue')).toBe('1 笔超账期');
    const panel = screen.getByTestId('unpaid-panel');
    expect(panel.textContent).toContain('还有 ¥4,200.50 没付款');
    expect(panel.textContent).toContain('进货 1,200.50 · 电费 — · 工资 3,000.00。未付款不计入下方收支与利润，付款后才记入财务。');
    await userEvent.setup().click(within(panel).getByRole('button', { name: '查看明细' }));
    expect(onNavigate).toHaveBeenCalledWith('finance', 'settlement');
  });

  it('adds the electricity owed and leaves out a payroll of 0', () => {
    register('settlement', { purchasePayables: { amount: 100, count: 1 }, payrollPayables: { amount: 0, count: 0 } });
    register('electric', { electricityOwed: { amount: 55.55, count: 1 } });
    show(true);
    const panel = screen.getByTestId('unpaid-panel');
    expect(panel.textContent).toContain('还有 ¥155.55 没付款');
    expect(panel.textContent).toContain('进货 100.00 · 电费 55.55。');
    expect(caption('card-payables')).toBe('1 笔待付');
  });
});
