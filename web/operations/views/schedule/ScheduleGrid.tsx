// The month grid: a fixed first column of employees, one column per day, and the "在岗人数" row.
// Column widths follow the container's width (observed continuously); the container scrolls
// sideways when the columns do not fit. The ~1,800 cells carry native tooltips and share one click
// handler and one wheel listener, so that a month opens and a cell changes quickly.

import { memo, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { cn } from '../../../shell/ui/cn';
import { initialOf } from '../../../views/common/initial';
import type { Employee } from '../../employees';
import { cellTitle, columnWidths, firstChar, type MonthCells, type ShiftType } from '../../scheduleModel';
import type { DayHeader } from './gridModel';
import { ShiftChip } from './ShiftChip';

export interface SelectedCell {
  date: string;
  employeeId: string;
}

export interface ScheduleGridProps {
  days: readonly DayHeader[];
  rows: readonly Employee[];
  cells: MonthCells | undefined;
  types: readonly ShiftType[];
  onDuty: ReadonlyMap<string, number>;
  editable: boolean;
  selected: SelectedCell | null;
  onSelect: (cell: SelectedCell, element: HTMLElement) => void;
  /** The wheel turned over the selected cell: 1 downward, -1 upward. */
  onWheel: (direction: 1 | -1) => void;
}

const HEADER_TONES = {
  legal: 'bg-red-500/[0.09] text-red-300',
  festival: 'bg-amber-500/[0.08] text-amber-300',
  plain: '',
} as const;

function dayHeaderClass(day: DayHeader): string {
  if (day.today) return 'bg-primary/20 text-primary';
  return cn(HEADER_TONES[day.tone], day.tone === 'plain' && day.weekend && 'bg-secondary/50');
}

/** Reads the grid cell under an event target. */
function cellAt(target: EventTarget | null): HTMLElement | null {
  return target instanceof Element ? (target.closest('td[data-cell]') as HTMLElement | null) : null;
}

const CELL = 'h-9 border-b border-l border-border/50 p-0.5 text-center';
const CELL_CLASSES = new Map<string, string>();

/**
 * A day cell's classes (plain joins: some 1,800 cells are drawn per month). An empty editable
 * cell shows "+" while hovered, drawn by the style sheet rather than an element of its own.
 */
function cellClass(today: boolean, editable: boolean, selected: boolean, empty: boolean): string {
  const key = `${+today}${+editable}${+selected}${+empty}`;
  let classes = CELL_CLASSES.get(key);
  if (classes === undefined) {
    classes = [
      CELL,
      today ? 'bg-primary/[0.06]' : '',
      editable ? 'cursor-pointer hover:bg-accent/60' : '',
      editable && empty ? "text-sm text-muted-foreground hover:after:content-['+']" : '',
      selected ? 'relative z-[1] outline-2 -outline-offset-2 outline-primary' : '',
    ]
      .filter(Boolean)
      .join(' ');
    CELL_CLASSES.set(key, classes);
  }
  return classes;
}

// Mouse wheels move about 100 px a notch; touchpads send many small steps, which add up to one.
const WHEEL_STEP = 40;

interface RowProps {
  employee: Employee;
  days: readonly DayHeader[];
  shifts: readonly (string | undefined)[];
  names: ReadonlyMap<string, string>;
  editable: boolean;
  /** The selected date of this row, if any. */
  selectedDate: string | null;
}

const ScheduleRow = memo(
  function ScheduleRow({ employee, days, shifts, names, editable, selectedDate }: RowProps) {
    return (
      <tr data-employee={employee.id} className="group/row">
        <th scope="row" className="sticky left-0 z-10 border-r border-b bg-card px-2 py-1 text-left font-normal">
          <span className="flex min-w-0 items-center gap-1.5">
            <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-primary/15 text-xs font-semibold text-primary" aria-hidden>
              {initialOf(employee.name)}
            </span>
            <span className="min-w-0 leading-tight">
              <span className="block truncate text-xs font-medium" data-testid="row-name">
                {employee.name}
              </span>
              <span className="block truncate text-[10px] text-muted-foreground">{employee.post}</span>
            </span>
          </span>
        </th>
        {days.map((day, i) => {
          const shift = shifts[i];
          const name = shift === undefined ? null : (names.get(shift) ?? shift);
          const selected = selectedDate === day.date;
          return (
            // Keyed by position: stepping the month reuses the cells instead of making new ones.
            <td
              key={i}
              data-cell=""
              data-date={day.date}
              data-shift={shift ?? ''}
              data-selected={selected ? 'true' : undefined}
              title={cellTitle(day.date, employee.name, name, day.holiday, editable)}
              className={cellClass(day.today, editable, selected, shift === undefined)}
            >
              {shift !== undefined ? <ShiftChip id={shift} text={firstChar(name ?? shift)} className="h-6 w-full max-w-7 text-xs" /> : null}
            </td>
          );
        })}
      </tr>
    );
  },
  (a, b) =>
    a.employee === b.employee &&
    a.days === b.days &&
    a.names === b.names &&
    a.editable === b.editable &&
    a.selectedDate === b.selectedDate &&
    a.shifts.length === b.shifts.length &&
    a.shifts.every((s, i) => s === b.shifts[i]),
);

export function ScheduleGrid({ days, rows, cells, types, onDuty, editable, selected, onSelect, onWheel }: ScheduleGridProps) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);

  useEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      const next = Math.floor(entries[entries.length - 1]!.contentRect.width);
      setWidth((w) => (w === next ? w : next));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // The wheel changes the selected cell's shift only while it is over that cell; elsewhere it scrolls.
  const wheel = useRef({ selected, onWheel, sum: 0 });
  useEffect(() => {
    wheel.current.selected = selected;
    wheel.current.onWheel = onWheel;
  });
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const listener = (event: WheelEvent) => {
      const state = wheel.current;
      const cell = cellAt(event.target);
      const row = cell?.closest('tr')?.getAttribute('data-employee');
      if (!state.selected || !cell || cell.dataset.date !== state.selected.date || row !== state.selected.employeeId) return;
      if (event.deltaY === 0) return;
      event.preventDefault();
      const big = event.deltaMode !== 0 || Math.abs(event.deltaY) >= WHEEL_STEP;
      state.sum = big ? 0 : state.sum + event.deltaY;
      if (!big && Math.abs(state.sum) < WHEEL_STEP) return;
      const direction = (big ? event.deltaY : state.sum) > 0 ? 1 : -1;
      state.sum = 0;
      state.onWheel(direction);
    };
    element.addEventListener('wheel', listener, { passive: false });
    return () => element.removeEventListener('wheel', listener);
  }, []);

  const { first, day: dayWidth } = columnWidths(width, days.length);
  const names = useMemo(() => new Map(types.map((t) => [t.id, t.name])), [types]);
  const rowShifts = useMemo(
    () => rows.map((employee) => days.map((d) => cells?.get(d.date)?.get(employee.id))),
    [rows, days, cells],
  );

  const onClick = (event: MouseEvent<HTMLTableSectionElement>) => {
    if (!editable) return;
    const cell = cellAt(event.target);
    const employeeId = cell?.closest('tr')?.getAttribute('data-employee');
    if (!cell || !employeeId || !cell.dataset.date) return;
    onSelect({ date: cell.dataset.date, employeeId }, cell);
  };

  return (
    <div ref={box} className="overflow-x-auto" data-testid="schedule-grid" data-width={width}>
      <table className="border-separate border-spacing-0 text-sm" style={{ tableLayout: 'fixed', width: first + dayWidth * days.length }}>
        <colgroup>
          <col style={{ width: first }} />
          {days.map((_, i) => (
            <col key={i} style={{ width: dayWidth }} />
          ))}
        </colgroup>
        <thead>
          <tr>
            <th scope="col" className="sticky left-0 z-10 border-r border-b bg-card px-2 py-1.5 text-left text-xs font-medium text-muted-foreground">
              员工
            </th>
            {days.map((d, i) => (
              <th
                key={i}
                scope="col"
                data-day={d.date}
                data-tone={d.tone}
                data-weekend={d.weekend ? 'true' : undefined}
                data-today={d.today ? 'true' : undefined}
                title={d.makeup ? '调休上班' : undefined}
                className={cn('border-b border-l border-border/50 px-0 py-1 text-center align-top font-normal', dayHeaderClass(d))}
              >
                <span className="block text-xs leading-4 font-semibold tabular-nums">{d.day}</span>
                <span className={cn('block text-[10px] leading-3', d.weekend && !d.today ? 'text-red-300/80' : 'text-muted-foreground', d.today && 'text-primary')}>
                  {d.weekday}
                </span>
                {d.tag ? (
                  <span
                    title={d.tag.title}
                    data-testid="holiday-tag"
                    className={cn(
                      'mx-auto mt-0.5 block max-w-full overflow-hidden rounded-sm px-px leading-3 whitespace-nowrap',
                      Array.from(d.tag.text).length > 2 ? 'text-[8px] tracking-tighter' : 'text-[9px]',
                      d.tone === 'legal' ? 'bg-red-500/20 text-red-200' : 'bg-amber-500/20 text-amber-200',
                    )}
                  >
                    {d.tag.text}
                  </span>
                ) : null}
              </th>
            ))}
          </tr>
        </thead>
        <tbody onClick={onClick}>
          {rows.map((employee, i) => (
            <ScheduleRow
              key={employee.id}
              employee={employee}
              days={days}
              shifts={rowShifts[i]!}
              names={names}
              editable={editable}
              selectedDate={selected && selected.employeeId === employee.id ? selected.date : null}
            />
          ))}
          {rows.length === 0 ? (
            <tr>
              <td colSpan={days.length + 1} className="border-b px-3 py-6 text-center text-xs text-muted-foreground">
                暂无在职员工
              </td>
            </tr>
          ) : null}
        </tbody>
        <tfoot>
          <tr data-testid="on-duty-row">
            <th scope="row" className="sticky left-0 z-10 border-r bg-card px-2 py-1.5 text-left text-xs font-medium">
              在岗人数
            </th>
            {days.map((d, i) => {
              const n = onDuty.get(d.date) ?? 0;
              return (
                <td key={i} data-date={d.date} className={cn('border-l border-border/50 py-1.5 text-center text-xs tabular-nums', n === 0 ? 'text-muted-foreground/60' : 'font-semibold', d.today && 'bg-primary/[0.06]')}>
                  {n}
                </td>
              );
            })}
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
