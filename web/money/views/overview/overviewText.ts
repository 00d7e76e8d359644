// How the overview writes its figures: signed money, change badges, the ten-thousand axis.

import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import { divideHalfUp, fenToYuan, formatMoney, formatPlain } from '../../../shell/money';

/** "¥1,234.50" of an amount in fen, or "—" when it cannot be read. */
export function moneyOf(fen: number | null, available = true): string {
  return available && fen !== null ? formatMoney(fenToYuan(fen)) : OFFLINE_PLACEHOLDER;
}

/** "1,234.50" (no "¥") of an amount in fen, or "—". */
export function plainOf(fen: number | null, available = true): string {
  return available && fen !== null ? formatPlain(fenToYuan(fen)) : OFFLINE_PLACEHOLDER;
}

/** "+¥80.00" above 0, "-¥80.00" below, "¥0.00" at 0 (fen in, "—" when unavailable). */
export function signedMoney(fen: number, available = true): string {
  if (!available) return OFFLINE_PLACEHOLDER;
  const text = formatMoney(fenToYuan(Math.abs(fen)));
  return fen > 0 ? `+${text}` : fen < 0 ? `-${text}` : text;
}

export interface ChangeBadge {
  text: string;
  /** Null when there is no change to show. */
  direction: 'up' | 'down' | null;
  /** Whether the direction is the good one (green) or not (red); null without a change. */
  good: boolean | null;
}

/** |change| with one decimal and "%", the arrow (up at ≥ 0) and its tone; "—" without a change. */
export function changeBadge(change: number | null, risingIsGood: boolean): ChangeBadge {
  if (change === null || !Number.isFinite(change)) return { text: '—', direction: null, good: null };
  const direction = change >= 0 ? 'up' : 'down';
  return { text: `${Math.abs(change).toFixed(1)}%`, direction, good: (direction === 'up') === risingIsGood };
}

/** A value-axis tick in units of ten thousand, no decimals: 25000 → "3万". */
export function tenThousands(value: number): string {
  return `${divideHalfUp(Math.round(value), 10000, 0) ?? 0}万`;
}

/** A whole-percent profit change as "↑ 12%" or "↓ 8%". */
export function profitArrow(change: number): string {
  return `${change >= 0 ? '↑' : '↓'} ${Math.abs(change)}%`;
}
