// The record form's rules without React: the item remembered per kind, the category change,
// the account choices and the checks before saving.

import { todayText } from '../../shell/dateRange';
import { toFen } from '../../shell/money';
import type { FinanceAccount } from '../accounts';
import { accountNameOf, DEFAULT_ACCOUNT } from '../accounts';
import { CATEGORY_META, categoryByName, DEFAULT_INCOME_ITEMS } from '../categories';
import { DEFAULT_ACCOUNT_ID, type FinanceKind, type FinanceRecord } from '../record';

export const RECORD_FORM_MSG = {
  noDate: '请选择日期',
  noItem: '请选择或填写子项',
  badAmount: '金额必须大于 0',
  saveFailed: '保存失败',
} as const;

/** The starting point of "记一笔": today, an income, no item, no amount, the company account. */
export function blankRecord(today: string = todayText()): FinanceRecord {
  return { id: '', date: today, kind: 'income', item: '', amount: 0, account: DEFAULT_ACCOUNT_ID, note: '' };
}

/**
 * The income categories offered: the enabled configuration names of type "income_item" in
 * configuration order, each once; the built-in list when there are none.
 */
export function incomeItemChoices(configNames: readonly string[]): string[] {
  const names: string[] = [];
  const seen = new Set<string>();
  for (const raw of configNames) {
    const name = raw.trim();
    if (!name || seen.has(name)) continue;
    seen.add(name);
    names.push(name);
  }
  return names.length > 0 ? names : [...DEFAULT_INCOME_ITEMS];
}

/** The major category a form starts with: the record's own, else the first. */
export function initialCategory(record: Pick<FinanceRecord, 'category'>): string {
  return categoryByName(record.category)?.name ?? CATEGORY_META[0]!.name;
}

/** The item an expense gets when none is remembered: the first minor item of its category. */
export function firstItemOf(category: string): string {
  return (categoryByName(category) ?? CATEGORY_META[0]!).children[0] ?? '';
}

/** Items remembered per kind; a kind that is absent has none remembered. */
export type ItemMemory = Partial<Record<FinanceKind, string>>;

/** The record's own item is remembered for its kind. */
export function initialMemory(record: Pick<FinanceRecord, 'kind' | 'item'>): ItemMemory {
  return { [record.kind]: record.item };
}

/**
 * Switching the kind: the current item is remembered under the old kind and the one remembered
 * for the new kind comes back; with none, an expense gets the first minor item of the chosen
 * category and an income the first income category (or nothing).
 */
export function switchKind(
  state: { kind: FinanceKind; item: string; memory: ItemMemory },
  next: FinanceKind,
  context: { category: string; incomeItems: readonly string[] },
): { kind: FinanceKind; item: string; memory: ItemMemory } {
  if (next === state.kind) return state;
  const memory: ItemMemory = { ...state.memory, [state.kind]: state.item };
  const remembered = memory[next];
  const item = remembered !== undefined ? remembered : next === 'expense' ? firstItemOf(context.category) : (context.incomeItems[0] ?? '');
  return { kind: next, item, memory };
}

/** Another major category: the item becomes its first minor item unless it is one of its items. */
export function itemAfterCategoryChange(item: string, category: string): string {
  const meta = categoryByName(category);
  if (!meta) return item;
  return meta.children.includes(item.trim()) ? item : (meta.children[0] ?? item);
}

export interface AccountChoice {
  value: string;
  label: string;
}

/**
 * The enabled accounts in store order ("公司账户" when there are none), then the record's own
 * account when it is not among them: marked "（已停用）" when disabled, by its name or id when
 * unknown to the list, so that an edit never moves a record to another account silently.
 */
export function accountChoices(accounts: readonly FinanceAccount[], current: string): AccountChoice[] {
  const choices: AccountChoice[] = accounts.filter((a) => a.enabled).map((a) => ({ value: a.id, label: a.name }));
  if (choices.length === 0) choices.push({ value: DEFAULT_ACCOUNT.id, label: DEFAULT_ACCOUNT.name });
  if (current && !choices.some((c) => c.value === current)) {
    const own = accounts.find((a) => a.id === current);
    choices.push({ value: current, label: own ? `${own.name}（已停用）` : accountNameOf(accounts, current) });
  }
  return choices;
}

/** The account the form starts with: the record's when offered, else the first choice. */
export function initialAccount(choices: readonly AccountChoice[], current: string): string {
  return choices.some((c) => c.value === current) ? current : (choices[0]?.value ?? DEFAULT_ACCOUNT_ID);
}

export interface RecordFormInput {
  date: string;
  kind: FinanceKind;
  category: string;
  item: string;
  /** The amount field's text. */
  amount: string;
  account: string;
  note: string;
}

export type RecordFormCheck =
  | { ok: true; values: Omit<FinanceRecord, 'id'> }
  | { ok: false; error: string };

/**
 * The checks before saving, and the values handed to the save function. `category` and `note`
 * are always present (undefined for none) so that an edit clears what the form cleared.
 */
export function checkRecordForm(input: RecordFormInput): RecordFormCheck {
  if (!input.date.trim()) return { ok: false, error: RECORD_FORM_MSG.noDate };
  const item = input.item.trim();
  if (!item) return { ok: false, error: RECORD_FORM_MSG.noItem };
  const text = input.amount.trim();
  const amount = text === '' ? Number.NaN : Number(text);
  const fen = Number.isFinite(amount) ? toFen(amount) : null;
  if (fen === null || fen <= 0) return { ok: false, error: RECORD_FORM_MSG.badAmount };
  const note = input.note.trim();
  return {
    ok: true,
    values: {
      date: input.date.trim(),
      kind: input.kind,
      category: input.kind === 'expense' ? input.category : undefined,
      item,
      amount,
      account: input.account || DEFAULT_ACCOUNT_ID,
      note: note || undefined,
    },
  };
}

/** What the amount field shows for a stored amount: nothing for 0. */
export function amountText(amount: number): string {
  return Number.isFinite(amount) && amount !== 0 ? String(amount) : '';
}
