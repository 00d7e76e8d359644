// The home overview ("数据总览"): the period's KPIs, what is still unpaid, the to-dos, the last
// seven days, the staff, purchasing and electricity summaries and the open receivables and
// payables. Every block opens the screen that handles it; blocks the user may not open are left
// out. It writes nothing.

import { ArrowDownRight, ArrowUpRight, ChevronRight, CircleAlert, ClipboardList, Landmark, Package, Scale, TrendingDown, TrendingUp, Users, Wallet, Zap } from 'lucide-react';
import { useEffect, useMemo, useReducer, type ReactNode } from 'react';
import { useApiStatus } from '../api/useApiStatus';
import { useAccounts } from '../money/accountsBindings';
import { useFinanceSnapshot } from '../money/ledgerBindings';
import { tenThousands } from '../money/views/overview/overviewText';
import { useTimeRange } from '../shell/TimeRangeProvider';
import { todayText } from '../shell/dateRange';
import { fenToYuan, formatMoney } from '../shell/money';
import { Chart, type ChartSeries } from '../shell/ui/chart';
import { cn } from '../shell/ui/cn';
import { Card, CardHeader } from '../views/common/Card';
import { homeModel, OFFLINE_CAPTION, type ExposureTile, type Kpi, type Summary, type Target, type Todo, type WeekDay } from './homeFigures';
import { ensureHomeLoaded, HOME_MODULES, subscribeHomeModules } from './homeSources';

export interface HomeViewProps {
  onNavigate: (view: string, tab?: string) => void;
  can: (key: string) => boolean;
}

type Go = (target: Target) => void;

const KPI_ICONS = { 本期收入: TrendingUp, 本期支出: TrendingDown, 本期净利: Wallet, 账户余额: Landmark } as const;
const SUMMARY_ICONS = { staff: Users, purchase: Package, electric: Zap } as const;
const TONES = {
  green: 'text-emerald-300',
  red: 'text-red-300',
  amber: 'text-amber-300',
  sky: 'text-sky-300',
} as const;
const TODO_TONES = {
  amber: 'border-amber-500/30 bg-amber-500/10 text-amber-200 hover:bg-amber-500/20',
  red: 'border-red-500/30 bg-red-500/10 text-red-200 hover:bg-red-500/20',
  green: 'border-emerald-500/30 bg-emerald-500/10 text-emerald-200 hover:bg-emerald-500/20',
} as const;
const BLOCK = 'w-full text-left transition-colors hover:border-primary/50 focus-visible:outline-2 focus-visible:outline-ring';

function KpiCard({ kpi, go }: { kpi: Kpi; go: Go }) {
  const Icon = KPI_ICONS[kpi.label];
  const { badge } = kpi;
  const Arrow = badge.direction === 'down' ? ArrowDownRight : ArrowUpRight;
  const offline = kpi.caption === OFFLINE_CAPTION;
  return (
    <button type="button" onClick={() => go(kpi.target)} data-testid="kpi-card" data-label={kpi.label} className={cn('rounded-xl', BLOCK)}>
      <Card className={cn('h-full p-4', kpi.label === '本期净利' && 'border-primary/40 bg-primary/5')}>
        <div className="flex items-center gap-2">
          <span className="flex size-7 items-center justify-center rounded-lg bg-primary/10 text-primary">
            <Icon className="size-4" aria-hidden />
          </span>
          <p className="flex-1 text-xs text-muted-foreground">{kpi.label}</p>
          <span
            data-testid="change-badge"
            className={cn(
              'inline-flex items-center gap-0.5 rounded-md px-1.5 py-0.5 text-[11px] font-medium tabular-nums',
              badge.good === null ? 'bg-secondary text-muted-foreground' : badge.good ? 'bg-emerald-500/10 text-emerald-300' : 'bg-red-500/10 text-red-300',
            )}
          >
            {badge.direction ? <Arrow className="size-3" aria-label={badge.direction === 'up' ? '上升' : '下降'} /> : null}
            {badge.text}
          </span>
        </div>
        <p
          className={cn('mt-2 text-2xl font-semibold tabular-nums', kpi.tone === 'good' && 'text-emerald-300', kpi.tone === 'bad' && 'text-red-300')}
          data-testid={`kpi-${kpi.label}`}
          data-offline={String(offline)}
        >
          {kpi.value}
        </p>
        <p className="mt-1 text-xs text-muted-foreground" data-testid="kpi-caption">
          {kpi.caption}
        </p>
      </Card>
    </button>
  );
}

