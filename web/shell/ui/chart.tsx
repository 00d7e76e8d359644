// The product's one chart: areas, lines or grouped bars of several series over category labels
// (dates, months, names), with a value-axis formatter, a hover tooltip, a legend and the width of
// its container. Drawn on a canvas by uPlot, which keeps the script small.

import { useEffect, useMemo, useRef, useState } from 'react';
import './chartEnv';
import uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';
import { cn } from './cn';
import { axisRange, barSlot, categorySplits, type ChartColor, themeColor } from './chartModel';

export type { ChartColor } from './chartModel';

export interface ChartSeries {
  label: string;
  color: ChartColor;
  /** One value per label; null leaves a gap. */
  values: ReadonlyArray<number | null>;
  /** A faint dashed line without fill or dots (a comparison beside the main series). */
  faint?: boolean;
}

export interface ChartProps {
  type?: 'area' | 'line' | 'bar';
  /** The category labels along the horizontal axis. */
  labels: readonly string[];
  series: readonly ChartSeries[];
  /** Plot height in CSS pixels (the legend adds to it). */
  height?: number;
  /** Text of a value-axis tick. */
  formatAxis?: (value: number) => string;
  /**
   * The smallest distance between value-axis ticks, for an axis written in larger units (10000
   * for "万") so that no two ticks read the same.
   */
  axisStep?: number;
  /** Text of a value in the tooltip. */
  formatValue?: (value: number) => string;
  /** A fixed value-axis extent; a null end is chosen as usual. */
  extent?: readonly [number | null, number | null];
  /** Dots on the points; by default shown for at most 31 points. */
  points?: boolean;
  legend?: boolean;
  className?: string;
  'aria-label'?: string;
  'data-testid'?: string;
}

const plainNumber = (value: number) => String(value);
// Canvas drawing needs a real canvas; test environments without one get the frame only.
const canDraw = () => typeof window !== 'undefined' && typeof ResizeObserver !== 'undefined' && !/jsdom/i.test(navigator.userAgent);

interface Hover {
  idx: number;
  left: number;
  top: number;
  /** Which way the tooltip hangs from its point, so that it stays inside the chart. */
  align: 'left' | 'center' | 'right';
}

/** The bars of one series (data column `column`, bar `k` of `n` in each group), in canvas pixels. */
function barPath(u: uPlot, column: number, k: number, n: number): Path2D {
  const path = new Path2D();
  const values = u.data[column] ?? [];
  const spacing = Math.abs(u.valToPos(1, 'x', true) - u.valToPos(0, 'x', true));
  const zero = u.valToPos(0, 'y', true);
  for (let i = 0; i < values.length; i += 1) {
    const value = values[i];
    if (typeof value !== 'number') continue;
    const { x, w } = barSlot(u.valToPos(i, 'x', true), spacing, k, n);
    const y = u.valToPos(value, 'y', true);
    path.rect(x, Math.min(y, zero), w, Math.abs(zero - y));
  }
  return path;
}

