// The reconciliation trace of one meter ("余额对账"): its movements with a running balance, each
// top-up beside the finance expense it booked, and the exceptions flagged "对账异常": a top-up
// without its expense (or of another amount), a revoked one whose expense is still booked, an
// electricity expense that no top-up names.

import { useMemo, useState } from 'react';
import { useFinanceSnapshot } from '../../../money/ledgerBindings';
import { fenToYuan, formatMoney } from '../../../shell/money';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Badge } from '../../../views/common/Badge';
import { ShowMore } from '../../../views/common/ShowMore';
import { reconcile } from './electricViewModel';
import type { ElectricDerived, Meter } from './useElectric';

const PAGE = 100;

const Flag = ({ text }: { text: string }) => (
  <span className="inline-flex items-center gap-1 text-amber-300">
    <Badge tone="amber">对账异常</Badge>
    {text}
  </span>
);

export function ReconcileDialog({ view, meter, onClose }: { view: ElectricDerived; meter: Meter; onClose: () => void }) {
  const { records } = useFinanceSnapshot();
  const [shown, setShown] = useState(PAGE);
  const trace = useMemo(() => reconcile(meter.id, meter.openingBalance, view.chronological, records), [meter, view, records]);
  const rows = useMemo(() => [...trace.rows].reverse(), [trace]);

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title={`余额对账 · ${meter.name}`} className="max-w-3xl" data-testid="reconcile-dialog">
        <p className={cn('mt-2 text-sm', trace.problems > 0 ? 'text-amber-300' : 'text-emerald-300')} data-testid="reconcile-summary">
          {trace.problems > 0 ? `对账异常 ${trace.problems} 处` : '无对账异常'}
        </p>
        <div className="mt-3 max-h-[55vh] overflow-y-auto pr-1">
          <table className="w-full text-xs">
            <thead className="sticky top-0 bg-card text-muted-foreground">
              <tr>
                <th className="py-1.5 text-left font-medium">日期</th>
                <th className="py-1.5 text-left font-medium">类型</th>
                <th className="py-1.5 text-right font-medium">变动</th>
                <th className="py-1.5 text-right font-medium">余额</th>
                <th className="py-1.5 pl-4 text-left font-medium">财务支出</th>
              </tr>
            </thead>
            <tbody>
              {rows.slice(0, shown).map(({ entry: e, runningFen, record, problem }) => (
                <tr key={e.id} className={cn('border-t border-border/40', e.revokedAt && 'text-muted-foreground/60')} data-testid="trace-row" data-problem={problem ? 'true' : undefined}>
                  <td className="py-1.5 tabular-nums">{e.date}</td>
                  <td className="py-1.5">{e.revokedAt ? `${e.kind}（已撤销）` : e.kind}</td>
                  <td className="py-1.5 text-right tabular-nums">{e.amount > 0 ? `+${formatMoney(e.amount)}` : `−${formatMoney(Math.abs(e.amount))}`}</td>
                  <td className="py-1.5 text-right tabular-nums">{formatMoney(fenToYuan(runningFen))}</td>
                  <td className="py-1.5 pl-4">
                    {record ? <span className="font-mono">{`${record.id} · ${record.date} · ${formatMoney(record.amount)}`}</span> : e.kind === '充值' ? null : '—'}
                    {problem ? <Flag text={problem} /> : null}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          <ShowMore rest={rows.length - shown} unit="条" onMore={() => setShown(shown + PAGE)} className="mt-2" />
          {trace.orphans.length > 0 ? (
            <div className="mt-4" data-testid="reconcile-orphans">
              <p className="mb-1 text-xs font-medium text-muted-foreground">没有充值对应的「固定运营 · 电费」支出</p>
              <ul className="space-y-1 text-xs">
                {trace.orphans.map((r) => (
                  <li key={r.id} className="flex flex-wrap gap-3">
                    <span className="tabular-nums">{r.date}</span>
                    <span className="font-mono">{r.id}</span>
                    <span className="tabular-nums">{formatMoney(r.amount)}</span>
                    <Flag text={r.note || ''} />
                  </li>
                ))}
              </ul>
            </div>
          ) : null}
        </div>
      </DialogContent>
    </Dialog>
  );
}
