// "进货单": the four figures, the searchable list of orders (drawn a page at a time; the count
// counts every match) and the order, stock-in and settlement dialogs with their confirmations.

import { RotateCcw, Plus } from 'lucide-react';
import { useCallback, useDeferredValue, useMemo, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Select } from '../../../shell/ui/select';
import { Card, CardHeader } from '../../../views/common/Card';
import { SearchInput } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { calcTotals, isSettled, ORDER_STATUSES, type PurchaseOrder } from '../purchaseModel';
import {
  cancelPurchase,
  confirmPurchase,
  createPurchase,
  deletePurchase,
  hasLocalChanges,
  resetAll,
  settlePurchase,
  unsettlePurchase,
  updatePurchase,
} from '../purchasing';
import { ALL, currentUserName, filterOrders, usePurchaseDerived } from '../purchasingBindings';
import { OrderCard, type OrderAction } from './OrderCard';
import { OrderDialog, type OrderDraft } from './OrderDialog';
import { SettleDialog, StockInDialog } from './OrderStepDialogs';

/** Orders drawn per page; the first frame of the tab draws fewer and the rest follows at once. */
export const PAGE = 30;
const FIRST = 10;

export function StatCard({ label, value, sub, highlight, testId }: { label: string; value: string; sub: string; highlight?: boolean; testId?: string }) {
  return (
    <Card className={cn('px-4 py-3', highlight && 'border-amber-500/40 bg-amber-500/5')} data-testid={testId}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className={cn('mt-1 text-xl font-semibold tabular-nums', highlight && 'text-amber-300')} data-testid={testId ? `${testId}-value` : undefined}>
        {value}
      </p>
      <p className="mt-0.5 text-[11px] text-muted-foreground">{sub}</p>
    </Card>
  );
}

type Dialog = { kind: 'new' } | { kind: 'edit'; order: PurchaseOrder } | { kind: 'stock'; order: PurchaseOrder } | { kind: 'settle'; order: PurchaseOrder } | null;

