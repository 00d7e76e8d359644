import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { TimeRangeProvider, useTimeRange } from './TimeRangeProvider';

describe('useTimeRange', () => {
  it('fails outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useTimeRange())).toThrow('useTimeRange must be used within TimeRangeProvider');
  });

  it('starts as this month and applies presets and custom ranges', () => {
    const { result } = renderHook(() => useTimeRange(), { wrapper: TimeRangeProvider });
    expect(result.current.range.preset).toBe('thisMonth');
    act(() => result.current.setCustom('2026-01-31', '2025-12-01'));
    expect(result.current.range).toEqual({ preset: 'custom', from: '2025-12-01', to: '2026-01-31', label: '自定义' });
    expect(result.current.days).toBe(62);
    act(() => result.current.setCustom('', '2026-01-01'));
    expect(result.current.range.from).toBe('2025-12-01');
    act(() => result.current.setPreset('thisYear'));
    expect(result.current.range.preset).toBe('thisYear');
    expect(result.current.days).toBeGreaterThanOrEqual(365);
  });
});
