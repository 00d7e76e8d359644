// One order of the list: number, badges, date, supplier, line count, who stocked it in and the
// amount; "明细" opens the lines and the actions its status and the user's rights allow.

import { memo } from 'react';
import { PERM } from '../../../auth/permissions';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { Badge } from '../../../views/common/Badge';
import { CANCELLED, DRAFT, isSettled, STOCKED, type PurchaseOrder } from '../purchaseModel';

export type OrderAction = 'edit' | 'confirm' | 'delete' | 'settle' | 'unsettle' | 'cancel' | 'toggle';

export interface OrderCardProps {
  order: PurchaseOrder;
  supplier: string;
  open: boolean;
  index: number;
  can: (key: string) => boolean;
  onAction: (action: OrderAction, order: PurchaseOrder) => void;
}

/** A unit price as typed: more than two decimals are kept ("¥0.145"). */
export function priceText(price: number): string {
  const text = String(price);
  const decimals = text.includes('.') ? text.split('.')[1].length : 0;
  return decimals > 2 && !/e/i.test(text) ? `¥${text}` : formatMoney(price);
}

const STATUS_TONE = { [DRAFT]: 'muted', [STOCKED]: 'blue', [CANCELLED]: 'red' } as const;

function OrderCardView({ order, supplier, open, index, can, onAction }: OrderCardProps) {
  const settled = isSettled(order);
  const act = (a: OrderAction) => () => onAction(a, order);
  const canCreate = can(PERM.PURCHASE_CREATE);
  const canConfirm = can(PERM.PURCHASE_CONFIRM);
  const canFinance = can(PERM.FINANCE_EDIT);
  return (
    <li
      data-testid="order-card"
      data-code={order.code}
      className="animate-page-in rounded-lg border bg-background/40 px-4 py-3"
      style={{ animationDelay: `${Math.min(index * 28, 336)}ms` }}
    >
      <div className="flex flex-wrap items-center gap-x-4 gap-y-1">
        <span className="font-mono text-sm font-medium">{order.code}</span>
        <Badge tone={STATUS_TONE[order.status as keyof typeof STATUS_TONE] ?? 'neutral'}>{order.status}</Badge>
        {order.status === STOCKED ? <Badge tone={settled ? 'green' : 'amber'}>{settled ? '已结账' : '未结账'}</Badge> : null}
        <span className="text-xs text-muted-foreground">{order.date}</span>
        <span className="text-xs text-muted-foreground">供应商：{supplier}</span>
        <span className="text-xs text-muted-foreground">{order.items.length} 项商品</span>
        {order.confirmedBy ? <span className="text-xs text-muted-foreground">入库人：{order.confirmedBy}</span> : null}
        <span className="ml-auto text-right">
          <span className="block text-[11px] text-muted-foreground">进货金额</span>
          <span className="text-sm font-semibold tabular-nums">{formatMoney(order.total)}</span>
        </span>
        <Button size="sm" variant="ghost" onClick={act('toggle')} aria-expanded={open}>
          {open ? '收起' : '明细'}
        </Button>
      </div>
      {open ? (
        <div className="mt-3 border-t pt-3" data-testid="order-details">
          <table className="w-full text-sm">
            <thead className="text-xs text-muted-foreground">
              <tr>
                <th className="py-1 text-left font-medium">商品</th>
                <th className="py-1 text-right font-medium">数量</th>
                <th className="py-1 text-right font-medium">单价</th>
                <th className="py-1 text-right font-medium">小计</th>
              </tr>
            </thead>
            <tbody>
              {order.items.map((l, i) => (
                <tr key={i} className="border-t border-border/40">
                  <td className="py-1">{l.name}</td>
                  <td className="py-1 text-right tabular-nums">{`${l.qty} ${l.unit}`}</td>
                  <td className="py-1 text-right tabular-nums">{priceText(l.price)}</td>
                  <td className="py-1 text-right tabular-nums">{formatMoney(l.subtotal)}</td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr className="border-t">
                <td className="py-1 font-medium" colSpan={3}>
                  合计
                </td>
                <td className="py-1 text-right font-semibold tabular-nums">{formatMoney(order.total)}</td>
              </tr>
            </tfoot>
          </table>
          {order.note ? <p className="mt-2 text-xs text-muted-foreground">备注：{order.note}</p> : null}
          <div className="mt-3 flex flex-wrap items-center gap-2 text-xs">
            {order.status === DRAFT && canCreate ? (
              <>
                <Button size="sm" variant="outline" onClick={act('edit')}>
                  编辑
                </Button>
                {canConfirm ? (
                  <Button size="sm" onClick={act('confirm')}>
                    确认入库
                  </Button>
                ) : null}
                <Button size="sm" variant="destructive" onClick={act('delete')}>
                  删除
                </Button>
              </>
            ) : null}
            {order.status === STOCKED ? (
              <>
                <span className="text-emerald-300">{`已入库${order.confirmedAt ? ` · ${order.confirmedAt}` : ''}`}</span>
                {!settled ? (
                  <>
                    {canFinance ? (
                      <Button size="sm" onClick={act('settle')}>
                        结账
                      </Button>
                    ) : null}
                    <span className="text-muted-foreground">未结账 —— 结账时才产生财务支出</span>
                  </>
                ) : (
                  <>
                    <span className="text-emerald-300" data-testid="settled-note">
                      {`已结账并记账${order.settledAt ? ` · ${order.settledAt}` : ''}${order.settledBy ? ` · ${order.settledBy}` : ''}`}
                    </span>
                    {canFinance ? (
                      <Button size="sm" variant="outline" onClick={act('unsettle')}>
                        撤销结账
                      </Button>
                    ) : null}
                  </>
                )}
                {canConfirm && (!settled || canFinance) ? (
                  <Button size="sm" variant="outline" onClick={act('cancel')}>
                    取消入库
                  </Button>
                ) : null}
              </>
            ) : null}
            {order.status === CANCELLED ? (
              <>
                <span className="text-muted-foreground">该单据已取消，不计入统计</span>
                {canCreate ? (
                  <Button size="sm" variant="destructive" onClick={act('delete')}>
                    删除
                  </Button>
                ) : null}
              </>
            ) : null}
          </div>
        </div>
      ) : null}
    </li>
  );
}

export const OrderCard = memo(OrderCardView);