export function OrdersTab({ can }: { can: (key: string) => boolean }) {
  const confirm = useConfirm();
  const { snap, derived } = usePurchaseDerived();
  const { orders, suppliers } = snap;
  const { stats, names } = derived;
  const [query, setQuery] = useState('');
  const [status, setStatus] = useState(ALL);
  const [supplierId, setSupplierId] = useState(ALL);
  const [shown, setShown] = useState(PAGE);
  const [openIds, setOpenIds] = useState<ReadonlySet<string>>(new Set());
  const [dialog, setDialog] = useState<Dialog>(null);
  const [error, setError] = useState('');
  // Filters and pages take effect in an interruptible render: typing and picking stay responsive.
  const deferredQuery = useDeferredValue(query);
  const deferredStatus = useDeferredValue(status);
  const deferredSupplier = useDeferredValue(supplierId);
  const deferredShown = useDeferredValue(shown, FIRST);

  const matching = useMemo(
    () => filterOrders(orders, () => derived.haystack, deferredQuery, deferredStatus, deferredSupplier),
    [orders, derived, deferredQuery, deferredStatus, deferredSupplier],
  );
  const visible = matching.slice(0, deferredShown);
  const nameOf = useCallback((id: string) => names.get(id) ?? id, [names]);

  const resetPaging = () => setShown(PAGE);

  const onAction = useCallback(
    async (action: OrderAction, order: PurchaseOrder) => {
      setError('');
      if (action === 'toggle') {
        setOpenIds((current) => {
          const next = new Set(current);
          if (next.has(order.id)) next.delete(order.id);
          else next.add(order.id);
          return next;
        });
        return;
      }
      if (action === 'edit') return setDialog({ kind: 'edit', order });
      if (action === 'confirm') return setDialog({ kind: 'stock', order });
      if (action === 'settle') return setDialog({ kind: 'settle', order });
      if (action === 'delete') {
        const ok = await confirm({ title: '删除进货单', message: `确定删除「${order.code}」吗？该操作不可撤销。`, confirmText: '删除', danger: true });
        if (!ok) return;
        const result = deletePurchase(order.id);
        if (!result.ok) setError(errorText(result.error, '删除失败'));
        return;
      }
      if (action === 'cancel') {
        const message = isSettled(order) ? `「${order.code}」已结账，取消后将同时删除对应的财务支出记录。` : `确定取消「${order.code}」吗？`;
        if (!(await confirm({ title: '取消进货单', message, confirmText: '取消单据', danger: true }))) return;
        const result = await cancelPurchase(order.id);
        if (!result.ok) setError(errorText(result.error, '取消失败'));
        return;
      }
      if (action === 'unsettle') {
        const message = `「${order.code}」将回到未结账状态，同时删除已生成的财务支出记录。`;
        if (!(await confirm({ title: '撤销结账', message, confirmText: '撤销结账', danger: true }))) return;
        const result = await unsettlePurchase(order.id);
        if (!result.ok) setError(errorText(result.error, '撤销失败'));
      }
    },
    [confirm],
  );

  const onNew = () => {
    setError('');
    if (suppliers.length === 0) {
      setError('请先新增供应商');
      return;
    }
    setDialog({ kind: 'new' });
  };

  const onReset = async () => {
    const ok = await confirm({ title: '恢复初始数据', message: '将清除本机的所有进货单与供应商改动。', confirmText: '恢复', danger: true });
    if (ok) await resetAll();
  };

  const save = (draft: OrderDraft): { ok: boolean; error?: string } => {
    if (dialog?.kind === 'edit') {
      const lines = draft.lines.filter((l) => l.name.trim());
      if (lines.length === 0) return { ok: false, error: '至少填写一项商品' };
      const { items, total } = calcTotals(lines);
      const result = updatePurchase(dialog.order.id, { date: draft.date, supplierId: draft.supplierId, items, total, note: draft.note.trim() });
      if (result.ok) setDialog(null);
      return result;
    }
    const result = createPurchase({ date: draft.date, supplierId: draft.supplierId, items: draft.lines, note: draft.note, createdBy: currentUserName() });
    if (result.ok) {
      setDialog(null);
      resetPaging();
    }
    return result;
  };

  const statusOptions = [{ value: ALL, label: '全部状态' }, ...ORDER_STATUSES.map((s) => ({ value: s, label: s }))];
  const supplierOptions = [{ value: ALL, label: '全部供应商' }, ...suppliers.map((s) => ({ value: s.id, label: s.name }))];
  const local = hasLocalChanges();

  return (
    <div className="space-y-4">
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
        <StatCard label="进货总额" value={formatMoney(stats.total)} sub={`${stats.count} 张单据`} testId="card-total" />
        <StatCard label="应付未结" value={formatMoney(stats.payable)} sub={`${stats.unsettled} 笔待结账`} highlight={stats.payable > 0} testId="card-payable" />
        <StatCard label="已结账" value={formatMoney(stats.paid)} sub={`${stats.settled} 笔已付款`} testId="card-paid" />
        <StatCard label="草稿 / 已取消" value={`${stats.draft} / ${stats.cancelled}`} sub="已取消不计入统计" testId="card-draft" />
      </div>
      {error ? <ErrorBox>{error}</ErrorBox> : null}
      <Card>
        <CardHeader
          title="进货单"
          subtitle={<span data-testid="order-count">{`共 ${matching.length} 张`}</span>}
          actions={
            <>
              <SearchInput
                placeholder="搜索单号 / 供应商 / 商品"
                aria-label="搜索单号 / 供应商 / 商品"
                value={query}
                onChange={(e) => {
                  setQuery(e.target.value);
                  resetPaging();
                }}
              />
              <Select
                className="h-8 w-32 text-xs"
                value={status}
                onValueChange={(v) => {
                  setStatus(v);
                  resetPaging();
                }}
                options={statusOptions}
                aria-label="状态"
              />
              <Select
                className="h-8 w-40 text-xs"
                value={supplierId}
                onValueChange={(v) => {
                  setSupplierId(v);
                  resetPaging();
                }}
                options={supplierOptions}
                aria-label="供应商筛选"
              />
              {local ? (
                <Button size="icon" variant="ghost" title="恢复初始数据" aria-label="恢复初始数据" onClick={() => void onReset()}>
                  <RotateCcw className="size-4" />
                </Button>
              ) : null}
              {can(PERM.PURCHASE_CREATE) ? (
                <Button size="sm" onClick={onNew}>
                  <Plus className="size-4" />
                  新建进货单
                </Button>
              ) : null}
            </>
          }
        />
        <div className="p-4">
          {matching.length === 0 ? (
            <p className="py-10 text-center text-sm text-muted-foreground">没有匹配的进货单</p>
          ) : (
            <ul className="space-y-2" data-testid="order-list">
              {visible.map((o, i) => (
                <OrderCard key={o.id} order={o} supplier={nameOf(o.supplierId)} open={openIds.has(o.id)} index={i % PAGE} can={can} onAction={onAction} />
              ))}
            </ul>
          )}
          {matching.length > deferredShown ? (
            <div className="mt-3 flex justify-center">
              <Button variant="outline" size="sm" onClick={() => setShown(deferredShown + PAGE)}>
                显示更多（还有 {matching.length - deferredShown} 张）
              </Button>
            </div>
          ) : null}
        </div>
      </Card>
      {dialog?.kind === 'new' || dialog?.kind === 'edit' ? (
        <OrderDialog order={dialog.kind === 'edit' ? dialog.order : null} suppliers={suppliers} names={names} prices={derived.prices} onSave={save} onClose={() => setDialog(null)} />
      ) : null}
      {dialog?.kind === 'stock' ? (
        <StockInDialog
          order={dialog.order}
          supplier={nameOf(dialog.order.supplierId)}
          onClose={() => setDialog(null)}
          onConfirm={() => {
            const result = confirmPurchase(dialog.order.id, currentUserName());
            if (result.ok) setDialog(null);
            return result;
          }}
        />
      ) : null}
      {dialog?.kind === 'settle' ? (
        <SettleDialog
          order={dialog.order}
          supplier={nameOf(dialog.order.supplierId)}
          onClose={() => setDialog(null)}
          onSettle={async (account) => {
            const result = await settlePurchase(dialog.order.id, currentUserName(), account);
            if (result.ok) setDialog(null);
            return result;
          }}
        />
      ) : null}
    </div>
  );
}

