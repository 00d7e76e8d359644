import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { customRange } from '../../../shell/dateRange';
import type { FinanceAccount } from '../../accounts';
import type { FinanceRecord } from '../../record';
import { ReportsTab } from './ReportsTab';

const state = vi.hoisted(() => ({
  snapshot: { records: [] as FinanceRecord[] },
  accounts: { accounts: [] as FinanceAccount[], loaded: true },
  exposure: { receivable: null as number | null, payable: null as number | null },
}));
vi.mock('../../ledgerBindings', () => ({ useFinanceSnapshot: () => state.snapshot }));
vi.mock('../../accountsBindings', () => ({ useAccountsSnapshot: () => state.accounts }));
vi.mock('./exposure', () => ({ useExposure: () => state.exposure }));

afterEach(cleanup);

const expense = (date: string, amount: number, category: string | undefined, item: string): FinanceRecord => ({
  id: `${date}-${item}`,
  date,
  kind: 'expense',
  item,
  amount,
  account: 'company',
  ...(category ? { category } : {}),
});

// A range without income: expenses only, one of them without a category.
state.snapshot = { records: [expense('2026-03-03', 80, '设备维护', '维修'), expense('2026-03-04', 20.5, undefined, '杂费'), expense('2026-02-01', 10, '固定运营', '电费')] };

function show(online: boolean) {
  render(<ReportsTab range={customRange('2026-03-01', '2026-03-31')!} can={() => true} online={online} onNavigate={() => {}} />);
}

const value = (id: string) => within(screen.getByTestId(id)).getByTestId('stat-value').textContent;
const rows = (testId: string) => within(screen.getByTestId(testId)).getAllByRole('row').slice(1).map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent).join(' | '));

describe('reports tab', () => {
  it('reads a range without income: 0.0% everywhere but the two section rows', async () => {
    state.exposure = { receivable: 300, payable: null };
    show(true);
    expect([value('card-revenue'), value('card-costs'), value('card-profit'), value('card-margin')]).toEqual(['¥0.00', '¥100.50', '-¥100.50', '0.0%']);
    expect(rows('profit-table')).toEqual([
      '一、营业收入 | ¥0.00 | 100.0%',
      '本区间无收入记录',
      '二、营业支出 | ¥100.50 | 100.0%',
      '设备维护 | ¥80.00 | 0.0%',
      '· 维修 | ¥80.00 | 0.0%',
      '未分类 | ¥20.50 | 0.0%',
      '三、净利润 | -¥100.50 | 0.0%',
    ]);

    // The balance sheet: cash from the ledger (February's 10.00 opens March), the payables still unknown.
    await userEvent.setup().click(screen.getByRole('tab', { name: '资产负债简表' }));
    expect([value('card-cash'), value('card-receivable'), value('card-payable'), value('card-net-assets')]).toEqual(['-¥110.50', '¥300.00', '—', '—']);
    expect(rows('balance-table')).toEqual([
      '一、资产',
      '公司账户 | -¥110.50',
      '应收账款 | ¥300.00',
      '资产合计 | ¥189.50',
      '二、负债',
      '应付账款 | —',
      '负债合计 | —',
      '三、所有者权益（净资产） | —',
    ]);
  });

  it('shows "—" for every figure while the data service cannot be reached', async () => {
    state.exposure = { receivable: 300, payable: 40 };
    show(false);
    expect([value('card-revenue'), value('card-costs'), value('card-profit'), value('card-margin')]).toEqual(['—', '—', '—', '—']);
    expect(screen.queryByTestId('profit-table')).toBeNull();
    const user = userEvent.setup();
    await user.click(screen.getByRole('tab', { name: '资产负债简表' }));
    expect([value('card-cash'), value('card-receivable'), value('card-payable'), value('card-net-assets')]).toEqual(['—', '—', '—', '—']);
    await user.click(screen.getByRole('tab', { name: '现金流量概览' }));
    expect([value('card-inflow'), value('card-outflow'), value('card-net-flow'), value('card-accounts')]).toEqual(['—', '—', '—', '—']);
    expect(screen.queryByTestId('cashflow-table')).toBeNull();
  });

  it('opens the records behind an expense item, newest first, with their total', async () => {
    state.exposure = { receivable: 0, payable: 0 };
    show(true);
    await userEvent.setup().click(within(screen.getByTestId('profit-table')).getByRole('button', { name: '未分类' }));
    const panel = screen.getByTestId('trace-panel');
    expect(within(panel).getAllByTestId('trace-row').map((r) => r.textContent)).toEqual(['2026-03-04杂费公司账户—¥20.50']);
    expect(within(panel).getByTestId('trace-total').textContent).toBe('合计¥20.50');
  });
});
