// The finance view's "应收应付" tab: what others owe the venue and what it owes, in one list. Four
// cards, the ageing of what is open, the sources, the bills with search and filter, and the
// partner summary. Receivables are created, edited, received and deleted here; payables link to
// the module that settles them.

import { CircleAlert, Layers, Plus, RotateCcw, Scale, TrendingDown, TrendingUp } from 'lucide-react';
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../api/client';
import { PERM } from '../../auth/permissions';
import { useConfirm } from '../../shell/ConfirmProvider';
import { fenToYuan, formatMoney } from '../../shell/money';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';
import { Card, CardHeader } from '../../views/common/Card';
import { SearchInput } from '../../views/common/fields';
import { ErrorBox, SuccessBox } from '../../views/common/Notice';
import { StatCard as Figure } from '../views/reports/reportParts';
import type { FinanceTabProps } from '../views/tabProps';
import { ReceivableForm } from './ReceivableForm';
import { ReceiveDialog } from './ReceiveDialog';
import {
  addReceivable,
  deleteReceivable,
  groupByPartner,
  listReceivables,
  receiveReceivable,
  resetReceivables,
  unreceiveReceivable,
  updateReceivable,
} from './settlement';
import { useSettlement } from './settlementBindings';
import {
  ageingBucketOf,
  ageingOf,
  filterSettlements,
  FILTERS,
  PAYABLE,
  SETTLEMENT_MSG,
  totalFen,
  type AgeingBucket,
  type Receivable,
  type ReceivableFields,
  type SettlementFilter,
  type SettlementItem,
} from './settlementModel';
import { KindBadge, PAGE_SIZE, SettlementTable, type RowActions } from './SettlementTable';

export const NOTICE_MS = 3600;
const PARTNER_PAGE = 20;
const NO_ITEMS: SettlementItem[] = [];

type Notice = { ok: boolean; text: string };

/** "+¥1.00" or "-¥1.00". */
const signed = (amount: number) => `${amount >= 0 ? '+' : '-'}${formatMoney(Math.abs(amount))}`;

