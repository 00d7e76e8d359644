const MONEY = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/**
 * "¥1,234.50": yuan with thousands separators and exactly two decimals; a negative amount puts its
 * sign before the "¥" ("-¥80.00"). A value that is not a number shows as "—" rather than a made-up 0.
 */
export function formatMoney(value: number | string | null | undefined): string {
  const amount = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof amount !== 'number' || !Number.isFinite(amount)) return '—';
  const text = MONEY.format(Math.abs(amount));
  return amount < 0 && text !== '0.00' ? `-¥${text}` : `¥${text}`;
}

// ---- exact money: integer fen ------------------------------------------------------------------
//
// Amounts travel as yuan numbers with at most two decimals. Computations convert each amount to
// integer fen once, from its decimal text (so 1.005 is one thousand and five thousandths, not the
// binary 1.00499…), add integers, and convert back at the end.

/** The decimal text of a number or numeric text, without exponent ("1e-7" → "0.0000001"). */
function decimalText(value: number | string): string | null {
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    const text = String(value);
    if (!/e/i.test(text)) return text;
    return value.toFixed(20).replace(/0+$/, '').replace(/\.$/, '');
  }
  const text = value.trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(text)) return null;
  return text;
}

/**
 * Yuan to integer fen, rounding half up (away from zero) on the decimal value:
 * 1.005 → 101, 2.675 → 268, 0.004 → 0, -1.005 → -101. Null for anything that is not a number.
 */
export function toFen(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) {
    // Fast path for the usual amount of at most two decimals: its hundredfold lies within a
    // rounding error of a whole number. Anything else is rounded from its decimal text.
    const scaled = value * 100;
    const whole = Math.round(scaled);
    if (Math.abs(scaled - whole) < 1e-6 && Number.isSafeInteger(whole)) return whole === 0 ? 0 : whole;
  }
  if (typeof value !== 'number' && typeof value !== 'string') return null;
  const text = decimalText(value);
  if (text === null) return null;
  const negative = text.startsWith('-');
  const unsigned = text.replace(/^[+-]/, '');
  const [whole = '', fraction = ''] = unsigned.split('.');
  const padded = (fraction + '000').slice(0, 3);
  let fen = Number(whole || '0') * 100 + Number(padded.slice(0, 2));
  if (Number(padded[2]) >= 5) fen += 1;
  if (!Number.isSafeInteger(fen)) return null;
  return negative && fen !== 0 ? -fen : fen;
}

/** An amount in integer fen as `toFen` gives it, 0 for anything that is not a number. */
export function amountFen(value: unknown): number {
  return toFen(value) ?? 0;
}

/** Integer fen back to a yuan number (the nearest double to the two-decimal value). */
export function fenToYuan(fen: number): number {
  return fen / 100;
}

/** A yuan amount rounded half up to the fen; null when it is not a number. */
export function roundYuan(value: unknown): number | null {
  const fen = toFen(value);
  return fen === null ? null : fenToYuan(fen);
}

/** The exact sum of yuan amounts, in fen (non-numbers count as 0). */
export function sumFen(values: Iterable<unknown>): number {
  let total = 0;
  for (const v of values) total += toFen(v) ?? 0;
  return total;
}

/** The exact sum of yuan amounts, as yuan. */
export function sumYuan(values: Iterable<unknown>): number {
  return fenToYuan(sumFen(values));
}

/**
 * numerator ÷ denominator rounded half up (away from zero) to `decimals` places, for integers
 * such as fen totals or day counts; null when the denominator is 0.
 */
export function divideHalfUp(numerator: number, denominator: number, decimals = 0): number | null {
  if (!denominator) return null;
  const scale = 10 ** decimals;
  const n = Math.abs(numerator) * scale;
  const d = Math.abs(denominator);
  const q = Math.floor((2 * n + d) / (2 * d));
  const sign = numerator < 0 !== denominator < 0 ? -1 : 1;
  return (sign * q) / scale || 0;
}

/** part ÷ whole × 100 rounded half up to `decimals` places (a share or a change in percent). */
export function percentHalfUp(part: number, whole: number, decimals = 1): number | null {
  return divideHalfUp(part * 100, whole, decimals);
}

/** An amount counts as zero (settled) when it is at most 0.005 away from it. */
export function isZeroAmount(value: number): boolean {
  return Math.abs(value) <= 0.005;
}

const PLAIN = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const WHOLE = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 0 });

/** "1,234.50": two decimals with thousands separators, no "¥"; "—" for a non-number. */
export function formatPlain(value: number | null | undefined): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  const text = PLAIN.format(Math.abs(value));
  return value < 0 && text !== '0.00' ? `-${text}` : text;
}

/** "1,234" for a whole amount, "1,234.50" otherwise (day cells and compact figures). */
export function formatCompact(value: number): string {
  const fen = toFen(value) ?? 0;
  if (fen % 100 === 0) {
    const text = WHOLE.format(Math.abs(fen / 100));
    return fen < 0 ? `-${text}` : text;
  }
  return formatPlain(fenToYuan(fen));
}