function UnpaidHint({ owed }: { owed: string }) {
  return (
    <div role="alert" className="flex items-start gap-3 rounded-xl border border-amber-500/30 bg-amber-500/10 px-4 py-3 text-sm" data-testid="unpaid-hint">
      <CircleAlert className="mt-0.5 size-5 shrink-0 text-amber-400" aria-hidden />
      <div>
        <p className="font-medium text-amber-100">本期收支为 ¥0，因为有 {owed} 还没付款。</p>
        <p className="mt-0.5 text-xs text-amber-100/70">进货、电费都是「未结账」状态，付款后才会记入财务。 点上方「待办」可直达对应页面。</p>
      </div>
    </div>
  );
}

function TodoCard({ todos, wide, go }: { todos: Todo[]; wide: boolean; go: Go }) {
  return (
    <Card data-testid="todo-card" className={cn(wide && 'lg:col-span-3')}>
      <CardHeader icon={<ClipboardList className="size-4" aria-hidden />} title="待办" subtitle="需要处理的事项" />
      <div className={cn('grid gap-2 p-4', wide && 'sm:grid-cols-2 lg:grid-cols-3')}>
        {todos.map((t) => (
          <button
            key={t.key}
            type="button"
            data-testid={`todo-${t.key}`}
            onClick={() => go(t.target)}
            className={cn('flex w-full items-center justify-between rounded-lg border px-3 py-2 text-sm tabular-nums', TODO_TONES[t.tone])}
          >
            {t.text}
            <ChevronRight className="size-4" aria-hidden />
          </button>
        ))}
      </div>
    </Card>
  );
}

function WeekCard({ days, className, go }: { days: WeekDay[]; className?: string; go: Go }) {
  const labels = useMemo(() => days.map((d) => d.label), [days]);
  const series = useMemo<ChartSeries[]>(
    () => [
      { label: '收入', color: 'chart-2', values: days.map((d) => fenToYuan(d.income)) },
      { label: '支出', color: 'chart-1', values: days.map((d) => fenToYuan(d.expense)) },
    ],
    [days],
  );
  const empty = days.every((d) => d.income === 0 && d.expense === 0);
  return (
    <Card className={className} data-testid="week-card">
      <CardHeader
        icon={<TrendingUp className="size-4" aria-hidden />}
        title="近 7 日收支"
        subtitle="按日统计"
        actions={
          <button type="button" onClick={() => go(['finance', 'records'])} className="inline-flex items-center gap-0.5 text-xs text-primary hover:underline">
            收支明细
            <ChevronRight className="size-3.5" aria-hidden />
          </button>
        }
      />
      <div className="p-4">
        {empty ? (
          <p className="py-12 text-center text-sm text-muted-foreground">近 7 日暂无收支记录</p>
        ) : (
          <Chart type="area" labels={labels} series={series} height={220} formatAxis={tenThousands} axisStep={10000} formatValue={formatMoney} aria-label="近 7 日收支" data-testid="week-chart" />
        )}
      </div>
    </Card>
  );
}

