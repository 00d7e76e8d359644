// The "利润表" sub-tab: four cards, the income statement of the range and the monthly income and
// expense bars of every month.

import { ChartColumn, FileText, Percent, TrendingDown, TrendingUp, Wallet } from 'lucide-react';
import { useMemo } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import type { DateRange } from '../../../shell/dateRange';
import { formatMoney } from '../../../shell/money';
import { Chart, type ChartSeries } from '../../../shell/ui/chart';
import { cn } from '../../../shell/ui/cn';
import { Badge } from '../../../views/common/Badge';
import { Card, CardHeader } from '../../../views/common/Card';
import type { CashFlowMonth, IncomeStatement, StatementRow } from '../../statements/statements';
import { cell, Empty, money, moneyCell, percent, signed, StatCard, tone, TraceButton } from './reportParts';
import { tenThousands } from '../overview/overviewText';

export interface ProfitStatementProps {
  statement: IncomeStatement;
  monthly: CashFlowMonth[];
  range: DateRange;
  known: boolean;
  onTrace: (row: StatementRow) => void;
}

export function ProfitStatement({ statement: s, monthly, range, known, onTrace }: ProfitStatementProps) {
  return (
    <div className="space-y-4" data-testid="report-profit">
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
        <StatCard testId="card-revenue" title="营业收入" icon={<TrendingUp className="size-4" aria-hidden />} value={money(s.totalIncome, known)} />
        <StatCard testId="card-costs" title="营业支出" icon={<TrendingDown className="size-4" aria-hidden />} value={money(s.totalExpense, known)} />
        <StatCard testId="card-profit" title="净利润" icon={<Wallet className="size-4" aria-hidden />} value={signed(s.netProfit, known)} valueClass={tone(s.netProfit, known)} />
        <StatCard
          testId="card-margin"
          title="利润率"
          icon={<Percent className="size-4" aria-hidden />}
          value={known ? percent(s.margin) : OFFLINE_PLACEHOLDER}
          valueClass={tone(s.margin, known)}
        />
      </div>
      <Card data-testid="profit-table-card">
        <CardHeader icon={<FileText className="size-4" aria-hidden />} title="利润表" subtitle={`${range.label} · ${range.from} ~ ${range.to}`} actions={<Badge tone="muted">单位：元</Badge>} />
        {known ? <ProfitTable s={s} onTrace={onTrace} /> : <Empty text={OFFLINE_PLACEHOLDER} />}
      </Card>
      <MonthlyBars monthly={monthly} known={known} />
    </div>
  );
}

function ProfitTable({ s, onTrace }: { s: IncomeStatement; onTrace: (row: StatementRow) => void }) {
  const section = (testId: string, label: string, amount: string, share: string, className?: string) => (
    <tr data-testid={testId} className="bg-muted/40 font-semibold">
      <td className={cell}>{label}</td>
      <td className={cn(moneyCell, className)}>{amount}</td>
      <td className={moneyCell}>{share}</td>
    </tr>
  );
  const line = (row: StatementRow, colour: string, index: number) => (
    <tr key={`${row.kind}-${row.category ?? ''}-${row.label}-${index}`} data-testid="profit-row" data-depth={row.depth} className={cn(row.depth === 0 && cn('font-medium', colour))}>
      <td className={cn(cell, row.depth === 1 && 'pl-10 text-muted-foreground')}>
        {row.depth === 1 ? '· ' : null}
        <TraceButton label={row.label} onOpen={() => onTrace(row)} />
      </td>
      <td className={moneyCell}>{formatMoney(row.amount)}</td>
      <td className={cn(moneyCell, 'text-muted-foreground')}>{percent(row.ratio)}</td>
    </tr>
  );
  const none = (text: string) => (
    <tr>
      <td colSpan={3} className={cn(cell, 'pl-8 text-muted-foreground')}>
        {text}
      </td>
    </tr>
  );
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm" data-testid="profit-table">
        <thead className="text-xs text-muted-foreground">
          <tr className="border-b">
            <th className={cn(cell, 'text-left font-medium')}>项目</th>
            <th className={cn(moneyCell, 'font-medium')}>金额</th>
            <th className={cn(moneyCell, 'font-medium')}>占收入比</th>
          </tr>
        </thead>
        <tbody className="divide-y">
          {section('profit-income', '一、营业收入', formatMoney(s.totalIncome), '100.0%', 'text-emerald-300')}
          {s.incomeRows.length === 0 ? none('本区间无收入记录') : s.incomeRows.map((r, i) => line(r, 'text-emerald-300', i))}
          {section('profit-expense', '二、营业支出', formatMoney(s.totalExpense), '100.0%', 'text-red-300')}
          {s.expenseRows.length === 0 ? none('本区间无支出记录') : s.expenseRows.map((r, i) => line(r, 'text-red-300', i))}
          {section('profit-net', '三、净利润', signed(s.netProfit), percent(s.margin), tone(s.netProfit))}
        </tbody>
      </table>
    </div>
  );
}

function MonthlyBars({ monthly, known }: { monthly: CashFlowMonth[]; known: boolean }) {
  const labels = useMemo(() => monthly.map((m) => m.label), [monthly]);
  const series = useMemo<ChartSeries[]>(
    () => [
      { label: '收入', color: 'chart-2', values: monthly.map((m) => m.inflow) },
      { label: '支出', color: 'chart-1', values: monthly.map((m) => m.outflow) },
    ],
    [monthly],
  );
  return (
    <Card data-testid="monthly-bars">
      <CardHeader icon={<ChartColumn className="size-4" aria-hidden />} title="月度收支对比" subtitle="全部月份（不受时间范围限制）" />
      <div className="p-4">
        {!known ? (
          <Empty text={OFFLINE_PLACEHOLDER} />
        ) : monthly.length === 0 ? (
          <Empty text="暂无数据" />
        ) : (
          <Chart type="bar" labels={labels} series={series} height={260} formatAxis={tenThousands} axisStep={10000} formatValue={formatMoney} aria-label="月度收支对比" data-testid="monthly-bars-chart" />
        )}
      </div>
    </Card>
  );
}
