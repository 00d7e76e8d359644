// "余额流水": every meter's balance movements, newest first, a page at a time. A top-up can be
// revoked from its row; a revoked one stays, greyed and marked "已撤销", beside the revocation's
// own movements.

import { Undo2, WalletCards } from 'lucide-react';
import { PERM } from '../../../auth/permissions';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Tooltip } from '../../../shell/ui/tooltip';
import { Badge } from '../../../views/common/Badge';
import { Card, CardHeader } from '../../../views/common/Card';
import { ShowMore, usePaging } from '../../../views/common/ShowMore';
import { errorText } from '../../../views/common/errorText';
import { isBalanceBusy, revokeRecharge } from '../electricity';
import type { Notice } from './MetersTab';
import type { ElectricDerived } from './useElectric';

/** Movements drawn per page. */
export const ENTRY_PAGE = 50;
const FIRST = 15;

export function BalanceLedger({ view, can, onNotice }: { view: ElectricDerived; can: (key: string) => boolean; onNotice: (n: Notice) => void }) {
  const { entries } = view;
  const pay = can(PERM.ELECTRIC_PAY);
  const busy = isBalanceBusy();
  const paging = usePaging(ENTRY_PAGE, FIRST);
  const several = view.meters.length > 1;

  const revoke = async (id: string) => {
    onNotice(null);
    const result = await revokeRecharge(id);
    if (!result.ok) onNotice({ ok: false, text: errorText(result.error, '撤销失败') });
  };

  return (
    <Card>
      <CardHeader title="余额流水" subtitle="充值进账 / 抄表抵扣的每一笔变动" icon={<WalletCards className="size-4" />} />
      <div className="overflow-x-auto p-4">
        {entries.length === 0 ? (
          <p className="py-8 text-center text-sm text-muted-foreground">暂无余额变动</p>
        ) : (
          <table className="w-full text-sm" data-testid="balance-ledger">
            <thead className="text-xs text-muted-foreground">
              <tr>
                <th className="py-1.5 text-left font-medium">日期</th>
                <th className="py-1.5 text-left font-medium">类型</th>
                <th className="py-1.5 text-right font-medium">变动</th>
                <th className="py-1.5 text-right font-medium">余额</th>
                <th className="py-1.5 pl-4 text-left font-medium">关联单据</th>
                <th className="py-1.5 text-left font-medium">操作人</th>
                <th className="w-20" />
              </tr>
            </thead>
            <tbody>
              {entries.slice(0, paging.shown).map((e) => {
                const revoked = Boolean(e.revokedAt);
                const into = e.amount > 0;
                return (
                  <tr
                    key={e.id}
                    className={cn('border-t border-border/40', revoked && 'text-muted-foreground/60')}
                    data-testid="balance-entry"
                    data-entry={e.id}
                    data-kind={e.kind}
                    data-revoked={revoked ? 'true' : undefined}
                  >
                    <td className="py-1.5 tabular-nums">{e.date}</td>
                    <td className="py-1.5">
                      <span className="flex items-center gap-1.5">
                        <Badge tone={revoked ? 'muted' : into ? 'blue' : 'amber'}>{e.kind}</Badge>
                        {revoked ? <Badge tone="muted">已撤销</Badge> : null}
                        {several ? <span className="truncate text-xs text-muted-foreground">{view.names.get(e.meterId) ?? e.meterId}</span> : null}
                      </span>
                    </td>
                    <td className={cn('py-1.5 text-right font-medium tabular-nums', revoked ? 'line-through' : into ? 'text-sky-300' : 'text-amber-300')} data-testid="entry-amount">
                      {into ? `+${formatMoney(e.amount)}` : `−${formatMoney(Math.abs(e.amount))}`}
                    </td>
                    <td className="py-1.5 text-right tabular-nums">{formatMoney(e.after)}</td>
                    <td className="max-w-48 truncate py-1.5 pl-4 font-mono text-xs" title={e.note}>
                      {e.ref || '—'}
                    </td>
                    <td className="py-1.5">{e.by || '—'}</td>
                    <td className="py-1 text-right">
                      {pay && e.kind === '充值' && !revoked ? (
                        <Tooltip content="撤销这笔充值（会一并删除对应财务支出，并退回已扣欠费）">
                          <Button size="sm" variant="ghost" className="text-red-300" disabled={busy} onClick={() => void revoke(e.id)}>
                            <Undo2 className="size-3.5" />
                            撤销
                          </Button>
                        </Tooltip>
                      ) : null}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        <ShowMore rest={entries.length - paging.shown} unit="条" onMore={paging.more} />
      </div>
    </Card>
  );
}
