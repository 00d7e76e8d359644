// The revenue view ("营收分析"): the income of the app-wide range in four cards against the
// previous period, its daily trend, its sources and its distribution over accounts or months.
// It has no range picker of its own: the range is the one last chosen in the finance header.

import { ArrowDownRight, ArrowUpRight, BedDouble, CalendarRange, ChartPie, Coins, Layers, Monitor, ShoppingBag, TrendingUp, Trophy, Wallet } from 'lucide-react';
import { useMemo } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../api/local';
import { useApiStatus } from '../../api/useApiStatus';
import { useTimeRange } from '../../shell/TimeRangeProvider';
import { todayText } from '../../shell/dateRange';
import { fenToYuan, formatMoney } from '../../shell/money';
import { Chart, type ChartSeries } from '../../shell/ui/chart';
import { cn } from '../../shell/ui/cn';
import { Card, CardHeader } from '../../views/common/Card';
import { Empty, StatCard } from '../views/reports/reportParts';
import { useAccounts } from '../accountsBindings';
import { useFinanceSnapshot } from '../ledgerBindings';
import { axisExtent, axisTick, distribution, rateBadge, revenueCards, revenueFigures, sourceColour, type RevenueFigures } from './revenueFigures';

const CARD_ICONS = { total: Wallet, average: CalendarRange, best: Trophy, sources: Layers } as const;
const SOURCE_ICONS: Record<string, typeof Monitor> = { 网费收入: Monitor, 商品零售: ShoppingBag, 酒店房费: BedDouble };
const MAX_DOTS = 20;

function RateBadge({ rate, online }: { rate: number; online: boolean }) {
  if (!online) return <span className="rounded-md bg-secondary px-1.5 py-0.5 text-[11px] text-muted-foreground" data-testid="rate-badge">—</span>;
  const { text, up } = rateBadge(rate);
  const Arrow = up ? ArrowUpRight : ArrowDownRight;
  return (
    <span
      data-testid="rate-badge"
      data-good={String(up)}
      className={cn('inline-flex items-center gap-0.5 rounded-md px-1.5 py-0.5 text-[11px] font-medium tabular-nums', up ? 'bg-emerald-500/10 text-emerald-300' : 'bg-red-500/10 text-red-300')}
    >
      <Arrow className="size-3" aria-label={up ? '上升' : '下降'} />
      {text}
    </span>
  );
}

function Cards({ figures, label, online }: { figures: RevenueFigures; label: string; online: boolean }) {
  return (
    <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
      {revenueCards(figures, label).map((card) => {
        const Icon = CARD_ICONS[card.key];
        return (
          <StatCard
            key={card.key}
            testId={`revenue-card-${card.key}`}
            title={card.title}
            icon={<Icon className="size-4" aria-hidden />}
            badge={card.key === 'total' ? <RateBadge rate={figures.rate} online={online} /> : null}
            value={online ? card.value : OFFLINE_PLACEHOLDER}
            valueClass={card.key === 'total' && online ? 'text-emerald-300' : undefined}
            caption={online || card.key !== 'total' ? card.caption : `${label} · 对比上期 ${OFFLINE_PLACEHOLDER}`}
          />
        );
      })}
    </div>
  );
}

function TrendCard({ figures, label, online }: { figures: RevenueFigures; label: string; online: boolean }) {
  const { daily, projection } = figures;
  // The days ahead of a range that holds today continue the trend as a faint dashed estimate.
  const ahead = useMemo(() => (daily.length > 0 ? (projection?.days ?? []) : []), [daily, projection]);
  const labels = useMemo(() => [...daily, ...ahead].map((d) => d.label), [daily, ahead]);
  const series = useMemo<ChartSeries[]>(() => {
    const gap = ahead.map(() => null);
    const out: ChartSeries[] = [{ label: '收入', color: 'chart-2', values: [...daily.map((d) => fenToYuan(d.fen)), ...gap] }];
    // The previous period's income of the same day offset, faint, so the change reads day by day.
    if (daily.some((d) => d.prevFen > 0)) out.push({ label: '上期同日', color: 'chart-5', faint: true, values: [...daily.map((d) => fenToYuan(d.prevFen)), ...gap] });
    if (ahead.length > 0) {
      const last = daily.length - 1;
      out.push({ label: '预计', color: 'chart-3', faint: true, values: [...daily.map((d, i) => (i === last ? fenToYuan(d.fen) : null)), ...ahead.map((d) => fenToYuan(d.fen))] });
    }
    return out;
  }, [daily, ahead]);
  const extent = useMemo(() => axisExtent(daily), [daily]);
  return (
    <Card className="lg:col-span-2" data-testid="revenue-trend">
      <CardHeader
        icon={<TrendingUp className="size-4" aria-hidden />}
        title="收入趋势"
        subtitle={`${label} · 每日收入金额`}
        actions={
          projection && online ? (
            <span className="rounded-md border border-dashed border-amber-500/40 px-2 py-1 text-xs text-amber-200 tabular-nums" data-testid="revenue-projection" title="按近四周同星期的日均收入估算剩余天数">
              预计本期 {formatMoney(fenToYuan(projection.total))}（估算）
            </span>
          ) : null
        }
      />
      <div className="p-4">
        {daily.length === 0 ? (
          <Empty text="该区间暂无收入记录" />
        ) : (
          <Chart
            type="area"
            labels={labels}
            series={series}
            height={260}
            legend={series.length > 1}
            points={labels.length <= MAX_DOTS}
            extent={extent}
            formatAxis={axisTick}
            formatValue={formatMoney}
            aria-label="收入趋势"
            data-testid="revenue-chart"
          />
        )}
      </div>
    </Card>
  );
}

