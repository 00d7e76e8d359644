import { describe, expect, it } from 'vitest';
import {
  customRange,
  daysBetween,
  monthGrid,
  periodChange,
  presetRange,
  previousPeriod,
  rangeButtonText,
  RANGE_PRESETS,
} from './dateRange';
import { formatMoney } from './money';

const on = (y: number, m: number, d: number) => new Date(y, m - 1, d, 10, 30);

describe('presets', () => {
  it('are offered in menu order', () => {
    expect(RANGE_PRESETS.map((p) => p.label)).toEqual(['本月', '上月', '近 3 个月', '近 6 个月', '今年', '去年']);
  });

  it.each([
    ['thisMonth', on(2026, 3, 15), '2026-03-01', '2026-03-31', '2026 年 3 月'],
    ['thisMonth', on(2024, 2, 29), '2024-02-01', '2024-02-29', '2024 年 2 月'],
    ['lastMonth', on(2026, 1, 1), '2025-12-01', '2025-12-31', '2025 年 12 月'],
    ['lastMonth', on(2026, 3, 31), '2026-02-01', '2026-02-28', '2026 年 2 月'],
    ['last3', on(2026, 2, 10), '2025-12-01', '2026-02-28', '近 3 个月'],
    ['last6', on(2026, 5, 31), '2025-12-01', '2026-05-31', '近 6 个月'],
    ['thisYear', on(2026, 12, 31), '2026-01-01', '2026-12-31', '2026 年'],
    ['lastYear', on(2026, 1, 1), '2025-01-01', '2025-12-31', '2025 年'],
    ['nonsense', on(2026, 12, 5), '2026-12-01', '2026-12-31', '2026 年 12 月'],
  ])('%s on %s', (preset, today, from, to, label) => {
    expect(presetRange(preset, today)).toEqual({ preset: preset === 'nonsense' ? 'thisMonth' : preset, from, to, label });
  });
});

describe('previous period', () => {
  it.each([
    ['March in a common year', '2026-03-01', '2026-03-31', '2026-01-29', '2026-02-28'],
    ['March in a leap year', '2024-03-01', '2024-03-31', '2024-01-30', '2024-02-29'],
    ['January reaches into last year', '2026-01-01', '2026-01-31', '2025-12-01', '2025-12-31'],
    ['a whole year', '2026-01-01', '2026-12-31', '2025-01-01', '2025-12-31'],
    ['a single day at the year end', '2026-01-01', '2026-01-01', '2025-12-31', '2025-12-31'],
    ['three months over the year end', '2025-11-01', '2026-01-31', '2025-08-01', '2025-10-31'],
  ])('%s', (_name, from, to, prevFrom, prevTo) => {
    expect(previousPeriod({ from, to })).toEqual({ from: prevFrom, to: prevTo });
    expect(daysBetween(prevFrom, prevTo)).toBe(daysBetween(from, to));
  });

  it('period change is relative to the size of the previous value, and absent for 0', () => {
    expect(periodChange(150, 100)).toBe(50);
    expect(periodChange(50, -100)).toBe(150);
    expect(periodChange(80, 0)).toBeNull();
  });
});

describe('custom range', () => {
  it('orders dates entered backwards and shows both ends on the button', () => {
    const range = customRange('2026-03-20', '2026-03-05');
    expect(range).toEqual({ preset: 'custom', from: '2026-03-05', to: '2026-03-20', label: '自定义' });
    expect(rangeButtonText(range!)).toBe('2026-03-05 ~ 2026-03-20 (16 天)');
  });

  it('refuses text that is not a date', () => {
    expect(customRange('2026-02-30', '2026-03-01')).toBeNull();
    expect(customRange('', '2026-03-01')).toBeNull();
  });

  it('a preset button shows the label computed now and the days of the range', () => {
    expect(rangeButtonText(presetRange('lastMonth', on(2026, 3, 5)), on(2026, 3, 5))).toBe('2026 年 2 月 (28 天)');
  });
});

describe('month grid', () => {
  it.each([
    ['February 2026 starts on a Sunday', 2026, 2, 6, 35],
    ['June 2026 starts on a Monday', 2026, 6, 0, 35],
    ['February 2021 fills exactly four weeks', 2021, 2, 0, 28],
    ['August 2026 needs six rows', 2026, 8, 5, 42],
  ])('%s', (_name, year, month, blanks, cells) => {
    const grid = monthGrid(year, month);
    expect(grid.findIndex((cell) => cell === 1)).toBe(blanks);
    expect(grid).toHaveLength(cells);
    expect(Math.max(...grid.map((cell) => cell ?? 0))).toBe(new Date(year, month, 0).getDate());
  });
});

describe('formatMoney', () => {
  it.each<[number | string | null | undefined, string]>([
    [1234.5, '¥1,234.50'],
    [0, '¥0.00'],
    [1234567.891, '¥1,234,567.89'],
    [-80, '-¥80.00'],
    [-0.001, '¥0.00'],
    ['12.3', '¥12.30'],
    [Number.NaN, '—'],
    ['abc', '—'],
    [undefined, '—'],
  ])('%j → %s', (value, text) => {
    expect(formatMoney(value)).toBe(text);
  });
});
