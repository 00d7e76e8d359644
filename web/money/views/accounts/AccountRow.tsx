// One money account in the list: its figures, its actions for editors, and when open its flows.

import { Banknote, Building2, ChevronDown, ChevronRight, CreditCard, Hotel, Landmark, type LucideIcon, MessageCircle, Pencil, PiggyBank, Power, PowerOff, Smartphone, Trash2 } from 'lucide-react';
import { useMemo, useState } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import { formatMoney, formatPlain } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Badge } from '../../../views/common/Badge';
import { IconAction } from '../../../views/common/IconAction';
import type { FinanceAccount } from '../../accounts';
import { newestFirst } from '../expense/itemDetail';
import { type AccountIconKey, type AccountRowData, accountIconKey } from './accountsData';

const ICONS: Record<AccountIconKey, LucideIcon> = {
  company: Building2,
  cash: Banknote,
  wechat: MessageCircle,
  alipay: Smartphone,
  bank: Landmark,
  hotel: Hotel,
  reserve: PiggyBank,
  other: CreditCard,
};

/** Flow rows rendered at first and added by each "显示更多". */
const PAGE = 100;

export interface AccountRowActions {
  onEdit: (account: FinanceAccount) => void;
  onToggle: (account: FinanceAccount) => void;
  onDelete: (account: FinanceAccount, count: number) => void;
}

export interface AccountRowProps {
  row: AccountRowData;
  open: boolean;
  onToggleOpen: () => void;
  /** Present for users who may change accounts. */
  actions: AccountRowActions | null;
  /** False while the data service cannot be reached: ledger figures show "—". */
  online: boolean;
  rangeLabel: string;
}

export function AccountRow({ row, open, onToggleOpen, actions, online, rangeLabel }: AccountRowProps) {
  const { account, summary, flow } = row;
  const Icon = ICONS[accountIconKey(account)];
  const Chevron = open ? ChevronDown : ChevronRight;
  const plain = (value: number) => (online ? formatPlain(value) : OFFLINE_PLACEHOLDER);
  const hasRecords = summary.count > 0;

  return (
    <li data-account={account.name} data-account-id={account.id} data-enabled={account.enabled}>
      <div className={cn('flex items-center gap-2 pr-3', !account.enabled && 'opacity-55')}>
        <button type="button" aria-expanded={open} onClick={onToggleOpen} className="flex min-w-0 flex-1 items-center gap-3 px-4 py-3 text-left transition-colors hover:bg-accent/40">
          <Chevron className="size-4 shrink-0 text-muted-foreground" aria-hidden />
          <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
            <Icon className="size-4" aria-hidden />
          </span>
          <span className="min-w-0 flex-1">
            <span className="flex flex-wrap items-center gap-2">
              <span className="truncate text-sm font-medium" data-testid="account-name">
                {account.name}
              </span>
              <Badge tone="muted">{account.kind}</Badge>
              {account.enabled ? null : <Badge tone="amber">已停用</Badge>}
            </span>
            <span className="mt-1 flex flex-wrap gap-x-3 text-xs text-muted-foreground tabular-nums">
              <span>
                区间收 <span className="text-emerald-400">+{plain(flow.income)}</span>
              </span>
              <span>
                支 <span className="text-red-400">-{plain(flow.expense)}</span>
              </span>
              <span>
                累计 {summary.count} 笔 · 期初 {formatPlain(summary.opening)}
              </span>
            </span>
          </span>
          <span className="shrink-0 text-right">
            <span className="block text-base font-semibold tabular-nums" data-testid="account-balance">
              {online ? formatMoney(summary.balance) : OFFLINE_PLACEHOLDER}
            </span>
            <span className="block text-xs text-muted-foreground">当前余额</span>
          </span>
        </button>
        {actions ? (
          <span className="flex shrink-0 gap-1">
            <IconAction icon={Pencil} label="编辑账户" onClick={() => actions.onEdit(account)} />
            <IconAction icon={account.enabled ? PowerOff : Power} label={account.enabled ? '停用账户' : '启用账户'} onClick={() => actions.onToggle(account)} />
            <IconAction
              icon={Trash2}
              label="删除账户"
              tip={hasRecords ? '有流水，不能删除（请改为停用）' : '删除账户'}
              danger
              onClick={() => actions.onDelete(account, summary.count)}
            />
          </span>
        ) : null}
      </div>
      {open ? <FlowList row={row} online={online} rangeLabel={rangeLabel} /> : null}
    </li>
  );
}

function FlowList({ row, online, rangeLabel }: { row: AccountRowData; online: boolean; rangeLabel: string }) {
  const { summary, flow } = row;
  const [shown, setShown] = useState(PAGE);
  const records = useMemo(() => newestFirst(flow.records), [flow.records]);
  const plain = (value: number) => (online ? formatPlain(value) : OFFLINE_PLACEHOLDER);
  return (
    <div className="border-t bg-secondary/20 px-4 py-3 pl-[4.75rem]" data-testid="account-flows">
      <p className="flex flex-wrap gap-x-4 gap-y-1 text-xs text-muted-foreground tabular-nums">
        <span>期初 {formatPlain(summary.opening)}</span>
        <span>累计收入 {plain(summary.income)}</span>
        <span>累计支出 {plain(summary.expense)}</span>
        <span className="font-medium text-foreground">= 余额 {online ? formatMoney(summary.balance) : OFFLINE_PLACEHOLDER}</span>
      </p>
      {records.length === 0 ? (
        <p className="py-3 text-xs text-muted-foreground">{rangeLabel} 暂无流水</p>
      ) : (
        <ul className="mt-2 divide-y divide-border/60 text-sm">
          {records.slice(0, shown).map((r, index) => (
            <li key={r.id || `idless-${index}`} className="flex items-center gap-3 py-1.5" data-record-id={r.id}>
              <span className="w-12 shrink-0 text-xs text-muted-foreground tabular-nums">{r.date.slice(5)}</span>
              <span className="w-20 shrink-0 truncate text-xs text-muted-foreground">{r.kind === 'income' ? '收入' : (r.category ?? '')}</span>
              <span className="min-w-0 flex-1 truncate">{r.item}</span>
              <span className={cn('shrink-0 font-medium tabular-nums', r.kind === 'income' ? 'text-emerald-400' : 'text-red-400')}>
                {r.kind === 'income' ? '+' : '-'}
                {formatPlain(r.amount)}
              </span>
            </li>
          ))}
        </ul>
      )}
      {records.length > shown ? (
        <Button variant="ghost" size="sm" className="mt-1" onClick={() => setShown((n) => n + PAGE)}>
          显示更多（还有 {records.length - shown} 条）
        </Button>
      ) : null}
    </div>
  );
}
