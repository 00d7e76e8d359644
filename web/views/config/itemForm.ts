// The configuration item form: its starting values, its checks, and the fields it submits.

import type { ConfigItem } from '../../stores/config';
import type { Row } from '../../stores/normalize';

export interface ItemForm {
  name: string;
  parentId: string;
  code: string;
  startTime: string;
  endTime: string;
  hours: string;
  color: string;
  desc: string;
}

export const DEFAULT_SHIFT_COLOR = '#3b82f6';
const REST_SHIFT = '休息';

const text = (value: unknown) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

/** A time input cannot hold "24:00": the end of the day shows as "00:00". */
export function timeForInput(value: unknown): string {
  const t = text(value).trim();
  return t === '24:00' ? '00:00' : t;
}

export function initialForm(type: string, item: ConfigItem | null, categories: readonly ConfigItem[]): ItemForm {
  const extra = item?.extra ?? {};
  const hours = extra.hours;
  return {
    name: item?.name ?? '',
    parentId: item ? item.parentId ?? '' : type === 'expense_item' ? categories[0]?.id ?? '' : '',
    code: item?.code ?? '',
    startTime: timeForInput(extra.startTime),
    endTime: timeForInput(extra.endTime),
    hours: hours === undefined || hours === null || hours === '' ? '8' : text(hours),
    color: text(extra.color) || DEFAULT_SHIFT_COLOR,
    desc: text(extra.desc),
  };
}

/** The first problem of the form, or null when it may be submitted. */
export function formError(type: string, form: ItemForm): string | null {
  if (!form.name.trim()) return '请填写名称';
  if (type === 'shift') {
    const hours = form.hours.trim() === '' ? Number.NaN : Number(form.hours);
    if (!Number.isFinite(hours) || hours < 0) return '工时必须是 ≥0 的数字';
    if (form.name.trim() !== REST_SHIFT && (!form.startTime || !form.endTime)) return '请填写班次开始与结束时间';
  }
  return null;
}

export interface ItemSubmission {
  name: string;
  parentId?: string | null;
  code?: string | null;
  extra?: Row;
}

/**
 * The fields sent for a new item, or for an edit of `item`. An edit never sends `code`. An end
 * of "24:00" that the input showed as "00:00" and that was left alone stays "24:00".
 */
export function submission(type: string, form: ItemForm, item: ConfigItem | null): ItemSubmission {
  const out: ItemSubmission = { name: form.name.trim() };
  if (type === 'expense_item') out.parentId = form.parentId || null;
  if (type === 'shift') {
    if (!item) out.code = form.code.trim() || null;
    const storedEnd = text(item?.extra.endTime).trim();
    const endTime = storedEnd === '24:00' && form.endTime === '00:00' ? '24:00' : form.endTime;
    out.extra = {
      startTime: form.startTime || null,
      endTime: endTime || null,
      hours: Number(form.hours),
      color: form.color,
    };
  }
  if (type === 'expense_category') out.extra = { desc: form.desc };
  return out;
}

export interface ExpenseGroup {
  category: ConfigItem;
  items: ConfigItem[];
}

/** Expense items under each category (in the order given); items of no known category apart. */
export function groupExpenseItems(categories: readonly ConfigItem[], items: readonly ConfigItem[]) {
  const known = new Set(categories.map((c) => c.id));
  const groups: ExpenseGroup[] = categories.map((category) => ({
    category,
    items: items.filter((i) => i.parentId === category.id),
  }));
  const orphans = items.filter((i) => !i.parentId || !known.has(i.parentId));
  return { groups, orphans };
}

/** The time badge of a shift row. */
export function shiftTimeText(item: ConfigItem): string {
  const start = text(item.extra.startTime);
  const end = text(item.extra.endTime);
  return start && end ? `${start}-${end}` : '—';
}

/** The hours badge of a shift row, or null when no hours are set. */
export function shiftHoursText(item: ConfigItem): string | null {
  const hours = item.extra.hours;
  return hours === undefined || hours === null || hours === '' ? null : `${text(hours)}h`;
}
