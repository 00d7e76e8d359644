import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { customRange } from '../../../shell/dateRange';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { deferred, type FakeService, installFakeService } from '../../../stores/fakeService';
import { reloadAccounts, resetAccountsForTests } from '../../accounts';
import { reloadFinance } from '../../ledger';
import { AccountsTab } from './AccountsTab';

const MARCH = customRange('2026-03-01', '2026-03-31')!;
const can = (...keys: string[]) => (key: string) => keys.includes(key);
const EDITOR = can(PERM.FINANCE_VIEW, PERM.FINANCE_ACCOUNTS, PERM.FINANCE_EDIT);
const VIEWER = can(PERM.FINANCE_VIEW, PERM.FINANCE_ACCOUNTS);

let service: FakeService;
let accounts: unknown[];

beforeEach(async () => {
  localStorage.clear();
  resetAccountsForTests();
  setToken('token-1');
  service = installFakeService();
  accounts = [
    { id: 'company', name: '公司账户', kind: '对公账户', opening: 0 },
    { id: 'acc_cash', name: '前台现金', kind: '现金', opening: 1000, enabled: false, sort_order: 1 },
  ];
  service.on('GET', '/accounts', () => accounts);
  service.on('GET', '/finance', () => [{ id: 'i1', date: '2026-03-02', kind: 'income', item: '网费收入', amount: 250.5, account: 'acc_cash' }]);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await reloadFinance();
  await reloadAccounts();
});

afterEach(() => {
  cleanup();
  setToken(null);
});

function tab(options: { can?: (key: string) => boolean; online?: boolean } = {}) {
  return render(
    <TooltipProvider>
      <ConfirmProvider>
        <AccountsTab range={MARCH} can={options.can ?? EDITOR} online={options.online ?? true} onNavigate={() => {}} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
}

const accountRow = (name: string) => document.querySelector(`li[data-account="${name}"]`) as HTMLElement;

describe('accounts tab', () => {
  it('shows balances and cards, and "—" for them offline', () => {
    const { unmount } = tab();
    expect(screen.getByTestId('accounts-balance-card-value').textContent).toBe('¥1,250.50');
    expect(within(accountRow('前台现金')).getByTestId('account-balance').textContent).toBe('¥1,250.50');
    unmount();
    tab({ online: false });
    for (const id of ['accounts-balance-card-value', 'accounts-income-card-value', 'accounts-expense-card-value']) expect(screen.getByTestId(id).textContent).toBe('—');
    expect(within(accountRow('前台现金')).getByTestId('account-balance').textContent).toBe('—');
    expect(accountRow('前台现金').textContent).toContain('期初 1,000.00');
  });

  it('leaves every change out for a user who may not edit', () => {
    tab({ can: VIEWER });
    expect(screen.queryByRole('button', { name: '新增账户' })).toBeNull();
    expect(within(accountRow('公司账户')).getAllByRole('button')).toHaveLength(1); // the row itself
  });

  it.each([
    [EDITOR, '还没有账户，点右上角「新增账户」添加一个'],
    [VIEWER, '还没有账户'],
  ])('says so while loading and when there are no accounts', async (who, empty) => {
    resetAccountsForTests();
    const answer = deferred<unknown[]>();
    service.on('GET', '/accounts', () => answer.promise);
    tab({ can: who });
    expect(screen.getByTestId('account-list').textContent).toContain('正在加载账户…');
    await act(async () => answer.resolve([]));
    expect(await screen.findByText(empty)).toBeTruthy();
  });

  it('shows the network failure of an account change in Chinese', async () => {
    const user = userEvent.setup();
    tab();
    service.setDown(true);
    await user.click(within(accountRow('前台现金')).getByRole('button', { name: '启用账户' }));
    expect((await screen.findByTestId('accounts-notice')).textContent).toBe('连不上数据服务，请确认它已启动后再试（Failed to fetch）');
  });

  it('refuses the account form without a name or with an opening that is not a number', async () => {
    const user = userEvent.setup();
    tab();
    await user.click(screen.getByRole('button', { name: '新增账户' }));
    const form = screen.getByTestId('account-form');
    await user.click(within(form).getByRole('button', { name: '保存' }));
    expect(within(form).getByTestId('error-box').textContent).toBe('请填写账户名称');
    await user.type(within(form).getByPlaceholderText('如：中国银行(尾号1234)'), '微信收款');
    await user.clear(within(form).getByRole('spinbutton'));
    await user.click(within(form).getByRole('button', { name: '保存' }));
    expect(within(form).getByTestId('error-box').textContent).toBe('期初余额必须是数字');
    expect(service.log().filter((line) => line.startsWith('POST'))).toEqual([]);
  });
});
