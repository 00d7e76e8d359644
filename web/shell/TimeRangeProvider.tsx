import { createContext, type ReactNode, useCallback, useContext, useMemo, useState } from 'react';
import { customRange, type DateRange, daysBetween, presetRange } from './dateRange';

export interface TimeRangeValue {
  range: DateRange;
  setPreset: (preset: string) => void;
  /** Takes two dates in either order; invalid dates leave the range unchanged. */
  setCustom: (a: string, b: string) => void;
  days: number;
}

const TimeRangeContext = createContext<TimeRangeValue | null>(null);

/** Holds the date range shared by the signed-in app; it starts as this month and is never stored. */
export function TimeRangeProvider({ children }: { children: ReactNode }) {
  const [range, setRange] = useState<DateRange>(() => presetRange('thisMonth'));
  const setPreset = useCallback((preset: string) => setRange(presetRange(preset)), []);
  const setCustom = useCallback((a: string, b: string) => {
    const next = customRange(a, b);
    if (next) setRange(next);
  }, []);
  const value = useMemo(
    () => ({ range, setPreset, setCustom, days: daysBetween(range.from, range.to) }),
    [range, setPreset, setCustom],
  );
  return <TimeRangeContext.Provider value={value}>{children}</TimeRangeContext.Provider>;
}

export function useTimeRange(): TimeRangeValue {
  const value = useContext(TimeRangeContext);
  if (!value) throw new Error('useTimeRange must be used within TimeRangeProvider');
  return value;
}