function SourcesCard({ figures, online }: { figures: RevenueFigures; online: boolean }) {
  const { categories } = figures;
  return (
    <Card data-testid="revenue-sources">
      <CardHeader icon={<ChartPie className="size-4" aria-hidden />} title="收入来源" subtitle="按来源分类占比" />
      {categories.length === 0 ? (
        <Empty text="暂无数据" />
      ) : (
        <div className="space-y-3 p-4">
          <div className="flex h-2.5 overflow-hidden rounded-full bg-secondary" data-testid="source-bar">
            {categories.map((c, i) => (
              <div key={c.key} style={{ width: `${c.share}%`, background: sourceColour(c.name, i) }} title={c.name} />
            ))}
          </div>
          <ul className="space-y-2">
            {categories.map((c, i) => {
              const Icon = SOURCE_ICONS[c.name] ?? Coins;
              const colour = sourceColour(c.name, i);
              return (
                <li key={c.key} className="flex items-center gap-3" data-testid="source-row" data-colour={colour}>
                  <span className="flex size-8 shrink-0 items-center justify-center rounded-lg" style={{ background: `${colour}22`, color: colour }}>
                    <Icon className="size-4" aria-hidden />
                  </span>
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-sm">{c.name}</p>
                    <p className="text-xs text-muted-foreground tabular-nums">占比 {c.share.toFixed(1)}%</p>
                  </div>
                  <span className="text-sm font-medium text-emerald-300 tabular-nums">{online ? formatMoney(fenToYuan(c.fen)) : OFFLINE_PLACEHOLDER}</span>
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </Card>
  );
}

function DistributionCard({ figures, online }: { figures: RevenueFigures; online: boolean }) {
  const accounts = useAccounts();
  const dist = useMemo(() => distribution(figures, accounts), [figures, accounts]);
  return (
    <Card data-testid="revenue-distribution">
      <CardHeader icon={<Wallet className="size-4" aria-hidden />} title={dist.title} subtitle={dist.caption} />
      {dist.rows.length === 0 ? (
        <Empty text="暂无数据" />
      ) : (
        <ul className="space-y-3 p-4">
          {dist.rows.map((r, i) => (
            <li key={r.key} data-testid="distribution-row">
              <div className="flex items-baseline justify-between gap-2 text-sm">
                <span className="truncate">{r.label}</span>
                <span className="tabular-nums">
                  {online ? formatMoney(fenToYuan(r.fen)) : OFFLINE_PLACEHOLDER}
                  <span className="ml-2 text-xs text-muted-foreground">{r.share.toFixed(1)}%</span>
                </span>
              </div>
              <div className="mt-1.5 h-1.5 overflow-hidden rounded-full bg-secondary">
                <div className={cn('h-full rounded-full', i === 0 ? 'bg-emerald-500' : 'bg-sky-500')} style={{ width: `${r.bar}%` }} />
              </div>
            </li>
          ))}
          {dist.hidden > 0 ? (
            <li className="text-center text-xs text-muted-foreground" data-testid="distribution-more">
              另有 {dist.hidden} 项未显示
            </li>
          ) : null}
        </ul>
      )}
    </Card>
  );
}

export function RevenueView() {
  const snapshot = useFinanceSnapshot();
  const { range } = useTimeRange();
  const online = useApiStatus().status !== 'offline';
  const { from, to, label } = range;
  const today = todayText();
  const figures = useMemo(() => revenueFigures(snapshot, from, to, today), [snapshot, from, to, today]);
  return (
    <div className="space-y-4" data-testid="revenue-view">
      <Cards figures={figures} label={label} online={online} />
      <div className="grid gap-4 lg:grid-cols-3">
        <TrendCard figures={figures} label={label} online={online} />
        <SourcesCard figures={figures} online={online} />
      </div>
      <DistributionCard figures={figures} online={online} />
    </div>
  );
}
