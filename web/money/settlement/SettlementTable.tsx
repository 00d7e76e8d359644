// The rows of "往来账单": kind, partner, bill with its source, amount, date, terms, status and the
// row's actions; a footer with the sum of every matching row. Long lists are drawn a page at a
// time.

import { ArrowDownLeft, ArrowUpRight } from 'lucide-react';
import { memo } from 'react';
import { formatMoney } from '../../shell/money';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';
import { Badge } from '../../views/common/Badge';
import { PAYABLE, statusText, type SettlementItem } from './settlementModel';

export const PAGE_SIZE = 40;

export interface RowActions {
  /** Present for users who may receive and undo (FINANCE_EDIT). */
  onReceive?: (item: SettlementItem) => void;
  onUnreceive?: (item: SettlementItem) => void;
  onEdit?: (item: SettlementItem) => void;
  onDelete?: (item: SettlementItem) => void;
  onOpen: (item: SettlementItem) => void;
}

const th = 'px-3 py-2 text-xs font-medium text-muted-foreground whitespace-nowrap';
const td = 'px-3 py-2 whitespace-nowrap';

export function KindBadge({ kind }: { kind: string }) {
  const payable = kind === PAYABLE;
  const Arrow = payable ? ArrowUpRight : ArrowDownLeft;
  return (
    <Badge tone={payable ? 'amber' : 'green'}>
      <Arrow className="size-3" aria-hidden />
      {kind}
    </Badge>
  );
}

const Row = memo(function Row({ item, actions, busy }: { item: SettlementItem; actions: RowActions; busy: boolean }) {
  const own = item.kind !== PAYABLE && item.id.startsWith('ar_');
  const status = statusText(item);
  return (
    <tr
      className={cn('border-b last:border-b-0 hover:bg-muted/20', item.settled && 'opacity-55')}
      data-testid="settlement-row"
      data-id={item.id}
      data-kind={item.kind}
      data-settled={item.settled ? 'true' : 'false'}
    >
      <td className={td}>
        <KindBadge kind={item.kind} />
      </td>
      <td className={cn(td, 'font-medium')} data-testid="row-partner">
        {item.partner || '—'}
      </td>
      <td className={td}>
        <p data-testid="row-bill">{item.bill}</p>
        <p className="text-[11px] text-muted-foreground">{item.source}</p>
      </td>
      <td className={cn(td, 'text-right font-semibold tabular-nums', item.kind === PAYABLE ? 'text-amber-300' : 'text-emerald-300')} data-testid="row-amount">
        {formatMoney(item.amount)}
      </td>
      <td className={cn(td, 'tabular-nums text-muted-foreground')}>{item.date || '—'}</td>
      <td className={cn(td, 'text-muted-foreground')} title={item.due ? `到期日 ${item.due}` : undefined}>
        {item.terms || '—'}
      </td>
      <td className={td} data-testid="row-status">
        <Badge tone={item.settled ? 'muted' : item.overdue ? 'red' : 'blue'}>{status}</Badge>
      </td>
      <td className={cn(td, 'text-right')}>
        <span className="inline-flex items-center justify-end gap-1">
          {item.kind === PAYABLE ? (
            <Button variant="ghost" size="sm" onClick={() => actions.onOpen(item)}>
              去处理
            </Button>
          ) : null}
          {item.kind !== PAYABLE && !item.settled && actions.onReceive ? (
            <Button size="sm" disabled={busy} onClick={() => actions.onReceive?.(item)} className="bg-emerald-600 text-white hover:bg-emerald-600/90">
              收款
            </Button>
          ) : null}
          {item.kind !== PAYABLE && item.settled && actions.onUnreceive ? (
            <Button variant="outline" size="sm" disabled={busy} onClick={() => actions.onUnreceive?.(item)}>
              撤销收款
            </Button>
          ) : null}
          {own && actions.onEdit ? (
            <Button
              variant="ghost"
              size="sm"
              disabled={busy || item.settled}
              title={item.settled ? '已收款，请先「撤销收款」再编辑' : `编辑「${item.bill}」`}
              onClick={() => actions.onEdit?.(item)}
            >
              编辑
            </Button>
          ) : null}
          {own && actions.onDelete ? (
            <Button
              variant="ghost"
              size="sm"
              disabled={busy}
              className="text-red-400 hover:bg-red-500/10 hover:text-red-300"
              title={item.settled ? '已收款，请先「撤销收款」再删除' : `删除「${item.bill}」`}
              onClick={() => actions.onDelete?.(item)}
            >
              删除
            </Button>
          ) : null}
          {item.kind !== PAYABLE && !own ? (
            <span title="来自上游模块的实时汇总，请回对应模块处理">
              <Badge tone="muted">上游汇总</Badge>
            </span>
          ) : null}
        </span>
      </td>
    </tr>
  );
});

export interface SettlementTableProps {
  rows: readonly SettlementItem[];
  /** The first drawing of the rows is still under way. */
  drawing?: boolean;
  /** Sum of every matching row (not only the drawn ones). */
  totalText: string;
  shown: number;
  onMore: () => void;
  actions: RowActions;
  busy: ReadonlySet<string>;
}

export function SettlementTable({ rows, drawing, totalText, shown, onMore, actions, busy }: SettlementTableProps) {
  if (rows.length === 0 && drawing) {
    return (
      <p className="py-12 text-center text-sm text-muted-foreground" data-testid="settlement-drawing">
        正在整理往来账单…
      </p>
    );
  }
  if (rows.length === 0) {
    return (
      <p className="py-12 text-center text-sm text-muted-foreground" data-testid="settlement-empty">
        暂无往来账单
      </p>
    );
  }
  const visible = rows.length > shown ? rows.slice(0, shown) : rows;
  return (
    <div>
      <div className="overflow-x-auto">
        <table className="w-full text-sm" data-testid="settlement-table">
          <thead className="border-b bg-muted/30">
            <tr>
              <th className={cn(th, 'text-left')}>类型</th>
              <th className={cn(th, 'text-left')}>往来单位</th>
              <th className={cn(th, 'text-left')}>单据</th>
              <th className={cn(th, 'text-right')}>金额</th>
              <th className={cn(th, 'text-left')}>发生日</th>
              <th className={cn(th, 'text-left')}>账期</th>
              <th className={cn(th, 'text-left')}>状态</th>
              <th className={cn(th, 'text-right')}>
                <span className="sr-only">操作</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {visible.map((item) => (
              <Row key={item.id} item={item} actions={actions} busy={busy.has(item.id)} />
            ))}
          </tbody>
          <tfoot className="border-t bg-muted/30 font-semibold">
            <tr data-testid="settlement-footer">
              <td className={td}>合计</td>
              <td className={td} />
              <td className={td} />
              <td className={cn(td, 'text-right tabular-nums text-primary')} data-testid="settlement-total">
                {totalText}
              </td>
              <td className={td} colSpan={4} />
            </tr>
          </tfoot>
        </table>
      </div>
      {rows.length > shown ? (
        <div className="border-t p-3 text-center">
          <Button variant="ghost" size="sm" onClick={onMore} data-testid="settlement-more">
            显示更多（还有 {rows.length - shown} 笔）
          </Button>
        </div>
      ) : null}
    </div>
  );
}
