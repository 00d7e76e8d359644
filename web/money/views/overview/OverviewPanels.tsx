// The overview's panels: the income/expense trend, the expense structure, the monthly profit of
// the last six months and the latest records.

import { ChartColumn, ChartPie, ChevronRight, List, TrendingUp } from 'lucide-react';
import { useMemo } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import type { DateRange } from '../../../shell/dateRange';
import { formatMoney, toFen } from '../../../shell/money';
import { Chart, type ChartSeries } from '../../../shell/ui/chart';
import { cn } from '../../../shell/ui/cn';
import { Card, CardHeader } from '../../../views/common/Card';
import type { FinanceRecord } from '../../record';
import type { CategoryShare, MonthlyProfitRow, TrendPoint } from './overviewFigures';
import { moneyOf, profitArrow, signedMoney, tenThousands } from './overviewText';

const QUICK_PRESETS = [
  { preset: 'thisMonth', label: '本月' },
  { preset: 'last3', label: '近 3 月' },
  { preset: 'thisYear', label: '今年' },
] as const;

function Empty({ text, testId }: { text: string; testId?: string }) {
  return (
    <p className="py-12 text-center text-sm text-muted-foreground" data-testid={testId}>
      {text}
    </p>
  );
}

function MoreLink({ onClick }: { onClick: () => void }) {
  return (
    <button type="button" onClick={onClick} className="inline-flex items-center gap-0.5 text-xs text-primary hover:underline">
      查看全部
      <ChevronRight className="size-3.5" aria-hidden />
    </button>
  );
}

export function TrendPanel({ trend, range, online, onPreset }: { trend: TrendPoint[]; range: DateRange; online: boolean; onPreset: (preset: string) => void }) {
  const labels = useMemo(() => trend.map((p) => p.label), [trend]);
  const series = useMemo<ChartSeries[]>(
    () => [
      { label: '收入', color: 'chart-2', values: trend.map((p) => p.income) },
      { label: '支出', color: 'chart-1', values: trend.map((p) => p.expense) },
    ],
    [trend],
  );
  return (
    <Card className="lg:col-span-2" data-testid="trend-panel">
      <CardHeader
        icon={<TrendingUp className="size-4" aria-hidden />}
        title="收支趋势"
        subtitle={`${range.label} · 按日聚合`}
        actions={QUICK_PRESETS.map((q) => (
          <button
            key={q.preset}
            type="button"
            aria-pressed={range.preset === q.preset}
            onClick={() => onPreset(q.preset)}
            className={cn(
              'rounded-md border px-2.5 py-1 text-xs text-muted-foreground hover:bg-accent hover:text-foreground',
              range.preset === q.preset && 'border-primary/60 bg-primary/15 text-primary',
            )}
          >
            {q.label}
          </button>
        ))}
      />
      <div className="p-4">
        {!online ? (
          <Empty text={OFFLINE_PLACEHOLDER} testId="trend-offline" />
        ) : trend.length === 0 ? (
          <Empty text="本区间暂无收支记录" />
        ) : (
          <Chart type="area" labels={labels} series={series} height={240} formatAxis={tenThousands} axisStep={10000} formatValue={formatMoney} aria-label="收支趋势" data-testid="trend-chart" />
        )}
      </div>
    </Card>
  );
}

