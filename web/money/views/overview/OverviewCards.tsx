// The overview's figure cards: the four period cards with their change badges, the warning
// about unpaid bills, and the three small cards of a range with income.

import { ArrowDownRight, ArrowUpRight, CalendarDays, CircleAlert, Clock, Receipt, TrendingDown, TrendingUp, Trophy, Wallet } from 'lucide-react';
import type { ReactNode } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import { cn } from '../../../shell/ui/cn';
import { Button } from '../../../shell/ui/button';
import { Card } from '../../../views/common/Card';
import type { OverviewSourceFigures } from '../../overviewSources';
import { StatCard } from '../reports/reportParts';
import type { RangeFigures } from './overviewFigures';
import { changeBadge, moneyOf, plainOf, signedMoney } from './overviewText';

function Badge({ change, risingIsGood, available }: { change: number | null; risingIsGood: boolean; available: boolean }) {
  const badge = changeBadge(available ? change : null, risingIsGood);
  const Arrow = badge.direction === 'down' ? ArrowDownRight : ArrowUpRight;
  return (
    <span
      data-testid="change-badge"
      data-direction={badge.direction ?? 'none'}
      data-good={badge.good === null ? 'none' : String(badge.good)}
      className={cn(
        'inline-flex items-center gap-0.5 rounded-md px-1.5 py-0.5 text-[11px] font-medium tabular-nums',
        badge.good === null && 'bg-secondary text-muted-foreground',
        badge.good === true && 'bg-emerald-500/10 text-emerald-300',
        badge.good === false && 'bg-red-500/10 text-red-300',
      )}
    >
      {badge.direction ? <Arrow className="size-3" aria-label={badge.direction === 'up' ? '上升' : '下降'} /> : null}
      {badge.text}
    </span>
  );
}

/** The unsettled payables: purchases and payroll; unknown when either source cannot give them. */
export function payablesOf(sources: OverviewSourceFigures) {
  const { purchasePayables: p, payrollPayables: w } = sources;
  return p && w ? { fen: p.fen + w.fen, count: p.count + w.count } : null;
}

export function PeriodCards({ figures, sources, online }: { figures: RangeFigures; sources: OverviewSourceFigures; online: boolean }) {
  const { income, expense, net } = figures;
  const payables = payablesOf(sources);
  const received = sources.receivedTotal;
  return (
    <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
      <StatCard
        testId="card-income"
        title="本期收入"
        icon={<TrendingUp className="size-4" aria-hidden />}
        value={moneyOf(income, online)}
        valueClass="text-emerald-300"
        badge={<Badge change={figures.change.income} risingIsGood available={online} />}
        caption={`日均 ${moneyOf(figures.dailyIncome, online)}`}
      />
      <StatCard
        testId="card-expense"
        title="本期支出"
        icon={<TrendingDown className="size-4" aria-hidden />}
        value={moneyOf(expense, online)}
        valueClass="text-red-300"
        badge={<Badge change={figures.change.expense} risingIsGood={false} available={online} />}
        caption={`共 ${figures.expenseCount} 笔`}
      />
      <StatCard
        testId="card-net"
        title="本期净利"
        icon={<Wallet className="size-4" aria-hidden />}
        value={signedMoney(net, online)}
        valueClass={online ? (net >= 0 ? 'text-emerald-300' : 'text-red-300') : undefined}
        badge={<Badge change={figures.change.net} risingIsGood available={online} />}
        caption={figures.margin === null ? '暂无收入' : `利润率 ${online ? `${figures.margin.toFixed(1)}%` : OFFLINE_PLACEHOLDER}`}
      />
      <StatCard
        testId="card-payables"
        title="应付未结"
        icon={<Receipt className="size-4" aria-hidden />}
        value={moneyOf(payables?.fen ?? null, online)}
        valueClass={payables && payables.fen > 0 && online ? 'text-amber-300' : undefined}
        caption={
          payables
            ? `${payables.count} 笔待付${received !== null && received > 0 ? ` · 已收 ${moneyOf(received, online)}` : ''}`
            : `${OFFLINE_PLACEHOLDER} 笔待付`
        }
      />
    </div>
  );
}

/**
 * "还有 ¥… 没付款" while payables are unsettled. Only figures that can be read are added; a
 * module that cannot give its figure shows "—" in the breakdown.
 */
export function UnpaidPanel({ sources, online, onOpen }: { sources: OverviewSourceFigures; online: boolean; onOpen: () => void }) {
  const { purchasePayables: p, payrollPayables: w, electricityOwed: e } = sources;
  const payables = (p?.fen ?? 0) + (w?.fen ?? 0);
  if (!(payables > 0 || (p?.count ?? 0) + (w?.count ?? 0) > 0)) return null;
  const total = payables + (e?.fen ?? 0);
  return (
    <div className="flex flex-wrap items-center gap-3 rounded-xl border border-amber-500/30 bg-amber-500/10 px-4 py-3" data-testid="unpaid-panel">
      <CircleAlert className="size-5 shrink-0 text-amber-400" aria-hidden />
      <div className="min-w-0 flex-1 text-sm">
        <p className="font-medium text-amber-100">还有 {moneyOf(total, online)} 没付款</p>
        <p className="mt-0.5 text-xs text-amber-100/70">
          进货 {plainOf(p?.fen ?? null, online)} · 电费 {plainOf(e?.fen ?? null, online)}
          {w && w.fen > 0 ? ` · 工资 ${plainOf(w.fen, online)}` : ''}。未付款不计入下方收支与利润，付款后才记入财务。
        </p>
      </div>
      <Button variant="outline" size="sm" onClick={onOpen}>
        查看明细
      </Button>
    </div>
  );
}

/** The three small cards of a range with income. */
export function IncomeCards({ figures, sources, online }: { figures: RangeFigures; sources: OverviewSourceFigures; online: boolean }) {
  const best = figures.bestDay;
  const overdue = sources.overdue;
  const small = (testId: string, icon: ReactNode, title: string, value: string, caption: string) => (
    <Card className="flex items-center gap-3 p-4" data-testid={testId}>
      <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-secondary text-muted-foreground">{icon}</span>
      <div className="min-w-0">
        <p className="text-xs text-muted-foreground">{title}</p>
        <p className="text-lg font-semibold tabular-nums" data-testid="stat-value">
          {value}
        </p>
        <p className="text-xs text-muted-foreground" data-testid="stat-caption">
          {caption}
        </p>
      </div>
    </Card>
  );
  return (
    <div className="grid gap-4 md:grid-cols-3">
      {small('card-best-day', <Trophy className="size-4" aria-hidden />, '单日最高收入', moneyOf(best?.income ?? null, online), best?.date ?? OFFLINE_PLACEHOLDER)}
      {small('card-days', <CalendarDays className="size-4" aria-hidden />, '区间天数', `${figures.days} 天`, `日均收入 ${moneyOf(figures.dailyIncome, online)}`)}
      {small(
        'card-overdue',
        <Clock className="size-4" aria-hidden />,
        '逾期未结',
        moneyOf(overdue?.fen ?? null, online),
        `${overdue ? overdue.count : OFFLINE_PLACEHOLDER} 笔超账期`,
      )}
    </div>
  );
}
