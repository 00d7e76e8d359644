import { describe, expect, it } from 'vitest';
import { axisRange, barSlot, categorySplits, niceStep, themeColor } from './chartModel';

describe('chart arithmetic', () => {
  it.each([
    { min: null, max: null, range: [0, 1] },
    { min: 0, max: 0, range: [0, 1] },
    { min: 1200, max: 84_000, range: [0, 100_000] },
    { min: 5, max: 9.5, range: [0, 10] },
    { min: -300, max: 800, range: [-500, 1000] },
    { min: -50, max: -10, range: [-60, 0] },
    { min: 80, max: 5000, step: 10000, range: [0, 10000] },
    { min: null, max: null, step: 10000, range: [0, 10000] },
    { min: 0, max: 84_000, step: 10000, range: [0, 100_000] },
    { min: -3000, max: 12_000, step: 10000, range: [-10000, 20000] },
  ])('the value axis of $min … $max (step at least $step) spans $range', ({ min, max, step, range }) => {
    expect(axisRange(min, max, step)).toEqual(range);
  });

  it.each([
    [0, 1],
    [4, 1],
    [12, 5],
    [84_000, 20_000],
    [7.5, 2],
  ])('a span of %d steps by %d', (span, step) => {
    expect(niceStep(span)).toBe(step);
  });

  it.each([
    { min: -0.5, max: 4.5, incr: 1, splits: [0, 1, 2, 3, 4] },
    { min: 0, max: 30, incr: 7, splits: [0, 7, 14, 21, 28] },
    { min: 0, max: 0, incr: 1, splits: [0] },
    { min: 0.2, max: 3, incr: 2, splits: [2] },
  ])('ticks of $min … $max every $incr', ({ min, max, incr, splits }) => {
    expect(categorySplits(min, max, incr)).toEqual(splits);
  });

  it('places the bars of a group side by side around the category', () => {
    const a = barSlot(100, 100, 0, 2);
    const b = barSlot(100, 100, 1, 2);
    expect(a.x).toBeGreaterThanOrEqual(65);
    expect(a.x + a.w).toBeLessThanOrEqual(b.x);
    expect(b.x + b.w).toBeLessThanOrEqual(135);
    expect(barSlot(10, 1, 0, 3).w).toBeGreaterThanOrEqual(1);
  });

  it('reads a theme colour as a canvas colour', () => {
    document.documentElement.style.setProperty('--chart-9', '340 80% 56%');
    expect(themeColor('chart-9', 0.2)).toBe('hsla(340, 80%, 56%, 0.2)');
    expect(themeColor('missing')).toBe('rgba(160, 160, 170, 1)');
  });
});
