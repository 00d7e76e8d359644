import { describe, expect, it } from 'vitest';
import { divideHalfUp, formatCompact, formatPlain, percentHalfUp, roundYuan, sumFen, sumYuan, toFen } from './money';

describe('fen helpers', () => {
  it.each([
    [1.005, 101],
    [2.675, 268],
    [0.004, 0],
    [0.005, 1],
    [-1.005, -101],
    ['12.345', 1235],
    [' 7 ', 700],
    [1e-7, 0],
    [123456789.99, 12345678999],
    ['abc', null],
    [Number.NaN, null],
    [null, null],
    ['', null],
  ])('toFen(%s) = %s', (value, fen) => {
    expect(toFen(value)).toBe(fen);
  });

  it('adds in fen, not in binary floats', () => {
    expect(sumYuan([33.1, 33.2, 33.7])).toBe(100);
    expect(sumFen([0.1, 0.2])).toBe(30);
    expect(roundYuan(7 * 0.145)).toBe(1.02);
  });

  it.each([
    [1, 3, 2, 0.33],
    [2, 3, 2, 0.67],
    [5, 2, 0, 3],
    [-5, 2, 0, -3],
    [1, 0, 2, null],
    [1500, 1000, 1, 1.5],
  ])('divideHalfUp(%s, %s, %s) = %s', (n, d, decimals, expected) => {
    expect(divideHalfUp(n, d, decimals)).toBe(expected);
  });

  it('rounds shares half up at one decimal', () => {
    expect(percentHalfUp(1, 8)).toBe(12.5);
    expect(percentHalfUp(1, 3)).toBe(33.3);
    expect(percentHalfUp(2, 3)).toBe(66.7);
  });

  it('formats plain and compact amounts', () => {
    expect(formatPlain(1234.5)).toBe('1,234.50');
    expect(formatPlain(-80)).toBe('-80.00');
    expect(formatPlain(Number.NaN)).toBe('—');
    expect(formatCompact(100)).toBe('100');
    expect(formatCompact(12345)).toBe('12,345');
    expect(formatCompact(33.1)).toBe('33.10');
  });
});
