// "复制上周排班": the chosen week of the shown month (its days inside the month) takes the shifts
// of the same weekdays of the week before, for every listed employee; a cell empty then becomes
// empty. The dialog names the number of cells before anything changes.

import { useMemo, useState } from 'react';
import { addDays } from '../../../shell/dateRange';
import { Button } from '../../../shell/ui/button';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Select } from '../../../shell/ui/select';
import { copyWeekBefore, weeksOfMonth, type CellChange, type Month, type ShiftIndex, type WeekChoice } from '../../scheduleModel';

const md = (date: string) => date.slice(5);

export function weekLabel(week: WeekChoice): string {
  return `${md(week.dates[0]!)} ~ ${md(week.dates[week.dates.length - 1]!)}`;
}

/** The week the dialog starts on: today's when it is in the month, else the first. */
function startingWeek(weeks: readonly WeekChoice[], today: string): string {
  return (weeks.find((w) => w.dates.includes(today)) ?? weeks[0])?.monday ?? '';
}

/** What the confirmation says of a copy. */
export function copySummary(week: WeekChoice, employees: number, set: number, cleared: number): string {
  const from = addDays(week.dates[0]!, -7);
  const to = addDays(week.dates[week.dates.length - 1]!, -7);
  const target = `${week.dates[0]} 至 ${week.dates[week.dates.length - 1]}`;
  if (set + cleared === 0) return `${target} 的排班与上周（${from} 至 ${to}）相同，无需复制。`;
  const tail = cleared > 0 ? `，其中 ${cleared} 格因上周未排班将被清空` : '';
  return `将把上周（${from} 至 ${to}）${employees} 名员工的排班复制到 ${target}，共改动 ${set + cleared} 格${tail}。`;
}

export interface CopyWeekDialogProps {
  month: Month;
  index: ShiftIndex;
  employeeIds: readonly string[];
  today: string;
  onClose: () => void;
  onCopy: (changes: CellChange[]) => void;
}

export function CopyWeekDialog({ month, index, employeeIds, today, onClose, onCopy }: CopyWeekDialogProps) {
  const weeks = useMemo(() => weeksOfMonth(month), [month]);
  const [monday, setMonday] = useState(() => startingWeek(weeks, today));
  const week = weeks.find((w) => w.monday === monday) ?? weeks[0]!;
  const copy = useMemo(() => copyWeekBefore(index, week.dates, employeeIds), [index, week, employeeIds]);
  const count = copy.set + copy.cleared;

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title="复制上周排班" description="把上一周（周一至周日）的排班照搬到所选的一周。" data-testid="copy-week-dialog">
        <div className="mt-4 space-y-3">
          <label className="block space-y-1.5 text-sm">
            <span className="text-muted-foreground">复制到</span>
            <Select
              aria-label="复制到"
              value={week.monday}
              onValueChange={setMonday}
              options={weeks.map((w) => ({ value: w.monday, label: weekLabel(w) }))}
            />
          </label>
          <p className="text-sm" data-testid="copy-week-summary">
            {copySummary(week, employeeIds.length, copy.set, copy.cleared)}
          </p>
        </div>
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            取消
          </Button>
          <Button disabled={count === 0} onClick={() => onCopy(copy.changes)}>
            复制 {count} 格
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
