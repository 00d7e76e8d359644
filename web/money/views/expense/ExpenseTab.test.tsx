import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { customRange } from '../../../shell/dateRange';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { installFakeService } from '../../../stores/fakeService';
import { resetAccountsForTests } from '../../accounts';
import { reloadFinance } from '../../ledger';
import { ExpenseTab } from './ExpenseTab';

const row = (id: string, date: string, category: string, item: string, amount: number) => ({ id, date, kind: 'expense', category, item, amount, account: 'company' });
const MARCH = customRange('2026-03-01', '2026-03-31')!;
const can = (...keys: string[]) => (key: string) => keys.includes(key);

beforeEach(async () => {
  localStorage.clear();
  resetAccountsForTests();
  setToken('token-1');
  const service = installFakeService();
  service.on('GET', '/accounts', () => [{ id: 'company', name: '公司账户', kind: '对公账户' }]);
  service.on('GET', '/finance', () => [
    row('e1', '2026-03-05', '固定运营', '电费', 300),
    row('e2', '2026-03-06', '人力成本', '员工工资', 700),
    row('', '2026-03-07', '人力成本', '员工工资', 100),
  ]);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await reloadFinance();
});

afterEach(() => {
  cleanup();
  setToken(null);
});

function tab(options: { can?: (key: string) => boolean; online?: boolean } = {}) {
  return render(
    <TooltipProvider>
      <ConfirmProvider>
        <ExpenseTab range={MARCH} can={options.can ?? can(PERM.FINANCE_VIEW, PERM.FINANCE_EDIT)} online={options.online ?? true} onNavigate={() => {}} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
}

const category = (name: string) => document.querySelector(`li[data-category="${name}"]`) as HTMLElement;

describe('expense categories tab', () => {
  it('opens with 固定运营 expanded and keeps one category open at a time', async () => {
    const user = userEvent.setup();
    tab();
    expect(category('固定运营').dataset.expanded).toBe('true');
    await user.click(within(category('人力成本')).getAllByRole('button')[0]!);
    expect(category('人力成本').dataset.expanded).toBe('true');
    expect(category('固定运营').dataset.expanded).toBe('false');
    expect(within(category('人力成本')).getByTitle('查看员工工资明细表').textContent).toContain('-800.00');
  });

  it('shows "—" for the cards offline while the list keeps its amounts', () => {
    tab({ online: false });
    expect(screen.getByTestId('expense-total').textContent).toBe('—');
    expect(screen.getByTestId('expense-share-card').textContent).toBe('各分类占比—');
    expect(within(category('人力成本')).getByTestId('category-total').textContent).toBe('-800.00');
  });

  it('gives editors an actions column, with "—" for a record without id, and edits through the record form', async () => {
    const user = userEvent.setup();
    tab();
    await user.click(within(category('人力成本')).getAllByRole('button')[0]!);
    await user.click(screen.getByTitle('查看员工工资明细表'));
    const dialog = screen.getByTestId('item-detail-dialog');
    expect(within(dialog).getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['发放日期', '名目', '实发金额', '账户', '备注', '操作']);
    const idless = within(dialog).getAllByRole('row')[1]!; // 03-07 is the newest
    expect(within(idless).queryByRole('button')).toBeNull();
    expect(idless.textContent).toContain('—');
    await user.click(within(dialog).getByRole('button', { name: '编辑这条记录' }));
    expect(screen.getByTestId('record-form').textContent).toContain('编辑财务记录');
  });

  it('shows no actions column to a user who may not edit', async () => {
    const user = userEvent.setup();
    tab({ can: can(PERM.FINANCE_VIEW) });
    await user.click(screen.getByTitle('查看电费明细表'));
    const dialog = screen.getByTestId('item-detail-dialog');
    expect(within(dialog).getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['日期', '用量(度)', '单价', '金额', '账户']);
    expect(within(dialog).queryByRole('button', { name: '删除这条记录' })).toBeNull();
  });
});
