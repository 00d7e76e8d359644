// The accounts tab ("账户管理"): every money account with its all-time balance and the range's
// flows; editors create, edit, disable and delete accounts.

import { Plus, WalletCards } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { formatMoney, formatPlain } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Card, CardHeader } from '../../../views/common/Card';
import { errorText } from '../../../views/common/errorText';
import { deleteAccount, type FinanceAccount, toggleAccount } from '../../accounts';
import { useAccountsSnapshot } from '../../accountsBindings';
import { useFinanceSnapshot } from '../../ledgerBindings';
import type { FinanceTabProps } from '../tabProps';
import { AccountForm } from './AccountForm';
import { AccountRow, type AccountRowActions } from './AccountRow';
import { accountsOverview, netOf, rangeFlowsByAccount, summarizeAccounts } from './accountsData';

/** How long a notice after an action stays. */
export const NOTICE_MS = 3200;

interface NoticeLine {
  ok: boolean;
  text: string;
}

type FormState = { account: FinanceAccount | null } | null;

export function AccountsTab({ range, can, online }: FinanceTabProps) {
  const { records } = useFinanceSnapshot();
  const { accounts, loaded } = useAccountsSnapshot();
  const confirm = useConfirm();
  const { from, to } = range;
  const summaries = useMemo(() => summarizeAccounts(records, accounts), [records, accounts]);
  const flows = useMemo(() => rangeFlowsByAccount(records, from, to), [records, from, to]);
  const view = useMemo(() => accountsOverview(accounts, summaries, flows), [accounts, summaries, flows]);
  const canEdit = can(PERM.FINANCE_EDIT);

  const [openId, setOpenId] = useState<string | null>(null);
  const [form, setForm] = useState<FormState>(null);
  const [notice, setNotice] = useState<NoticeLine | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const show = useCallback((ok: boolean, text: string) => {
    clearTimeout(timer.current);
    setNotice({ ok, text });
    timer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);

  const actions: AccountRowActions | null = canEdit
    ? {
        onEdit: (account) => setForm({ account }),
        onToggle: async (account) => {
          const enabled = !account.enabled;
          const result = await toggleAccount(account.id, enabled);
          if (result.ok) show(true, `${enabled ? '已启用' : '已停用'}「${account.name}」`);
          else show(false, errorText(result.error, '操作失败'));
        },
        onDelete: async (account, count) => {
          if (count > 0) return show(false, `「${account.name}」下有流水，不能删除，请改为停用`);
          const yes = await confirm({
            title: '删除账户',
            message: `确定删除「${account.name}」吗？该账户暂无流水记录，删除后不可恢复。`,
            confirmText: '确认删除',
            cancelText: '取消',
            danger: true,
          });
          if (!yes) return;
          const result = await deleteAccount(account.id);
          if (result.ok) show(true, `已删除「${account.name}」`);
          else show(false, errorText(result.error, '删除失败'));
        },
      }
    : null;

  const money = (text: string) => (online ? text : OFFLINE_PLACEHOLDER);
  const net = netOf(view.rangeIncome, view.rangeExpense);

  return (
    <div className="space-y-4" data-testid="finance-tab-accounts">
      <div role="status" aria-live="polite" data-testid="accounts-notice" className="empty:hidden">
        {notice ? (
          <p
            className={cn('rounded-lg border px-3 py-2 text-sm', notice.ok ? 'border-emerald-500/30 bg-emerald-500/10 text-emerald-300' : 'border-red-500/30 bg-red-500/10 text-red-300')}
            data-ok={notice.ok}
          >
            {notice.text}
          </p>
        ) : null}
      </div>

      <div className="grid gap-4 md:grid-cols-3">
        <SummaryCard testId="accounts-balance-card" title="账户总余额" value={money(formatMoney(view.totalBalance))} caption={`${view.rows.length} 个账户 · 期初 + 累计收支（全量）`} />
        <SummaryCard testId="accounts-income-card" title="区间收入" tone="text-emerald-400" value={money(`+${formatPlain(view.rangeIncome)}`)} caption={range.label} />
        <SummaryCard testId="accounts-expense-card" title="区间支出" tone="text-red-400" value={money(`-${formatPlain(view.rangeExpense)}`)} caption={`净额 ${money(formatPlain(net))}`} />
      </div>

      <Card data-testid="account-list">
        <CardHeader
          icon={<WalletCards className="size-4" aria-hidden />}
          title="账户列表"
          subtitle={`点击账户查看 ${range.label} 流水`}
          actions={
            canEdit ? (
              <Button size="sm" onClick={() => setForm({ account: null })}>
                <Plus className="size-4" aria-hidden />
                新增账户
              </Button>
            ) : null
          }
        />
        {!loaded ? (
          <p className="py-12 text-center text-sm text-muted-foreground">正在加载账户…</p>
        ) : view.rows.length === 0 ? (
          <p className="py-12 text-center text-sm text-muted-foreground">
            还没有账户
            {canEdit ? '，点右上角「新增账户」添加一个' : ''}
          </p>
        ) : (
          <ul className="divide-y">
            {view.rows.map((row) => (
              <AccountRow
                key={row.account.id}
                row={row}
                open={openId === row.account.id}
                onToggleOpen={() => setOpenId((id) => (id === row.account.id ? null : row.account.id))}
                actions={actions}
                online={online}
                rangeLabel={range.label}
              />
            ))}
          </ul>
        )}
      </Card>

      {form ? <AccountForm account={form.account} onClose={() => setForm(null)} onSaved={(text) => show(true, text)} /> : null}
    </div>
  );
}

function SummaryCard({ testId, title, value, caption, tone }: { testId: string; title: string; value: string; caption: string; tone?: string }) {
  return (
    <Card className="p-4" data-testid={testId}>
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className={cn('mt-1 text-2xl font-semibold tabular-nums', tone)} data-testid={`${testId}-value`}>
        {value}
      </p>
      <p className="mt-1 text-xs text-muted-foreground">{caption}</p>
    </Card>
  );
}
