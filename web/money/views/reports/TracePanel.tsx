// The side panel behind a statement figure: the range's records that make it, newest first, and
// their total, which is the figure.

import { useMemo, useState } from 'react';
import { fenToYuan, formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { accountNameOf, type FinanceAccount } from '../../accounts';
import type { FinanceRecord } from '../../record';
import { isSigned, recordsBehind, traceTotalFen, type TraceTarget } from '../../statements/trace';
import { newestFirst } from '../expense/itemDetail';
import { signed } from './reportParts';

const PAGE = 100;
const HEADS = ['日期', '项目', '账户', '备注', '金额'] as const;

export interface Trace {
  /** What the figure is ("网费收入", "固定运营 · 电费", "招商银行"). */
  title: string;
  target: TraceTarget;
}

export interface TracePanelProps {
  trace: Trace;
  records: readonly FinanceRecord[];
  accounts: readonly FinanceAccount[];
  from: string;
  to: string;
  rangeLabel: string;
  onClose: () => void;
}

export function TracePanel({ trace, records, accounts, from, to, rangeLabel, onClose }: TracePanelProps) {
  const behind = useMemo(() => recordsBehind(records, from, to, trace.target, accounts), [records, from, to, trace.target, accounts]);
  const rows = useMemo(() => newestFirst(behind), [behind]);
  const total = useMemo(() => fenToYuan(traceTotalFen(behind, trace.target)), [behind, trace.target]);
  const [shown, setShown] = useState(PAGE);
  const bothWays = isSigned(trace.target);
  const amountText = (r: FinanceRecord) => (bothWays ? `${r.kind === 'income' ? '+' : '-'}${formatMoney(Math.abs(r.amount))}` : formatMoney(r.amount));

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        data-testid="trace-panel"
        title={trace.title}
        description={`${rangeLabel} · ${from} ~ ${to} · 共 ${rows.length} 条记录`}
        className="top-0 right-0 left-auto flex h-full max-h-none w-full max-w-2xl translate-x-0 translate-y-0 flex-col overflow-hidden rounded-none border-y-0 border-r-0"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          (event.currentTarget as HTMLElement | null)?.focus();
        }}
      >
        <div className="mt-4 max-h-[calc(100vh-7rem)] overflow-auto rounded-lg border">
          <table className="w-full text-sm" data-testid="trace-table">
            <thead className="sticky top-0 bg-card text-xs text-muted-foreground">
              <tr className="border-b">
                {HEADS.map((h) => (
                  <th key={h} scope="col" className={cn('px-3 py-2 font-medium whitespace-nowrap', h === '金额' ? 'text-right' : 'text-left')}>
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody className="divide-y">
              {rows.slice(0, shown).map((r, i) => (
                <tr key={r.id || `idless-${i}`} data-testid="trace-row">
                  <td className="px-3 py-2 whitespace-nowrap tabular-nums">{r.date}</td>
                  <td className="px-3 py-2">{r.item}</td>
                  <td className="px-3 py-2 whitespace-nowrap">{accountNameOf(accounts, r.account)}</td>
                  <td className="max-w-48 truncate px-3 py-2 text-muted-foreground" title={r.note}>
                    {r.note || '—'}
                  </td>
                  <td className={cn('px-3 py-2 text-right whitespace-nowrap tabular-nums', bothWays && (r.kind === 'income' ? 'text-emerald-300' : 'text-red-300'))}>{amountText(r)}</td>
                </tr>
              ))}
            </tbody>
            <tfoot className="sticky bottom-0 border-t bg-card font-semibold">
              <tr data-testid="trace-total">
                <td className="px-3 py-2" colSpan={4}>
                  合计
                </td>
                <td className="px-3 py-2 text-right whitespace-nowrap tabular-nums">{bothWays ? signed(total) : formatMoney(total)}</td>
              </tr>
            </tfoot>
          </table>
          {rows.length > shown ? (
            <div className="border-t p-2 text-center">
              <Button variant="ghost" size="sm" onClick={() => setShown((n) => n + PAGE)}>
                显示更多（还有 {rows.length - shown} 条）
              </Button>
            </div>
          ) : null}
        </div>
      </DialogContent>
    </Dialog>
  );
}