function SummaryCard({ summary, go }: { summary: Summary; go: Go }) {
  const Icon = SUMMARY_ICONS[summary.key];
  return (
    <button type="button" onClick={() => go(summary.target)} data-testid={`summary-${summary.key}`} className={cn('rounded-xl', BLOCK)}>
      <Card className="h-full">
        <CardHeader icon={<Icon className="size-4" aria-hidden />} title={summary.title} actions={<ChevronRight className="size-4 text-muted-foreground" aria-hidden />} />
        <dl className="divide-y px-4 text-sm">
          {summary.rows.map((r) => (
            <div key={r.label} className="flex items-center justify-between py-2" data-testid="summary-row">
              <dt className="text-muted-foreground">{r.label}</dt>
              <dd className={cn('font-medium tabular-nums', r.tone && TONES[r.tone])}>{r.value}</dd>
            </div>
          ))}
        </dl>
      </Card>
    </button>
  );
}

function ExposureCard({ tiles, online, go }: { tiles: ExposureTile[]; online: boolean; go: Go }) {
  const open = () => go(['finance', 'settlement']);
  return (
    <Card data-testid="exposure-card">
      <CardHeader
        icon={<Scale className="size-4" aria-hidden />}
        title="往来敞口"
        subtitle={online ? '应收应付余额（截至当前）' : '数据服务未连接，暂时读不到'}
        actions={
          <button type="button" onClick={open} className="inline-flex items-center gap-0.5 text-xs text-primary hover:underline">
            查看明细
            <ChevronRight className="size-3.5" aria-hidden />
          </button>
        }
      />
      <div className="grid gap-3 p-4 sm:grid-cols-3">
        {tiles.map((t) => (
          <button key={t.label} type="button" onClick={open} className={cn('rounded-lg border bg-secondary/40 p-3', BLOCK)} data-testid="exposure-tile" data-label={t.label}>
            <p className="text-xs text-muted-foreground">{t.label}</p>
            <p className={cn('mt-1 text-lg font-semibold tabular-nums', t.tone && TONES[t.tone])} data-testid="exposure-value">
              {t.value}
            </p>
            {t.caption ? <p className="text-xs text-muted-foreground">{t.caption}</p> : null}
          </button>
        ))}
      </div>
    </Card>
  );
}

function Grid({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={cn('grid gap-4', className)}>{children}</div>;
}

export function HomeView({ onNavigate, can }: HomeViewProps) {
  const snapshot = useFinanceSnapshot();
  const accounts = useAccounts();
  const { range } = useTimeRange();
  const { online } = useApiStatus();
  const [version, changed] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    ensureHomeLoaded();
    return subscribeHomeModules(changed);
  }, []);
  const today = todayText();
  const model = useMemo(
    () => homeModel({ snapshot, accounts, range, today, online, can, modules: HOME_MODULES }),
    // `version` stands for the module stores, read inside.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [snapshot, accounts, range, today, online, can, version],
  );
  const go: Go = ([view, tab]) => onNavigate(view, tab);
  const { kpis, unpaid, todos, week, summaries, exposure } = model;

  return (
    <div className="space-y-4" data-testid="home-view" data-online={String(online)}>
      {kpis.length > 0 ? (
        <Grid className="sm:grid-cols-2 xl:grid-cols-4">
          {kpis.map((k) => (
            <KpiCard key={k.label} kpi={k} go={go} />
          ))}
        </Grid>
      ) : null}
      {unpaid ? <UnpaidHint owed={unpaid} /> : null}
      {week || todos.length > 0 ? (
        <Grid className="lg:grid-cols-3">
          {todos.length > 0 ? <TodoCard todos={todos} wide={!week} go={go} /> : null}
          {week ? <WeekCard days={week} go={go} className={todos.length > 0 ? 'lg:col-span-2' : 'lg:col-span-3'} /> : null}
        </Grid>
      ) : null}
      {summaries.length > 0 ? (
        <Grid className="md:grid-cols-3">
          {summaries.map((s) => (
            <SummaryCard key={s.key} summary={s} go={go} />
          ))}
        </Grid>
      ) : null}
      {exposure ? <ExposureCard tiles={exposure} online={online} go={go} /> : null}
    </div>
  );
}
