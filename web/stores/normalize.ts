// Helpers for normalising rows that arrive from the data service: both camelCase and
// snake_case field names are accepted, numbers and booleans are coerced, dates are cut to
// their first ten characters.

export type Row = Record<string, unknown>;

export function isRow(value: unknown): value is Row {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The first of the named fields that is present and not null. */
export function pick(row: Row, ...names: string[]): unknown {
  for (const name of names) {
    const value = row[name];
    if (value !== undefined && value !== null) return value;
  }
  return undefined;
}

export function toText(value: unknown, fallback = ''): string {
  if (value === undefined || value === null) return fallback;
  return String(value);
}

export function toTextOrNull(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  return String(value);
}

export function toNumber(value: unknown, fallback = 0): number {
  if (value === undefined || value === null || value === '') return fallback;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : fallback;
}

/** Absent or null gives the fallback; otherwise the value's truth, with "0"/"false" false. */
export function toBool(value: unknown, fallback: boolean): boolean {
  if (value === undefined || value === null) return fallback;
  if (typeof value === 'string') {
    const t = value.trim().toLowerCase();
    if (t === '0' || t === 'false' || t === '') return false;
    return true;
  }
  return Boolean(value);
}

export function toDate10(value: unknown): string {
  return toText(value).slice(0, 10);
}

/** A list from an array, or from the JSON text of one; anything else gives an empty list. */
export function toStringList(value: unknown): string[] {
  let list: unknown = value;
  if (typeof value === 'string' && value.trim() !== '') {
    try {
      list = JSON.parse(value) as unknown;
    } catch {
      return [];
    }
  }
  return Array.isArray(list) ? list.filter((v): v is string => typeof v === 'string') : [];
}

/** An object as it comes, or the JSON text of one parsed; anything else gives an empty object. */
export function toObject(value: unknown): Row {
  if (isRow(value)) return value;
  if (typeof value === 'string' && value.trim() !== '') {
    try {
      const parsed = JSON.parse(value) as unknown;
      if (isRow(parsed)) return parsed;
    } catch {
      // not JSON: empty object
    }
  }
  return {};
}

/** The rows of a list answer; `wrapped` names the field of an object answer holding the list. */
export function rowsOf(answer: unknown, wrapped?: string): unknown[] {
  if (Array.isArray(answer)) return answer;
  if (wrapped && isRow(answer) && Array.isArray(answer[wrapped])) return answer[wrapped];
  return [];
}

const zhCollator = new Intl.Collator('zh-CN');

/** Chinese collation order of two names (the order of the pinyin readings). */
export function compareZh(a: string, b: string): number {
  return zhCollator.compare(a, b);
}

/**
 * A new record id: the prefix, "_", the current time in milliseconds in base 36, and
 * optionally `random` random base-36 characters after `separator`.
 */
export function makeId(prefix: string, random = 0, separator = ''): string {
  let id = `${prefix}_${Date.now().toString(36)}`;
  if (random > 0) {
    let tail = '';
    while (tail.length < random) tail += Math.random().toString(36).slice(2);
    id += separator + tail.slice(0, random);
  }
  return id;
}
