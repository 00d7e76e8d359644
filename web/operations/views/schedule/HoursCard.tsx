// "本月工时统计": per listed employee, the month's working days, rest days, hours and hours per
// working day, summed from the schedule.

import { Clock } from 'lucide-react';
import { Card, CardHeader } from '../../../views/common/Card';
import type { Employee } from '../../employees';
import type { ShiftStats } from '../../scheduleModel';
import { hoursLine } from './gridModel';

export interface HoursCardProps {
  rows: readonly Employee[];
  stats: ReadonlyMap<string, ShiftStats>;
}

export function HoursCard({ rows, stats }: HoursCardProps) {
  return (
    <Card data-testid="hours-card">
      <CardHeader title="本月工时统计" subtitle="按排班表自动汇总" icon={<Clock className="size-4" aria-hidden />} />
      <div className="overflow-x-auto">
        <table className="w-full text-sm">
          <thead>
            <tr className="border-b text-left text-xs text-muted-foreground">
              {['员工', '岗位', '出勤天数', '休息天数', '总工时', '日均工时'].map((h, i) => (
                <th key={h} scope="col" className={i >= 2 ? 'px-4 py-2 text-right font-medium' : 'px-4 py-2 font-medium'}>
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((e) => {
              const line = hoursLine(stats.get(e.id) ?? { workDays: 0, restDays: 0, hours: 0 });
              return (
                <tr key={e.id} data-employee={e.id} className="border-b border-border/50 last:border-0">
                  <td className="px-4 py-2 font-medium">{e.name}</td>
                  <td className="px-4 py-2 text-muted-foreground">{e.post}</td>
                  <td className="px-4 py-2 text-right tabular-nums" data-testid="work-days">
                    {line.workDays}
                  </td>
                  <td className="px-4 py-2 text-right tabular-nums" data-testid="rest-days">
                    {line.restDays}
                  </td>
                  <td className="px-4 py-2 text-right font-medium tabular-nums" data-testid="hours">
                    {line.hours}
                  </td>
                  <td className="px-4 py-2 text-right tabular-nums" data-testid="average-hours">
                    {line.average}
                  </td>
                </tr>
              );
            })}
            {rows.length === 0 ? (
              <tr>
                <td colSpan={6} className="px-4 py-6 text-center text-xs text-muted-foreground">
                  暂无在职员工
                </td>
              </tr>
            ) : null}
          </tbody>
        </table>
      </div>
    </Card>
  );
}
