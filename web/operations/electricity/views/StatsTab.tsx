// "用电统计": the monthly trend of usage and cost, and the totals per meter with their share.

import { BarChart3, Gauge } from 'lucide-react';
import { amountFen, formatMoney, sumFen } from '../../../shell/money';
import { Chart } from '../../../shell/ui/chart';
import { Card, CardHeader } from '../../../views/common/Card';
import { plain } from './BillsTab';
import { shareText } from './electricViewModel';
import type { ElectricDerived } from './useElectric';

const Empty = () => <p className="py-8 text-center text-sm text-muted-foreground">暂无数据</p>;

export function StatsTab({ view }: { view: ElectricDerived }) {
  const { months, byMeter } = view;
  const top = Math.max(1, ...months.map((m) => m.amount));
  const whole = sumFen(byMeter.map((m) => m.amount));

  return (
    <div className="grid gap-4 xl:grid-cols-2">
      <Card>
        <CardHeader title="月度用电趋势" subtitle="用电量与电费（不含已取消）" icon={<BarChart3 className="size-4" />} />
        <div className="p-4">
          {months.length === 0 ? (
            <Empty />
          ) : (
            <>
              <Chart
                type="bar"
                labels={months.map((m) => m.month)}
                series={[{ label: '电费', color: 'chart-3', values: months.map((m) => m.amount) }]}
                height={150}
                legend={false}
                formatValue={formatMoney}
                aria-label="月度电费"
              />
              <ol className="mt-3 max-h-[420px] space-y-2.5 overflow-y-auto pr-1" data-testid="month-list">
                {months.map((m) => (
                  <li key={m.month} className="text-sm" data-month={m.month}>
                    <div className="flex items-center gap-3">
                      <span className="w-16 tabular-nums text-muted-foreground">{m.month}</span>
                      <span className="flex-1 text-xs text-muted-foreground">{`用电 ${plain(m.usage)} 度`}</span>
                      <span className="font-semibold tabular-nums">{formatMoney(m.amount)}</span>
                    </div>
                    <div className="mt-1 ml-19 h-1.5 rounded bg-muted">
                      <div className="h-1.5 rounded bg-amber-400/80" style={{ width: `${(m.amount / top) * 100}%` }} />
                    </div>
                  </li>
                ))}
              </ol>
            </>
          )}
        </div>
      </Card>
      <Card>
        <CardHeader title="电表汇总" subtitle="按电表统计累计用电与电费" icon={<Gauge className="size-4" />} />
        <div className="p-4">
          {byMeter.length === 0 ? (
            <Empty />
          ) : (
            <table className="w-full text-sm" data-testid="meter-summary">
              <thead className="text-xs text-muted-foreground">
                <tr>
                  <th className="py-1.5 text-left font-medium">电表</th>
                  <th className="py-1.5 text-right font-medium">单数</th>
                  <th className="py-1.5 text-right font-medium">累计用电</th>
                  <th className="py-1.5 text-right font-medium">累计电费</th>
                  <th className="py-1.5 text-right font-medium">占比</th>
                </tr>
              </thead>
              <tbody>
                {byMeter.map((m) => (
                  <tr key={m.meterId} className="border-t border-border/40">
                    <td className="py-1.5">{m.name}</td>
                    <td className="py-1.5 text-right tabular-nums">{m.count}</td>
                    <td className="py-1.5 text-right tabular-nums">{`${plain(m.usage)} 度`}</td>
                    <td className="py-1.5 text-right font-medium tabular-nums">{formatMoney(m.amount)}</td>
                    <td className="py-1.5 text-right tabular-nums text-muted-foreground">{`${shareText(amountFen(m.amount), whole)}%`}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      </Card>
    </div>
  );
}
