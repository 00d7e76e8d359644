// The "排班表" tab of the staff screen: one month of the schedule as a grid of the listed
// employees by days, set by a pop-up menu or by the wheel over a selected cell, the staff on duty
// per day, and the month's hours per employee. Editing needs STAFF_SCHEDULE.

import { CalendarDays, ChevronLeft, CircleAlert, ChevronRight, CopyPlus, FileSpreadsheet, RotateCcw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useHolidays } from '../../../money/holidaysBindings';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { todayText } from '../../../shell/dateRange';
import { Button } from '../../../shell/ui/button';
import { Card, CardHeader } from '../../../views/common/Card';
import { ErrorBox, SuccessBox } from '../../../views/common/Notice';
import { pendingScheduleCells, resetAll, setShift, setShifts } from '../../schedule';
import { useSchedule, useScheduleRows, useShiftTypes } from '../../scheduleBindings';
import {
  firstChar,
  monthOfDate,
  monthText,
  onDutyCounts,
  shiftStatsOf,
  stepMonth,
  wheelShift,
  type CellChange,
  type Month,
  type ShiftStats,
} from '../../scheduleModel';
import { CopyWeekDialog } from './CopyWeekDialog';
import { exportScheduleMonth, unsyncedCellsNotice } from './exportSchedule';
import { cardDescription, dayHeaders, monthTitle } from './gridModel';
import { HoursCard } from './HoursCard';
import { ScheduleGrid, type SelectedCell } from './ScheduleGrid';
import { ShiftChip } from './ShiftChip';
import { ShiftMenu } from './ShiftMenu';

export interface ScheduleTabProps {
  /** Whether the signed-in user holds a permission key (PERM.STAFF_SCHEDULE …). */
  can: (key: string) => boolean;
}

type Notice = { tone: 'error' | 'success' | 'info'; text: string };

const navButton =
  'inline-flex size-8 items-center justify-center rounded-md border border-input text-muted-foreground hover:bg-accent hover:text-foreground';

