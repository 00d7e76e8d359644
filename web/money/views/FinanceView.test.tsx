import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PERM } from '../../auth/permissions';
import { TimeRangeProvider } from '../../shell/TimeRangeProvider';
import { FinanceView } from './FinanceView';
import type { FinanceTabProps } from './tabProps';

const status = vi.hoisted(() => ({ value: 'online' as 'online' | 'offline' | 'unknown' }));
vi.mock('../../api/client', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useApiStatus: () => ({ status: status.value }),
}));
const stub = vi.hoisted(() => (name: string) => (props: FinanceTabProps) => <div data-testid={`tab-${name}`} data-online={String(props.online)} data-range={props.range.preset} />);
vi.mock('./overview/OverviewTab', () => ({ OverviewTab: stub('overview') }));
vi.mock('./records/RecordsTab', () => ({ RecordsTab: stub('records') }));
vi.mock('./expense/ExpenseTab', () => ({ ExpenseTab: stub('expense') }));
vi.mock('./accounts/AccountsTab', () => ({ AccountsTab: stub('accounts') }));
vi.mock('../settlement/SettlementTab', () => ({ SettlementTab: stub('settlement') }));
vi.mock('./reports/ReportsTab', () => ({ ReportsTab: stub('reports') }));

afterEach(cleanup);

function view(tab: string, perms: string[], onTabChange = vi.fn()) {
  const held = new Set(perms);
  render(
    <TimeRangeProvider>
      <FinanceView tab={tab} onTabChange={onTabChange} onNavigate={() => {}} can={(k) => held.has(k)} />
    </TimeRangeProvider>,
  );
  return onTabChange;
}

const all = [PERM.FINANCE_VIEW, PERM.FINANCE_ACCOUNTS, PERM.FINANCE_REPORT];

describe('finance view', () => {
  it.each([
    { tab: 'overview', perms: all, shows: 'tab-overview' },
    { tab: 'records', perms: all, shows: 'tab-records' },
    { tab: 'expense', perms: all, shows: 'tab-expense' },
    { tab: 'accounts', perms: all, shows: 'tab-accounts' },
    { tab: 'settlement', perms: all, shows: 'tab-settlement' },
    { tab: 'reports', perms: all, shows: 'tab-reports' },
    { tab: 'nonsense', perms: all, shows: 'tab-overview' },
    { tab: 'accounts', perms: [PERM.FINANCE_VIEW], gate: '你没有查看账户余额的权限' },
    { tab: 'reports', perms: [PERM.FINANCE_VIEW], gate: '你没有查看财务报表的权限' },
    { tab: 'records', perms: [PERM.FINANCE_VIEW], shows: 'tab-records' },
    { tab: 'overview', perms: [PERM.FINANCE_ACCOUNTS, PERM.FINANCE_REPORT], gate: '你没有查看财务信息的权限' },
    { tab: 'accounts', perms: [], gate: '你没有查看财务信息的权限' },
  ])('$tab with $perms', ({ tab, perms, shows, gate }) => {
    view(tab, perms);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['财务概览', '收支明细', '支出分类', '账户管理', '应收应付', '财务报表']);
    if (gate) expect(screen.getByTestId('permission-gate').textContent).toBe(gate);
    else expect(screen.getByTestId(shows!)).toBeTruthy();
  });

  it('hands the shared range and the connection to the tab, and never enables the export', () => {
    status.value = 'unknown';
    view('overview', all);
    expect(screen.getByTestId('tab-overview').dataset).toMatchObject({ online: 'true', range: 'thisMonth' });
    expect((screen.getByRole('button', { name: '导出财务数据' }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    status.value = 'offline';
    view('overview', all);
    expect(screen.getByTestId('tab-overview').dataset.online).toBe('false');
  });

  it('asks the shell for another tab', async () => {
    const onTabChange = view('overview', all);
    await userEvent.setup().click(screen.getByRole('tab', { name: '应收应付' }));
    expect(onTabChange).toHaveBeenCalledWith('settlement');
  });
});
