// "往来台账": the equity ledger with its filter chips, and the payouts still to be transferred.

import { Trash2 } from 'lucide-react';
import { memo, useDeferredValue, useMemo, useState } from 'react';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Card, CardHeader } from '../../../views/common/Card';
import { capitalNet, channelLabel, EQUITY_KIND_META, kindMeta, PAYOUT_PENDING, type EquityEntry, type EquityKind, type PayoutRecord } from '../shareholders';
import type { ShareholderDerived } from '../shareholderBindings';
import { Empty, num, Table, td, th } from './parts';

type Filter = 'all' | EquityKind;

const NO_ENTRIES: EquityEntry[] = [];
const TONE = { green: 'text-emerald-300', red: 'text-red-300', amber: 'text-amber-300', muted: 'text-muted-foreground' } as const;
const kindCell = `${td} text-xs`;
const amountCell = (sign: number) => `${td} ${num} ${sign === -1 ? 'text-red-300' : 'text-emerald-300'}`;
const noteCell = `${td} max-w-64 truncate`;

/**
 * The rows, drawn from a deferred copy of the list in a render React may interrupt: switching the
 * tab or a chip stays one short task even with every entry of three years listed.
 */
const LedgerRows = memo(function LedgerRows({ rows, names, edit, distributeRight, onDelete }: { rows: EquityEntry[]; names: Map<string, string>; edit: boolean; distributeRight: boolean; onDelete: (e: EquityEntry) => void }) {
  return rows.map((e) => {
    const meta = kindMeta(e.kind);
    // Taking a dividend back is a dividend decision: it needs the distribute right too.
    const deletable = e.kind !== 'distribution' || distributeRight;
    return (
      <tr key={e.id}>
        <td className={td}>{e.date}</td>
        <td className={td}>{names.get(e.shareholderId) ?? e.shareholderId}</td>
        <td className={`${kindCell} ${TONE[meta?.tone ?? 'muted']}`}>{meta?.label ?? e.kind}</td>
        <td className={amountCell(meta?.sign ?? 1)}>{`${meta?.sign === -1 ? '−' : '+'}${formatMoney(e.amount)}`}</td>
        <td className={noteCell}>{e.note || '—'}</td>
        {edit ? (
          <td className={td}>
            {deletable ? (
              <button type="button" aria-label="删除" title="删除" onClick={() => onDelete(e)} className="inline-flex size-7 items-center justify-center rounded-md text-red-400 hover:bg-red-500/10">
                <Trash2 className="size-4" aria-hidden />
              </button>
            ) : null}
          </td>
        ) : null}
      </tr>
    );
  });
});

export interface LedgerActions {
  onEntry: (kind: EquityKind) => void;
  onDelete: (e: EquityEntry) => void;
  onPaid: (r: PayoutRecord) => void;
}

export function LedgerTab(props: {
  entries: EquityEntry[];
  records: PayoutRecord[];
  d: ShareholderDerived;
  edit: boolean;
  distributeRight: boolean;
  busyRecord: string;
  actions: LedgerActions;
}) {
  const { entries, records, d, edit, distributeRight, busyRecord, actions } = props;
  const [filter, setFilter] = useState<Filter>('all');
  const counts = useMemo(() => {
    const c = new Map<string, number>();
    for (const e of entries) c.set(e.kind, (c.get(e.kind) ?? 0) + 1);
    return c;
  }, [entries]);
  const listed = useMemo(() => (filter === 'all' ? entries : entries.filter((e) => e.kind === filter)), [entries, filter]);
  const rows = useDeferredValue(listed, NO_ENTRIES);
  const net = capitalNet(listed);
  const pending = records.filter((r) => r.status === PAYOUT_PENDING);
  const chip = (value: Filter, text: string) => (
    <button
      key={value}
      type="button"
      onClick={() => setFilter(value)}
      aria-pressed={filter === value}
      className={cn('rounded-full border px-3 py-1 text-xs transition-colors', filter === value ? 'border-primary bg-primary/15 text-foreground' : 'text-muted-foreground hover:bg-accent')}
    >
      {text}
    </button>
  );

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-2" data-testid="ledger-chips">
        {chip('all', `全部 ${entries.length}`)}
        {EQUITY_KIND_META.map((m) => chip(m.kind, `${m.label} ${counts.get(m.kind) ?? 0}`))}
        {edit ? (
          <span className="ml-auto flex gap-2">
            <Button size="sm" variant="secondary" onClick={() => actions.onEntry('draw')}>
              记预支
            </Button>
            <Button size="sm" variant="secondary" onClick={() => actions.onEntry('repay')}>
              记还款
            </Button>
          </span>
        ) : null}
      </div>
      <Card>
        <CardHeader
          title="往来台账"
          subtitle={`共 ${listed.length} 条 · 净额 ${formatMoney(Math.abs(net))}${net < 0 ? '（净流出）' : '（净流入）'} · 仅本金往来，不含分红`}
        />
        {listed.length === 0 ? (
          <Empty>{entries.length === 0 ? '暂无往来记录' : '该类型暂无记录'}</Empty>
        ) : (
          <Table
            testId="ledger-table"
            head={
              <>
                <th className={th}>日期</th>
                <th className={th}>股东</th>
                <th className={th}>类型</th>
                <th className={`${th} text-right`}>金额</th>
                <th className={th}>备注</th>
                {edit ? <th className={th} /> : null}
              </>
            }
          >
            <LedgerRows rows={rows} names={d.names} edit={edit} distributeRight={distributeRight} onDelete={actions.onDelete} />
          </Table>
        )}
      </Card>
      <Card data-testid="payout-pending">
        <CardHeader title="待转账" subtitle={`分红转账清单里还没转的 ${pending.length} 笔 · 转完点「已转账」`} />
        {pending.length === 0 ? (
          <Empty>没有待转账的记录</Empty>
        ) : (
          <Table
            head={
              <>
                <th className={th}>日期</th>
                <th className={th}>股东</th>
                <th className={`${th} text-right`}>金额</th>
                <th className={th}>收款方式</th>
                {distributeRight ? <th className={th} /> : null}
              </>
            }
          >
            {pending.map((r) => (
              <tr key={r.id}>
                <td className={td}>{r.date}</td>
                <td className={td}>{r.ownerName || d.names.get(r.ownerId) || r.ownerId}</td>
                <td className={cn(td, num)}>{formatMoney(r.amount)}</td>
                <td className={td}>{r.accountNo ? `${channelLabel(r.channel)} ${r.accountNo}` : '未登记'}</td>
                {distributeRight ? (
                  <td className={td}>
                    <Button size="sm" variant="outline" disabled={busyRecord === r.id} onClick={() => actions.onPaid(r)}>
                      已转账
                    </Button>
                  </td>
                ) : null}
              </tr>
            ))}
          </Table>
        )}
      </Card>
    </div>
  );
}
