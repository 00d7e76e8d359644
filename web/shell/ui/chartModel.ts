// The arithmetic of the chart component: theme colours for the canvas, the value-axis range,
// the category ticks and the place of a bar in its group.

/** The theme's chart colours (`--chart-1` … `--chart-5` in theme.css). */
export type ChartColor = 'chart-1' | 'chart-2' | 'chart-3' | 'chart-4' | 'chart-5';

/**
 * A theme token (an HSL triple such as "340 80% 56%" under `--{token}`) as a colour the canvas
 * understands, with an optional opacity.
 */
export function themeColor(token: string, alpha = 1, root: Element = document.documentElement): string {
  const triple = getComputedStyle(root).getPropertyValue(`--${token}`).trim();
  const parts = triple.split(/\s+/).filter(Boolean);
  if (parts.length !== 3) return `rgba(160, 160, 170, ${alpha})`;
  return `hsla(${parts[0]}, ${parts[1]}, ${parts[2]}, ${alpha})`;
}

/** The step of about five ticks over a span: 1, 2 or 5 times a power of ten. */
export function niceStep(span: number): number {
  if (!(span > 0) || !Number.isFinite(span)) return 1;
  const raw = span / 5;
  const power = 10 ** Math.floor(Math.log10(raw));
  const fraction = raw / power;
  const nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
  return nice * power;
}

/**
 * The value axis always shows zero, and ends on whole steps (at least `minStep`) a little beyond
 * the data. No data (null bounds) or a flat zero line gives one step above zero.
 */
export function axisRange(min: number | null, max: number | null, minStep = 0): [number, number] {
  const lo = Math.min(0, min ?? 0);
  const hi = Math.max(0, max ?? 0);
  if (lo === hi) return [0, minStep > 0 ? minStep : 1];
  const step = Math.max(niceStep(hi - lo), minStep);
  const top = hi > 0 ? Math.ceil((hi * 1.05) / step) * step : 0;
  const bottom = lo < 0 ? Math.floor((lo * 1.05) / step) * step : 0;
  return [bottom, top];
}

/** The category indices that get a tick: whole numbers within the range, every `incr`-th from 0. */
export function categorySplits(min: number, max: number, incr: number): number[] {
  const step = Math.max(1, Math.round(incr));
  const splits: number[] = [];
  for (let i = Math.ceil(Math.max(0, min) / step) * step; i <= max; i += step) splits.push(i);
  return splits;
}

/**
 * Where bar `k` of `n` in a group sits: the group takes 70 % of the distance between two
 * categories, centred on the category, with a small gap between neighbours. Canvas pixels.
 */
export function barSlot(center: number, spacing: number, k: number, n: number): { x: number; w: number } {
  const group = Math.max(2, spacing * 0.7);
  const width = group / Math.max(1, n);
  const gap = width > 6 ? Math.min(4, width * 0.15) : 0;
  return { x: center - group / 2 + k * width + gap / 2, w: Math.max(1, width - gap) };
}