/** A chart of several series over category labels, as wide as its container. */
export function Chart({
  type = 'area',
  labels,
  series,
  height = 240,
  formatAxis = plainNumber,
  axisStep = 0,
  formatValue = plainNumber,
  extent,
  points,
  legend = true,
  className,
  ...rest
}: ChartProps) {
  const frame = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<Hover | null>(null);
  // The axis formatter is often an inline function: the plot reads it through a ref so that a
  // new function does not rebuild the plot.
  const axisText = useRef(formatAxis);
  useEffect(() => {
    axisText.current = formatAxis;
  });

  const [lowEnd, highEnd] = extent ?? [null, null];
  const data = useMemo<uPlot.AlignedData>(
    () => [labels.map((_, i) => i), ...series.map((s) => labels.map((_, i) => s.values[i] ?? null))],
    [labels, series],
  );

  useEffect(() => {
    const target = frame.current;
    if (!target || !canDraw()) return;
    const muted = themeColor('muted-foreground');
    const grid = themeColor('border', 0.9);
    const font = `11px ${getComputedStyle(document.body).fontFamily || 'sans-serif'}`;
    const count = labels.length;
    const bars = type === 'bar';

    const seriesOpts: uPlot.Series[] = series.map((s, k) => {
      const stroke = themeColor(s.color);
      const base: uPlot.Series = { label: s.label, stroke, width: 2, points: { show: count <= 1 || (!bars && (points ?? count <= 31)), size: 5, fill: stroke } };
      if (bars) {
        return {
          ...base,
          width: 0,
          fill: themeColor(s.color, 0.85),
          points: { show: false },
          paths: (u) => ({ stroke: null, fill: barPath(u, k + 1, k, series.length) }),
        };
      }
      if (s.faint) return { ...base, stroke: themeColor(s.color, 0.5), width: 1.5, dash: [4, 4], points: { show: false } };
      if (type === 'line') return base;
      return {
        ...base,
        fill: (u: uPlot) => {
          const gradient = u.ctx.createLinearGradient(0, u.bbox.top, 0, u.bbox.top + u.bbox.height);
          gradient.addColorStop(0, themeColor(s.color, 0.32));
          gradient.addColorStop(1, themeColor(s.color, 0.02));
          return gradient;
        },
      };
    });

    const axis = { stroke: muted, font, grid: { stroke: grid, width: 1 }, ticks: { show: false } };
    const opts: uPlot.Options = {
      width: Math.max(1, target.clientWidth),
      height,
      legend: { show: false },
      padding: [12, 24, 0, 4],
      cursor: {
        x: true,
        y: false,
        drag: { x: false, y: false, setScale: false },
        points: { size: 7 },
      },
      select: { show: false, left: 0, top: 0, width: 0, height: 0 },
      scales: {
        x: { time: false, range: () => (bars || count <= 1 ? [-0.5, count - 0.5] : [0, count - 1]) },
        y: {
          range: (_u, min, max) => {
            const [lo, hi] = axisRange(min, max, axisStep);
            return [lowEnd ?? lo, highEnd ?? Math.max(hi, (lowEnd ?? 0) + 1)];
          },
        },
      },
      axes: [
        {
          ...axis,
          grid: { show: false },
          space: 44,
          splits: (_u, _i, min, max, incr) => categorySplits(min, max, incr),
          incrs: [1, 2, 3, 5, 7, 10, 14, 15, 20, 30, 50, 100, 200, 500, 1000],
          values: (_u, splits) => splits.map((i) => (Number.isInteger(i) ? (labels[i] ?? '') : '')),
        },
        {
          ...axis,
          space: 36,
          ...(axisStep > 0 ? { incrs: [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000].map((m) => m * axisStep) } : {}),
          size: (u, values) => {
            if (!values) return 48;
            u.ctx.font = font;
            return Math.ceil(Math.max(24, ...values.map((v) => u.ctx.measureText(v).width))) + 14;
          },
          values: (_u, splits) => splits.map((v) => axisText.current(v)),
        },
      ],
      series: [{}, ...seriesOpts],
      hooks: {
        setCursor: [
          (u) => {
            const idx = u.cursor.idx;
            if (idx === null || idx === undefined || u.cursor.left === undefined || u.cursor.left < 0) {
              setHover(null);
              return;
            }
            const over = u.over;
            const left = over.offsetLeft + u.valToPos(idx, 'x');
            const width = target.clientWidth;
            const align = left < 80 ? 'left' : left > width - 80 ? 'right' : 'center';
            setHover((prev) => (prev && prev.idx === idx ? prev : { idx, left, top: over.offsetTop, align }));
          },
        ],
      },
    };

    const plot = new uPlot(opts, data, target);
    const observer = new ResizeObserver(() => {
      const width = Math.max(1, target.clientWidth);
      if (width !== plot.width) plot.setSize({ width, height });
    });
    observer.observe(target);
    return () => {
      observer.disconnect();
      plot.destroy();
      setHover(null);
    };
  }, [data, labels, series, type, height, axisStep, lowEnd, highEnd, points]);

  const tip = hover && hover.idx < labels.length ? hover : null;
  return (
    <div className={cn('w-full', className)} data-testid={rest['data-testid']} data-points={labels.length}>
      {legend ? (
        <div className="mb-2 flex flex-wrap items-center gap-4 text-xs text-muted-foreground" data-testid="chart-legend">
          {series.map((s) => (
            <span key={s.label} className="inline-flex items-center gap-1.5">
              <span className="size-2.5 rounded-sm" style={{ background: `hsl(var(--${s.color}))` }} aria-hidden />
              {s.label}
            </span>
          ))}
        </div>
      ) : null}
      <div className="relative w-full" style={{ minHeight: height }}>
        <div ref={frame} role="img" aria-label={rest['aria-label']} className="w-full" />
        {tip ? (
          <div
            role="tooltip"
            data-testid="chart-tooltip"
            className={cn(
              'pointer-events-none absolute z-10 min-w-32 rounded-lg border bg-popover px-3 py-2 text-xs text-popover-foreground shadow-xl',
              tip.align === 'center' && '-translate-x-1/2',
              tip.align === 'right' && '-translate-x-full',
            )}
            style={{ left: tip.left, top: tip.top }}
          >
            <div className="mb-1 font-medium">{labels[tip.idx]}</div>
            {series.map((s) => {
              const value = s.values[tip.idx];
              return (
                <div key={s.label} className="flex items-center justify-between gap-3">
                  <span className="inline-flex items-center gap-1.5 text-muted-foreground">
                    <span className="size-2 rounded-full" style={{ background: `hsl(var(--${s.color}))` }} aria-hidden />
                    {s.label}
                  </span>
                  <span className="tabular-nums">{typeof value === 'number' ? formatValue(value) : '—'}</span>
                </div>
              );
            })}
          </div>
        ) : null}
      </div>
    </div>
  );
}
