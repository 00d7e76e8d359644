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
