// "股东总览": four figures over the enabled shareholders and one card per shareholder.

import { memo, useDeferredValue } from 'react';
import { formatMoney, isZeroAmount, sumYuan } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Badge } from '../../../views/common/Badge';
import { Card } from '../../../views/common/Card';
import { capitalOf, isBalanced, ratioOf, type EquityKind, type Shareholder } from '../shareholders';
import type { ShareholderDerived } from '../shareholderBindings';
import { Figure, pct } from './parts';

export interface OverviewActions {
  onRatio: (h: Shareholder) => void;
  onEntry: (shareholderId: string, kind: EquityKind) => void;
}

export function OverviewTab({ holders, d, edit, actions }: { holders: Shareholder[]; d: ShareholderDerived; edit: boolean; actions: OverviewActions }) {
  const enabled = holders.filter((h) => h.enabled);
  const sum = (pick: (id: string) => number) => sumYuan(enabled.map((h) => pick(h.id)));
  // The cards follow the figures in a render React may interrupt.
  const cards = useDeferredValue(holders, null);
  return (
    <div className="space-y-4">
      {enabled.length === 0 ? (
        <Card className="py-6 text-center">
          <p className="text-sm font-medium">还没有股东档案</p>
          <p className="mt-1 text-xs text-muted-foreground">点右上角「新增股东」，建好档案后再设置持股比例</p>
        </Card>
      ) : (
        <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
          <Figure label="股东人数" value={String(enabled.length)} hint={`在职 ${enabled.length} / 共 ${holders.length}`} testId="card-count" />
          <Figure
            label="持股合计"
            value={pct(d.enabledRatio)}
            hint={isBalanced(d.enabledRatio) ? '已平衡' : '不等于 100%'}
            tone={isBalanced(d.enabledRatio) ? 'green' : 'amber'}
            testId="card-ratio"
          />
          <Figure label="未还预支" value={formatMoney(sum((id) => d.figuresOf(id).outstanding))} hint={`累计借出 ${formatMoney(sum((id) => d.figuresOf(id).draws))}`} testId="card-outstanding" />
          <Figure label="累计分红" value={formatMoney(sum((id) => d.figuresOf(id).distributions))} hint="不含在支出里" testId="card-distributions" />
        </div>
      )}
      {cards?.length ? <HolderCards holders={cards} d={d} edit={edit} actions={actions} /> : null}
      <p className="rounded-lg border bg-muted/20 px-4 py-3 text-xs leading-relaxed text-muted-foreground">
        <b className="text-foreground">会计口径说明：</b>股东预支是「提款（Draw）」—— <b className="text-foreground">所有者权益的减少，不是费用</b>。 所以本页数据
        <b className="text-foreground">不计入财务支出表</b>，避免低估利润。分红同理（属利润分配）。
      </p>
    </div>
  );
}

const HolderCards = memo(function HolderCards({ holders, d, edit, actions }: { holders: Shareholder[]; d: ShareholderDerived; edit: boolean; actions: OverviewActions }) {
  return (
    <div className="grid gap-3 lg:grid-cols-2">
      {holders.map((h) => (
        <HolderCard key={h.id} h={h} d={d} edit={edit} actions={actions} />
      ))}
    </div>
  );
});

function HolderCard({ h, d, edit, actions }: { h: Shareholder; d: ShareholderDerived; edit: boolean; actions: OverviewActions }) {
  const f = d.figuresOf(h.id);
  const capital = capitalOf(h);
  const owes = f.outstanding > 0 && !isZeroAmount(f.outstanding);
  return (
    <Card className={cn('p-4', !h.enabled && 'opacity-55')} data-testid="holder-card">
      <div className="flex flex-wrap items-start gap-2">
        <div className="min-w-0 flex-1">
          <p className="flex items-center gap-2 text-base font-semibold">
            {h.name}
            {h.enabled ? null : <Badge tone="muted">已停用</Badge>}
          </p>
          <p className="mt-1 flex flex-wrap gap-x-3 gap-y-0.5 text-xs text-muted-foreground">
            <span className="text-foreground">{`持股 ${pct(ratioOf(h))}`}</span>
            {capital > 0 ? <span>{`出资 ${formatMoney(capital)}`}</span> : null}
            {h.joinDate ? <span>{`加入 ${h.joinDate}`}</span> : null}
            {h.phone ? <span>{h.phone}</span> : null}
          </p>
        </div>
        {edit ? (
          <Button size="sm" variant="outline" onClick={() => actions.onRatio(h)}>
            设置持股比例
          </Button>
        ) : null}
      </div>
      <dl className="mt-3 grid grid-cols-3 gap-2 text-xs">
        {(
          [
            ['累计预支', f.draws],
            ['累计还款', f.repays],
            ['已分红', f.distributions],
          ] as const
        ).map(([label, value]) => (
          <div key={label}>
            <dt className="text-muted-foreground">{label}</dt>
            <dd className="mt-0.5 tabular-nums">{formatMoney(value)}</dd>
          </div>
        ))}
      </dl>
      <div className="mt-3 grid grid-cols-2 gap-2">
        <div className="rounded-lg border border-amber-500/30 bg-amber-500/5 px-3 py-2">
          <p className="text-[11px] text-muted-foreground">已分红（利润分配）</p>
          <p className="mt-0.5 font-semibold text-amber-300 tabular-nums">{formatMoney(f.distributions)}</p>
        </div>
        <div className={cn('rounded-lg border px-3 py-2', owes ? 'border-red-500/30 bg-red-500/5' : 'border-emerald-500/30 bg-emerald-500/5')} data-testid="holder-outstanding">
          <p className="text-[11px] text-muted-foreground">未还预支（借款）</p>
          <p className={cn('mt-0.5 font-semibold tabular-nums', owes ? 'text-red-300' : 'text-emerald-300')}>{formatMoney(f.outstanding)}</p>
        </div>
      </div>
      <p className="mt-2 text-[11px] text-muted-foreground">
        两笔账<b className="text-foreground">互相独立、不相抵</b>：分红是把利润分给你，预支是你从公司借走要还的钱。
      </p>
      {edit ? (
        <div className="mt-3 flex gap-2">
          {(
            [
              ['draw', '记预支'],
              ['repay', '记还款'],
              ['capital', '记出资'],
            ] as const
          ).map(([kind, label]) => (
            <Button key={kind} size="sm" variant="secondary" onClick={() => actions.onEntry(h.id, kind)}>
              {label}
            </Button>
          ))}
        </div>
      ) : null}
    </Card>
  );
}