export function SettlementTab({ can, online, onNavigate }: FinanceTabProps) {
  const canEdit = can(PERM.FINANCE_EDIT);
  const confirm = useConfirm();
  const { list, stats, hasChanges } = useSettlement();
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState<SettlementFilter>('all');
  const [bucket, setBucket] = useState<AgeingBucket | null>(null);
  // How many rows and partners are drawn; back to the first page whenever the search or a filter changes.
  const [paging, setPaging] = useState({ key: '', rows: PAGE_SIZE, partners: PARTNER_PAGE });
  const [notice, setNotice] = useState<Notice | null>(null);
  const [error, setError] = useState('');
  const [receiving, setReceiving] = useState<SettlementItem | null>(null);
  const [form, setForm] = useState<{ receivable: Receivable | null } | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const flash = useCallback((next: Notice) => {
    clearTimeout(timer.current);
    setNotice(next);
    timer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);

  // The bills are drawn in an interruptible render after the cards: opening the tab or a change of
  // the stores never holds the page up for the whole table.
  const items = useDeferredValue(list, NO_ITEMS);
  const drawing = items !== list;
  const deferredQuery = useDeferredValue(query);
  const rows = useMemo(() => {
    const matching = filterSettlements(items, deferredQuery, filter);
    return bucket ? matching.filter((i) => !i.settled && ageingBucketOf(i) === bucket) : matching;
  }, [items, deferredQuery, filter, bucket]);
  const partners = useMemo(() => groupByPartner(rows), [rows]);
  const ageing = useMemo(() => ageingOf(list), [list]);
  const totalText = useMemo(() => formatMoney(fenToYuan(totalFen(rows))), [rows]);

  const viewKey = `${deferredQuery}\u0000${filter}\u0000${bucket ?? ''}`;
  const shown = paging.key === viewKey ? paging.rows : PAGE_SIZE;
  const partnersShown = paging.key === viewKey ? paging.partners : PARTNER_PAGE;
  const more = (what: 'rows' | 'partners') =>
    setPaging({ key: viewKey, rows: shown + (what === 'rows' ? PAGE_SIZE : 0), partners: partnersShown + (what === 'partners' ? PARTNER_PAGE : 0) });

  const figure = (text: string) => (online ? text : OFFLINE_PLACEHOLDER);
  const count = (n: number) => (online ? String(n) : OFFLINE_PLACEHOLDER);

  const mark = (id: string, on: boolean) =>
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const findReceivable = (id: string) => listReceivables().find((r) => r.id === id) ?? null;

  const actions: RowActions = useMemo(
    () => ({
      onOpen: (item) => item.action && onNavigate(item.action.view, item.action.tab),
      ...(canEdit
        ? {
            onReceive: (item: SettlementItem) => {
              setError('');
              setReceiving(item);
            },
            onUnreceive: async (item: SettlementItem) => {
              const yes = await confirm({
                title: '撤销收款',
                message: `「${item.partner} · ${item.bill}」将回到未收款状态，同时删除已生成的财务收入记录。`,
                confirmText: '撤销收款',
              });
              if (!yes) return;
              setError('');
              mark(item.id, true);
              const result = await unreceiveReceivable(item.id);
              mark(item.id, false);
              if (!result.ok) setError(result.error || SETTLEMENT_MSG.undoFailed);
            },
            onEdit: (item: SettlementItem) => {
              const r = findReceivable(item.id);
              if (r) setForm({ receivable: r });
            },
            onDelete: async (item: SettlementItem) => {
              if (item.settled) {
                flash({ ok: false, text: '该笔已收款，不能直接删除。请先「撤销收款」删除对应财务记录，再删除单据。' });
                return;
              }
              const yes = await confirm({
                title: '删除往来账单',
                message: `确定删除「${item.partner} · ${item.bill}」（${formatMoney(item.amount)}）吗？\n\n删除后不可恢复。`,
                confirmText: '删除',
                danger: true,
              });
              if (!yes) return;
              mark(item.id, true);
              const result = await deleteReceivable(item.id);
              mark(item.id, false);
              flash(result.ok ? { ok: true, text: `已删除「${item.bill}」` } : { ok: false, text: result.error || SETTLEMENT_MSG.deleteFailed });
            },
          }
        : {}),
    }),
    [canEdit, confirm, flash, onNavigate],
  );

  const receive = async (accountId: string) => {
    const item = receiving;
    if (!item) return { ok: false };
    mark(item.id, true);
    const result = await receiveReceivable(item.id, accountId);
    mark(item.id, false);
    if (result.ok) setReceiving(null);
    return result;
  };

  const save = (fields: ReceivableFields) => {
    const editing = form?.receivable;
    if (editing) {
      const result = updateReceivable(editing.id, fields);
      if (result.ok) flash({ ok: true, text: `「${fields.bill}」已更新` });
      return result;
    }
    const result = addReceivable(fields);
    if (result.ok) flash({ ok: true, text: `已新增往来账单「${fields.bill}」` });
    return result;
  };

  const reset = async () => {
    const yes = await confirm({ title: '恢复初始数据', message: '将清除本机尚未同步的往来账单改动。', confirmText: '恢复' });
    if (yes) await resetReceivables();
  };

  const receivedCaption = stats.receivedCount > 0 ? ` · 已收 ${figure(formatMoney(stats.received))}` : '';

  return (
    <div className="space-y-4" data-testid="finance-tab-settlement">
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
        <Figure
          testId="card-receivable"
          icon={<TrendingUp className="size-4" aria-hidden />}
          title="应收账款"
          value={figure(formatMoney(stats.receivable))}
          valueClass="text-emerald-300"
          caption={`${count(stats.receivableCount)} 笔待收${receivedCaption}`}
        />
        <Figure
          testId="card-payable"
          icon={<TrendingDown className="size-4" aria-hidden />}
          title="应付账款"
          value={figure(formatMoney(stats.payable))}
          valueClass="text-amber-300"
          caption={`${count(stats.payableCount)} 笔待付`}
        />
        <Figure
          testId="card-net"
          icon={<Scale className="size-4" aria-hidden />}
          title="净头寸"
          value={figure(signed(stats.net))}
          valueClass={online ? (stats.net >= 0 ? 'text-emerald-300' : 'text-red-300') : undefined}
          caption="应收 − 应付"
        />
        <Figure
          testId="card-overdue"
          icon={<CircleAlert className="size-4" aria-hidden />}
          title="已逾期"
          value={figure(formatMoney(stats.overdueAmount))}
          valueClass={online && stats.overdue > 0 ? 'text-red-300' : undefined}
          caption={`${count(stats.overdue)} 笔超账期`}
        />
      </div>

      <div className="flex flex-wrap gap-2" role="group" aria-label="账龄" data-testid="ageing-strip">
        {ageing.map((b) => (
          <button
            key={b.bucket}
            type="button"
            aria-pressed={bucket === b.bucket}
            data-testid="ageing-bucket"
            data-bucket={b.bucket}
            onClick={() => setBucket((current) => (current === b.bucket ? null : b.bucket))}
            title={bucket === b.bucket ? '再按一次取消筛选' : `只看账龄「${b.bucket}」的未结账单`}
            className={cn(
              'min-w-32 flex-1 rounded-lg border px-3 py-2 text-left transition-colors hover:bg-accent',
              bucket === b.bucket && 'border-primary bg-primary/10',
              b.bucket !== '未到期' && b.count > 0 && bucket !== b.bucket && 'border-red-500/30',
            )}
          >
            <p className="text-xs text-muted-foreground">{b.bucket}</p>
            <p className="text-sm font-semibold tabular-nums">{figure(formatMoney(b.amount))}</p>
            <p className="text-[11px] text-muted-foreground">{count(b.count)} 笔</p>
          </button>
        ))}
      </div>

      {stats.bySource.length > 0 ? (
        <Card data-testid="source-card">
          <CardHeader title="往来来源" subtitle="按业务模块拆分" icon={<Layers className="size-4" aria-hidden />} />
          <div className="grid gap-3 p-4 sm:grid-cols-2 xl:grid-cols-4">
            {stats.bySource.map((s) => (
              <div key={s.source} className="rounded-lg border px-3 py-2" data-testid="source-tile" data-source={s.source}>
                <p className="text-xs text-muted-foreground">{s.source}</p>
                <p className="text-lg font-semibold tabular-nums" data-testid="source-amount">
                  {figure(formatMoney(s.amount))}
                </p>
                <p className="text-[11px] text-muted-foreground" data-testid="source-count">
                  {count(s.count)} 笔
                </p>
              </div>
            ))}
          </div>
        </Card>
      ) : null}

      {notice ? <div data-testid="settlement-notice">{notice.ok ? <SuccessBox>{notice.text}</SuccessBox> : <ErrorBox>{notice.text}</ErrorBox>}</div> : null}
      {error ? <ErrorBox>{error}</ErrorBox> : null}

      <Card data-testid="settlement-card">
        <CardHeader
          title="往来账单"
          subtitle={<span data-testid="settlement-count">共 {rows.length} 笔</span>}
          actions={
            <>
              <SearchInput aria-label="搜索往来单位 / 单据号" placeholder="搜索往来单位 / 单据号" value={query} onChange={(e) => setQuery(e.target.value)} />
              <div className="flex rounded-md border p-0.5" role="group" aria-label="筛选">
                {FILTERS.map((f) => (
                  <button
                    key={f.value}
                    type="button"
                    aria-pressed={filter === f.value}
                    onClick={() => setFilter(f.value)}
                    className={cn('rounded px-2.5 py-1 text-xs text-muted-foreground hover:text-foreground', filter === f.value && 'bg-primary/15 font-medium text-primary')}
                  >
                    {f.label}
                  </button>
                ))}
              </div>
              {hasChanges ? (
                <Button variant="ghost" size="icon" title="恢复初始数据" aria-label="恢复初始数据" onClick={() => void reset()}>
                  <RotateCcw className="size-4" aria-hidden />
                </Button>
              ) : null}
              {canEdit ? (
                <Button size="sm" onClick={() => setForm({ receivable: null })}>
                  <Plus className="size-3.5" aria-hidden />
                  新增往来账单
                </Button>
              ) : null}
            </>
          }
        />
        <SettlementTable rows={rows} drawing={drawing && items.length === 0} totalText={totalText} shown={shown} onMore={() => more('rows')} actions={actions} busy={busy} />
      </Card>

      {rows.length > 0 ? (
        <Card data-testid="partner-card">
          <CardHeader title="往来单位汇总" subtitle="按对象合并同类型账单" />
          <ul className="divide-y">
            {partners.slice(0, partnersShown).map((p) => (
              <li key={`${p.kind}-${p.partner}`} className="flex items-center gap-3 px-4 py-2" data-testid="partner-row">
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium">{p.partner || '—'}</p>
                  <p className="text-[11px] text-muted-foreground">
                    {p.count} 笔 · {p.kind}
                  </p>
                </div>
                <KindBadge kind={p.kind} />
                <span className={cn('w-32 text-right text-sm font-semibold tabular-nums', p.kind === PAYABLE ? 'text-amber-300' : 'text-emerald-300')}>{formatMoney(p.amount)}</span>
              </li>
            ))}
          </ul>
          {partners.length > partnersShown ? (
            <div className="border-t p-2 text-center">
              <Button variant="ghost" size="sm" onClick={() => more('partners')}>
                显示更多（还有 {partners.length - partnersShown} 个）
              </Button>
            </div>
          ) : null}
        </Card>
      ) : null}

      {receiving ? <ReceiveDialog item={receiving} onReceive={receive} onClose={() => setReceiving(null)} /> : null}
      {form ? <ReceivableForm receivable={form.receivable} onSave={save} onClose={() => setForm(null)} /> : null}
    </div>
  );
}
