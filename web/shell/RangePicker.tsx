import { CalendarRange } from 'lucide-react';
import { useState } from 'react';
import { RANGE_PRESETS, rangeButtonText } from './dateRange';
import { useTimeRange } from './TimeRangeProvider';
import { Button } from './ui/button';
import { cn } from './ui/cn';
import { DatePicker } from './ui/DatePicker';
import { Popover, PopoverContent, PopoverTrigger } from './ui/popover';

/** The shared range's button and panel: six presets, or a custom interval of two dates. */
export function RangePicker({ className }: { className?: string }) {
  const { range, setPreset, setCustom } = useTimeRange();
  const [open, setOpen] = useState(false);
  const [from, setFrom] = useState(range.from);
  const [to, setTo] = useState(range.to);

  const openChange = (next: boolean) => {
    if (next) {
      setFrom(range.from);
      setTo(range.to);
    }
    setOpen(next);
  };

  return (
    <Popover open={open} onOpenChange={openChange}>
      <PopoverTrigger
        className={cn(
          'inline-flex h-9 items-center gap-2 rounded-md border border-input px-3 text-sm hover:bg-accent/60',
          className,
        )}
      >
        <CalendarRange className="size-4 text-muted-foreground" />
        <span>{rangeButtonText(range)}</span>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-80">
        <div className="grid grid-cols-2 gap-1.5">
          {RANGE_PRESETS.map((preset) => (
            <button
              key={preset.value}
              type="button"
              aria-pressed={range.preset === preset.value}
              onClick={() => {
                setPreset(preset.value);
                setOpen(false);
              }}
              className={cn(
                'rounded-md border px-3 py-1.5 text-left text-sm hover:bg-accent',
                range.preset === preset.value && 'border-primary/60 bg-primary/15 text-primary',
              )}
            >
              {preset.label}
            </button>
          ))}
        </div>
        <div className="my-3 h-px bg-border" />
        <div className="mb-2 text-xs text-muted-foreground">自定义区间</div>
        <div className="flex items-center gap-2">
          <DatePicker value={from} onChange={setFrom} aria-label="开始日期" />
          <span className="text-sm text-muted-foreground">至</span>
          <DatePicker value={to} onChange={setTo} aria-label="结束日期" />
        </div>
        <Button
          className="mt-3 w-full"
          size="sm"
          disabled={!from || !to}
          onClick={() => {
            setCustom(from, to);
            setOpen(false);
          }}
        >
          应用
        </Button>
      </PopoverContent>
    </Popover>
  );
}
