import { ChevronLeft, ChevronRight } from 'lucide-react';
import { memo } from 'react';
import { cn } from '../../../shell/ui/cn';
import { Badge, type BadgeTone } from '../../../views/common/Badge';
import { monthLabel, WEEKDAY_NAMES, type CellTone, type DayCell, type Month, type NumberTone, type TagTone } from './calendar';

const CELL_TONES: Record<CellTone, string> = {
  today: 'border-primary bg-primary/[0.07] ring-1 ring-primary/60',
  legal: 'border-red-500/35 bg-red-500/[0.07] hover:bg-red-500/[0.12]',
  festival: 'border-amber-500/35 bg-amber-500/[0.06] hover:bg-amber-500/[0.11]',
  workday: 'border-sky-500/35 bg-sky-500/[0.06] hover:bg-sky-500/[0.11]',
  records: 'border-border bg-secondary/45 hover:bg-secondary/70',
  plain: 'border-border/60 bg-transparent hover:bg-secondary/40',
};

const NUMBER_TONES: Record<NumberTone, string> = {
  today: 'text-primary',
  legal: 'text-red-400',
  weekend: 'text-red-300/70',
  plain: 'text-foreground',
};

const TAG_TONES: Record<TagTone, BadgeTone> = { legal: 'red', festival: 'amber', workday: 'blue' };

const DayButton = memo(function DayButton({ cell, onOpen }: { cell: DayCell; onOpen: (date: string) => void }) {
  return (
    <button
      type="button"
      title={cell.tooltip}
      data-date={cell.date}
      data-tone={cell.tone}
      onClick={() => onOpen(cell.date)}
      className={cn(
        'flex min-h-[84px] flex-col rounded-lg border p-2 text-left transition-colors outline-none focus-visible:ring-2 focus-visible:ring-ring',
        CELL_TONES[cell.tone],
      )}
    >
      <span className="flex items-center gap-1">
        <span className={cn('text-base leading-none font-semibold tabular-nums', NUMBER_TONES[cell.numberTone])} data-testid="day-number">
          {cell.day}
        </span>
        <span className="text-[11px] text-muted-foreground">{cell.weekday}</span>
        <span className="ml-auto flex items-center gap-1">
          {cell.tag ? (
            <span className="inline-flex" data-testid="day-tag" data-tag-tone={cell.tag.tone}>
              <Badge tone={TAG_TONES[cell.tag.tone]} className="px-1 py-px text-[10px]">
                {cell.tag.text}
              </Badge>
            </span>
          ) : null}
          {cell.count > 0 ? <span className="size-1.5 rounded-full bg-primary" data-testid="day-dot" aria-hidden /> : null}
        </span>
      </span>
      <span className="mt-auto space-y-0.5 pt-2 text-[11px] leading-tight tabular-nums">
        <span className="flex items-baseline gap-1" data-testid="day-income">
          <span className="text-muted-foreground">收</span>
          <span className={cell.incomeText === '—' ? 'text-muted-foreground/60' : 'font-medium text-emerald-400'}>{cell.incomeText}</span>
        </span>
        <span className="flex items-baseline gap-1" data-testid="day-expense">
          <span className="text-muted-foreground">支</span>
          <span className={cell.expenseText === '—' ? 'text-muted-foreground/60' : 'font-medium text-red-400'}>{cell.expenseText}</span>
        </span>
      </span>
    </button>
  );
});

export interface MonthCalendarProps {
  shown: Month;
  cells: ReadonlyArray<DayCell | null>;
  onMove: (by: number) => void;
  onOpenDay: (date: string) => void;
}

/** The month navigator, the week header and the Monday-first grid of day cells. */
export function MonthCalendar({ shown, cells, onMove, onOpenDay }: MonthCalendarProps) {
  return (
    <div className="p-4" data-testid="records-calendar">
      <div className="mb-3 flex items-center justify-center gap-3">
        <button
          type="button"
          title="上个月"
          aria-label="上个月"
          onClick={() => onMove(-1)}
          className="inline-flex size-8 items-center justify-center rounded-md border border-input text-muted-foreground hover:bg-accent hover:text-foreground"
        >
          <ChevronLeft className="size-4" aria-hidden />
        </button>
        <span className="min-w-28 text-center text-sm font-semibold" data-testid="records-month-label">
          {monthLabel(shown)}
        </span>
        <button
          type="button"
          title="下个月"
          aria-label="下个月"
          onClick={() => onMove(1)}
          className="inline-flex size-8 items-center justify-center rounded-md border border-input text-muted-foreground hover:bg-accent hover:text-foreground"
        >
          <ChevronRight className="size-4" aria-hidden />
        </button>
      </div>
      <div className="grid grid-cols-7 gap-1.5">
        {WEEKDAY_NAMES.map((name, i) => (
          <div key={name} className={cn('pb-1 text-center text-xs font-medium', i >= 5 ? 'text-red-400' : 'text-muted-foreground')}>
            {name}
          </div>
        ))}
        {cells.map((cell, i) => (cell ? <DayButton key={cell.date} cell={cell} onOpen={onOpenDay} /> : <div key={`blank-${i}`} aria-hidden />))}
      </div>
    </div>
  );
}