export function ScheduleTab({ can }: ScheduleTabProps) {
  const editable = can(PERM.STAFF_SCHEDULE);
  const schedule = useSchedule();
  const types = useShiftTypes();
  const rows = useScheduleRows();
  const holidays = useHolidays();
  const confirm = useConfirm();
  const today = todayText();

  const [month, setMonth] = useState<Month>(() => monthOfDate(todayText())!);
  const [selected, setSelected] = useState<SelectedCell | null>(null);
  const [menuAnchor, setMenuAnchor] = useState<HTMLElement | null>(null);
  const [copying, setCopying] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);

  const key = monthText(month);
  const cells = schedule.index.get(key);
  const days = useMemo(() => dayHeaders(month, holidays, today), [month, holidays, today]);
  const onDuty = useMemo(() => onDutyCounts(schedule.index, types, month), [schedule.index, types, month]);
  const stats = useMemo(() => {
    const out = new Map<string, ShiftStats>();
    for (const e of rows) out.set(e.id, shiftStatsOf(schedule.index, types, e.id, key));
    return out;
    // The month's cells decide the figures; the other months' do not matter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cells, rows, types, key]);
  const employeeIds = useMemo(() => rows.map((e) => e.id), [rows]);

  const closeAll = useCallback(() => {
    setMenuAnchor(null);
    setSelected(null);
  }, []);

  const move = (by: number) => {
    closeAll();
    setMonth((m) => stepMonth(m, by));
  };

  // A press outside the menu closes it; outside the selected cell it also ends the selection.
  // Escape does both.
  useEffect(() => {
    if (!selected) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('[data-testid="shift-menu"]')) return;
      setMenuAnchor(null);
      const cell = target?.closest('td[data-cell]');
      const row = cell?.closest('tr')?.getAttribute('data-employee');
      if (!cell || cell.getAttribute('data-date') !== selected.date || row !== selected.employeeId) setSelected(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeAll();
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [selected, closeAll]);

  const shiftOf = (cell: SelectedCell) => schedule.index.get(cell.date.slice(0, 7))?.get(cell.date)?.get(cell.employeeId);

  const onSelect = (cell: SelectedCell, element: HTMLElement) => {
    setSelected(cell);
    setMenuAnchor(element);
  };

  const onChoose = (shift: string | null) => {
    if (selected) setShift(selected.date, selected.employeeId, shift);
    setMenuAnchor(null);
  };

  const onWheel = (direction: 1 | -1) => {
    if (!selected) return;
    const next = wheelShift(shiftOf(selected), types, direction);
    if (next) setShift(selected.date, selected.employeeId, next);
  };

  const restore = async () => {
    const yes = await confirm({ title: '恢复初始排班', message: '将清除本机的所有排班改动，恢复到初始数据。', confirmText: '恢复', danger: true });
    if (!yes) return;
    closeAll();
    await resetAll();
  };

  const copyWeek = (changes: CellChange[]) => {
    setCopying(false);
    const result = setShifts(changes);
    setNotice({ tone: 'success', text: `已复制上周排班，共 ${result.ok ? result.count : 0} 格` });
  };

  const runExport = async () => {
    const unsynced = unsyncedCellsNotice(pendingScheduleCells());
    setNotice(unsynced ? { tone: 'info', text: unsynced } : null);
    setExporting(true);
    const result = await exportScheduleMonth(key);
    setExporting(false);
    if (!result.ok) {
      if (!result.cancelled) setNotice({ tone: 'error', text: result.error });
    } else if (!unsynced) {
      setNotice({ tone: 'success', text: result.path ? `已导出到 ${result.path}` : `已导出「${result.fileName}」` });
    }
  };

  const anchor = menuAnchor?.isConnected ? menuAnchor : null;

  return (
    <div className="space-y-4" data-testid="schedule-tab">
      <Card data-testid="schedule-card">
        <CardHeader
          title="排班表"
          subtitle={<span data-testid="schedule-description">{cardDescription(month, rows.length, editable)}</span>}
          icon={<CalendarDays className="size-4" aria-hidden />}
          actions={
            <>
              {editable && schedule.queued ? (
                <button type="button" onClick={() => void restore()} className="inline-flex items-center gap-1 text-xs text-muted-foreground underline-offset-2 hover:text-foreground hover:underline">
                  <RotateCcw className="size-3" aria-hidden />
                  恢复初始
                </button>
              ) : null}
              {editable ? (
                <Button variant="outline" size="sm" onClick={() => setCopying(true)} disabled={rows.length === 0}>
                  <CopyPlus className="size-3.5" aria-hidden />
                  复制上周排班
                </Button>
              ) : null}
              <Button variant="outline" size="sm" onClick={() => void runExport()} disabled={exporting} title={`导出 ${monthTitle(month)} 的排班与工时统计`}>
                <FileSpreadsheet className="size-3.5" aria-hidden />
                {exporting ? '导出中…' : '导出 Excel'}
              </Button>
              <span className="flex items-center gap-2">
                <button type="button" title="上个月" aria-label="上个月" onClick={() => move(-1)} className={navButton}>
                  <ChevronLeft className="size-4" aria-hidden />
                </button>
                <span className="min-w-24 text-center text-sm font-semibold" data-testid="schedule-month">
                  {monthTitle(month)}
                </span>
                <button type="button" title="下个月" aria-label="下个月" onClick={() => move(1)} className={navButton}>
                  <ChevronRight className="size-4" aria-hidden />
                </button>
              </span>
            </>
          }
        />
        {notice ? (
          <div className="px-4 pt-3" data-testid="schedule-notice">
            {notice.tone === 'error' ? <ErrorBox>{notice.text}</ErrorBox> : null}
            {notice.tone === 'success' ? <SuccessBox>{notice.text}</SuccessBox> : null}
            {notice.tone === 'info' ? (
              <div role="status" className="flex items-start gap-2 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-200">
                <CircleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />
                <span className="min-w-0">{notice.text}</span>
              </div>
            ) : null}
          </div>
        ) : null}
        <div className="flex flex-wrap items-center gap-x-4 gap-y-1.5 px-4 pt-3 text-xs" data-testid="shift-legend">
          {types.map((t) => (
            <span key={t.id} className="inline-flex items-center gap-1.5" data-shift={t.id}>
              <ShiftChip id={t.id} text={firstChar(t.name)} className="size-5 text-[11px]" />
              <span className="font-medium">{t.name}</span>
              <span className="text-muted-foreground tabular-nums">{t.time}</span>
            </span>
          ))}
        </div>
        <div className="p-4">
          <ScheduleGrid
            days={days}
            rows={rows}
            cells={cells}
            types={types}
            onDuty={onDuty}
            editable={editable}
            selected={selected}
            onSelect={onSelect}
            onWheel={onWheel}
          />
        </div>
      </Card>
      <HoursCard rows={rows} stats={stats} />
      {editable && anchor && selected ? <ShiftMenu anchor={anchor} types={types} current={shiftOf(selected)} onChoose={onChoose} /> : null}
      {copying ? (
        <CopyWeekDialog month={month} index={schedule.index} employeeIds={employeeIds} today={today} onClose={() => setCopying(false)} onCopy={copyWeek} />
      ) : null}
    </div>
  );
}
