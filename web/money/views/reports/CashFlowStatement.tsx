// The "现金流量概览" sub-tab: four cards, the flows of each account over the range (opening from
// everything booked before it) and the monthly net flow of every month.

import { ArrowDownLeft, ArrowUpRight, ChartArea, Layers, Repeat, Wallet } from 'lucide-react';
import { useMemo } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import type { DateRange } from '../../../shell/dateRange';
import { formatMoney } from '../../../shell/money';
import { Chart, type ChartSeries } from '../../../shell/ui/chart';
import { cn } from '../../../shell/ui/cn';
import { Card, CardHeader } from '../../../views/common/Card';
import type { CashFlowMonth, CashFlowRow, CashFlowStatement as Statement } from '../../statements/statements';
import { cell, Empty, money, moneyCell, signed, StatCard, tone, TraceButton } from './reportParts';
import { tenThousands } from '../overview/overviewText';

const COLUMNS = ['账户', '期初', '流入', '流出', '净流量', '期末', '笔数'] as const;

export interface CashFlowStatementProps {
  statement: Statement;
  range: DateRange;
  /** Range figures can be read (the ledger and the accounts have loaded). */
  known: boolean;
  /** The ledger can be read (for the all-months chart). */
  ledgerKnown: boolean;
  onTrace: (row: CashFlowRow) => void;
}

export function CashFlowStatement({ statement: s, range, known, ledgerKnown, onTrace }: CashFlowStatementProps) {
  return (
    <div className="space-y-4" data-testid="report-cashflow">
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
        <StatCard testId="card-inflow" title="总流入" icon={<ArrowDownLeft className="size-4" aria-hidden />} value={money(s.totalInflow, known)} valueClass={known ? 'text-emerald-300' : undefined} />
        <StatCard testId="card-outflow" title="总流出" icon={<ArrowUpRight className="size-4" aria-hidden />} value={money(s.totalOutflow, known)} valueClass={known ? 'text-red-300' : undefined} />
        <StatCard testId="card-net-flow" title="净流量" icon={<Repeat className="size-4" aria-hidden />} value={signed(s.totalNet, known)} valueClass={tone(s.totalNet, known)} />
        <StatCard testId="card-accounts" title="账户数" icon={<Layers className="size-4" aria-hidden />} value={known ? String(s.rows.length) : OFFLINE_PLACEHOLDER} />
      </div>
      <Card data-testid="cashflow-table-card">
        <CardHeader icon={<Wallet className="size-4" aria-hidden />} title="账户现金流量" subtitle={`${range.label} · 期初 + 流入 − 流出 = 期末`} />
        {known ? (
          <div className="overflow-x-auto">
            <table className="w-full text-sm" data-testid="cashflow-table">
              <thead className="text-xs text-muted-foreground">
                <tr className="border-b">
                  {COLUMNS.map((c, i) => (
                    <th key={c} className={cn(i === 0 ? cn(cell, 'text-left') : moneyCell, 'font-medium')}>
                      {c}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody className="divide-y">
                {s.rows.map((r) => (
                  <tr key={r.account} data-testid="cashflow-row" data-account={r.account}>
                    <td className={cell}>
                      <TraceButton label={r.accountName} onOpen={() => onTrace(r)} />
                    </td>
                    <td className={moneyCell}>{formatMoney(r.opening)}</td>
                    <td className={cn(moneyCell, 'text-emerald-300')}>+{formatMoney(r.inflow)}</td>
                    <td className={cn(moneyCell, 'text-red-300')}>-{formatMoney(r.outflow)}</td>
                    <td className={cn(moneyCell, tone(r.net))}>{signed(r.net)}</td>
                    <td className={cn(moneyCell, 'font-medium')}>{formatMoney(r.closing)}</td>
                    <td className={moneyCell}>{r.txnCount}</td>
                  </tr>
                ))}
              </tbody>
              <tfoot className="border-t font-semibold">
                <tr data-testid="cashflow-total">
                  <td className={cell} colSpan={2}>
                    合计
                  </td>
                  <td className={cn(moneyCell, 'text-emerald-300')}>+{formatMoney(s.totalInflow)}</td>
                  <td className={cn(moneyCell, 'text-red-300')}>-{formatMoney(s.totalOutflow)}</td>
                  <td className={cn(moneyCell, tone(s.totalNet))}>{signed(s.totalNet)}</td>
                  <td colSpan={2} />
                </tr>
              </tfoot>
            </table>
          </div>
        ) : (
          <Empty text={OFFLINE_PLACEHOLDER} />
        )}
      </Card>
      <NetFlowTrend monthly={s.monthly} known={ledgerKnown} />
    </div>
  );
}

function NetFlowTrend({ monthly, known }: { monthly: CashFlowMonth[]; known: boolean }) {
  const labels = useMemo(() => monthly.map((m) => m.month), [monthly]);
  const series = useMemo<ChartSeries[]>(() => [{ label: '净流量', color: 'chart-3', values: monthly.map((m) => m.net) }], [monthly]);
  return (
    <Card data-testid="netflow-trend">
      <CardHeader icon={<ChartArea className="size-4" aria-hidden />} title="月度净流量趋势" subtitle="全部月份（不受时间范围限制）" />
      <div className="p-4">
        {!known ? (
          <Empty text={OFFLINE_PLACEHOLDER} />
        ) : monthly.length === 0 ? (
          <Empty text="暂无数据" />
        ) : (
          <Chart type="area" labels={labels} series={series} height={240} formatAxis={tenThousands} axisStep={10000} formatValue={formatMoney} aria-label="月度净流量趋势" data-testid="netflow-chart" />
        )}
      </div>
    </Card>
  );
}