export function StructurePanel({ categories, online, onMore }: { categories: CategoryShare[]; online: boolean; onMore: () => void }) {
  return (
    <Card data-testid="structure-panel">
      <CardHeader icon={<ChartPie className="size-4" aria-hidden />} title="支出结构" subtitle="本期 Top 5 大类" actions={<MoreLink onClick={onMore} />} />
      {categories.length === 0 ? (
        <Empty text="本区间暂无支出" />
      ) : (
        <ul className="space-y-3 p-4">
          {categories.map((c, i) => (
            <li key={c.name} data-category={c.name}>
              <div className="flex items-baseline justify-between gap-2 text-sm">
                <span>{c.name}</span>
                <span className="tabular-nums" data-testid="category-amount">
                  {moneyOf(c.fen, online)}
                </span>
              </div>
              <div className="mt-1.5 flex items-center gap-2">
                <div className="h-1.5 flex-1 overflow-hidden rounded-full bg-secondary">
                  {online ? <div className={cn('h-full rounded-full', BAR_COLOURS[i % BAR_COLOURS.length])} style={{ width: `${Math.min(100, c.share)}%` }} /> : null}
                </div>
                <span className="w-12 text-right text-xs text-muted-foreground tabular-nums" data-testid="category-share">
                  {online ? `${c.share.toFixed(1)}%` : OFFLINE_PLACEHOLDER}
                </span>
              </div>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

const BAR_COLOURS = ['bg-chart-1', 'bg-chart-3', 'bg-chart-4', 'bg-chart-5', 'bg-chart-2'] as const;

export function MonthlyPanel({ rows, online }: { rows: MonthlyProfitRow[]; online: boolean }) {
  const shown = rows.slice(-6);
  return (
    <Card data-testid="monthly-panel">
      <CardHeader icon={<ChartColumn className="size-4" aria-hidden />} title="月度利润" subtitle="最近 6 个月（不受时间范围限制）" />
      {shown.length === 0 ? (
        <Empty text="暂无数据" />
      ) : (
        <ul className="divide-y">
          {shown.map((row) => {
            const profitFen = toFen(row.profit) ?? 0;
            return (
              <li key={row.month} data-month={row.month} className="flex items-center gap-3 px-4 py-2.5">
                <div className="min-w-0 flex-1">
                  <p className="text-sm">{row.label}</p>
                  <p className="text-xs text-muted-foreground" data-testid="month-totals">
                    收 {online ? formatMoney(row.income) : OFFLINE_PLACEHOLDER} · 支 {online ? formatMoney(row.expense) : OFFLINE_PLACEHOLDER}
                  </p>
                </div>
                <div className="text-right">
                  <p className={cn('text-sm font-medium tabular-nums', online && (profitFen >= 0 ? 'text-emerald-300' : 'text-red-300'))} data-testid="month-profit">
                    {signedMoney(profitFen, online)}
                  </p>
                  {online && row.momProfit !== null ? (
                    <p className={cn('text-xs tabular-nums', row.momProfit >= 0 ? 'text-emerald-300' : 'text-red-300')} data-testid="month-change">
                      {profitArrow(row.momProfit)}
                    </p>
                  ) : null}
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}

export function RecentPanel({ records, onMore }: { records: FinanceRecord[]; onMore: () => void }) {
  return (
    <Card className="lg:col-span-2" data-testid="recent-panel">
      <CardHeader icon={<List className="size-4" aria-hidden />} title="最近流水" subtitle="最新 10 条收支记录" actions={<MoreLink onClick={onMore} />} />
      {records.length === 0 ? (
        <Empty text="暂无收支记录" />
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm">
            <thead className="text-xs text-muted-foreground">
              <tr className="border-b">
                {['日期', '类型', '项目', '备注', '金额'].map((h) => (
                  <th key={h} className={cn('px-4 py-2 text-left font-medium', h === '金额' && 'text-right')}>
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody className="divide-y">
              {records.map((r, i) => {
                const income = r.kind === 'income';
                return (
                  <tr key={r.id || `row-${i}`} data-testid="recent-row">
                    <td className="px-4 py-2 whitespace-nowrap tabular-nums">{r.date}</td>
                    <td className="px-4 py-2">
                      <span className={cn('rounded px-1.5 py-0.5 text-xs', income ? 'bg-emerald-500/10 text-emerald-300' : 'bg-red-500/10 text-red-300')}>
                        {income ? '收入' : '支出'}
                      </span>
                    </td>
                    <td className="px-4 py-2">
                      {r.item}
                      {r.category ? <span className="ml-1.5 text-[11px] text-muted-foreground">{r.category}</span> : null}
                    </td>
                    <td className="max-w-48 truncate px-4 py-2 text-muted-foreground">{r.note || '—'}</td>
                    <td className={cn('px-4 py-2 text-right whitespace-nowrap tabular-nums', income ? 'text-emerald-300' : 'text-red-300')}>
                      {income ? '+' : '-'}
                      {formatMoney(Math.abs(r.amount))}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </Card>
  );
}
