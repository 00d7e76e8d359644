import { CalendarDays } from 'lucide-react';
import { useState } from 'react';
import { monthGrid, parseDateText, todayText } from '../dateRange';
import { cn } from './cn';
import { Popover, PopoverContent, PopoverTrigger } from './popover';

const WEEKDAYS = ['一', '二', '三', '四', '五', '六', '日'];
const pad = (n: number) => String(n).padStart(2, '0');

export interface DatePickerProps {
  /** "YYYY-MM-DD", or '' for none. */
  value: string;
  onChange: (date: string) => void;
  placeholder?: string;
  disabled?: boolean;
  className?: string;
  'aria-label'?: string;
}

interface Month {
  year: number;
  month: number; // 1..12
}

function shiftMonth({ year, month }: Month, by: number): Month {
  const index = year * 12 + (month - 1) + by;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

function monthOf(value: string): Month {
  const date = parseDateText(value) ?? parseDateText(todayText())!;
  return { year: date.year, month: date.month };
}

/** The shared date input: shows "YYYY/MM/DD" and opens a Monday-first month grid. */
export function DatePicker({ value, onChange, placeholder = '选择日期', disabled, className, ...rest }: DatePickerProps) {
  const [open, setOpen] = useState(false);
  const [shown, setShown] = useState<Month>(() => monthOf(value));
  const today = todayText();
  const valid = parseDateText(value) ? value.slice(0, 10) : '';

  const openChange = (next: boolean) => {
    if (next) setShown(monthOf(valid));
    setOpen(next);
  };
  const choose = (date: string) => {
    onChange(date);
    setOpen(false);
  };

  const navButton = (label: string, title: string, by: number) => (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={() => setShown((m) => shiftMonth(m, by))}
      className="h-7 w-7 rounded-md text-muted-foreground hover:bg-accent hover:text-foreground"
    >
      {label}
    </button>
  );

  return (
    <Popover open={open} onOpenChange={openChange}>
      <PopoverTrigger
        disabled={disabled}
        aria-label={rest['aria-label']}
        className={cn(
          'inline-flex h-9 w-full min-w-32 items-center justify-between gap-2 rounded-md border border-input bg-transparent px-3 text-sm',
          'hover:bg-accent/50 disabled:opacity-50',
          !valid && 'text-muted-foreground',
          className,
        )}
      >
        <span>{valid ? valid.replaceAll('-', '/') : placeholder}</span>
        <CalendarDays className="size-4 opacity-60" />
      </PopoverTrigger>
      <PopoverContent className="w-64 p-2" data-testid="date-picker-panel">
        <div className="mb-1 flex items-center justify-between">
          <div className="flex">
            {navButton('«', '上一年', -12)}
            {navButton('‹', '上个月', -1)}
          </div>
          <span className="text-sm font-medium">
            {shown.year} 年 {shown.month}月
          </span>
          <div className="flex">
            {navButton('›', '下个月', 1)}
            {navButton('»', '下一年', 12)}
          </div>
        </div>
        <div className="grid grid-cols-7 gap-0.5 text-center text-xs" role="grid">
          {WEEKDAYS.map((name, i) => (
            <div key={name} className={cn('py-1 text-muted-foreground', i >= 5 && 'text-red-400')}>
              {name}
            </div>
          ))}
          {monthGrid(shown.year, shown.month).map((day, i) => {
            if (day === null) return <div key={`blank-${i}`} />;
            const date = `${shown.year}-${pad(shown.month)}-${pad(day)}`;
            const chosen = date === valid;
            return (
              <button
                key={date}
                type="button"
                data-date={date}
                aria-pressed={chosen}
                onClick={() => choose(date)}
                className={cn(
                  'h-8 rounded-md text-sm hover:bg-accent',
                  date === today && !chosen && 'font-semibold text-primary ring-1 ring-primary/50',
                  chosen && 'bg-primary text-primary-foreground hover:bg-primary/90',
                )}
              >
                {day}
              </button>
            );
          })}
        </div>
        <div className="mt-2 flex justify-between border-t pt-2">
          <button type="button" onClick={() => choose(today)} className="rounded-md px-2 py-1 text-xs text-primary hover:bg-accent">
            今天
          </button>
          <button type="button" onClick={() => setOpen(false)} className="rounded-md px-2 py-1 text-xs text-muted-foreground hover:bg-accent">
            关闭
          </button>
        </div>
      </PopoverContent>
    </Popover>
  );
}
