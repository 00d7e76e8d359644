// What this PC still holds unsent: the entries of the overrides records, by store, the signed-in
// user's apart from those waiting for another author.

import { currentAuthor } from '../stores/authors';
import { isRow } from '../stores/normalize';
import { onStoredJsonChange, readStoredJson } from '../stores/overridesStorage';
import { OVERRIDES_KEYS } from './queues';

const STORE_NAMES: Record<string, string> = {
  'norvale.users.overrides': '用户',
  'norvale.staff.overrides': '员工档案',
  'norvale.schedule.overrides': '排班',
  'norvale.payroll.overrides': '工资条',
  'norvale.approvals.overrides': '审批',
  'norvale.purchase.overrides': '进货',
  'norvale.electric.overrides': '电费',
  'norvale.finance.overrides': '财务流水',
  'norvale.receivable.overrides': '应收款',
};

export interface PendingStore {
  store: string;
  /** Entries by kind of change ("新增", "修改", "删除", "其他"). */
  kinds: Record<string, number>;
  /** The signed-in user's entries. */
  mine: number;
  /** Entries waiting for another author, by user id. */
  others: Record<string, number>;
}

function kindOf(field: string): string {
  if (field.startsWith('added')) return '新增';
  if (field.startsWith('updated') || field === 'edited') return '修改';
  if (field.startsWith('deleted')) return '删除';
  return '其他';
}

/** Every store with queued entries, in push order. */
export function pendingByStore(me = currentAuthor()): PendingStore[] {
  const out: PendingStore[] = [];
  for (const key of OVERRIDES_KEYS) {
    const o = readStoredJson(key);
    if (!isRow(o)) continue;
    const authors = isRow(o.authors) ? o.authors : {};
    const entry: PendingStore = { store: STORE_NAMES[key] ?? key, kinds: {}, mine: 0, others: {} };
    for (const [field, value] of Object.entries(o)) {
      if (field === 'authors') continue;
      const ids = Array.isArray(value)
        ? value.map((v) => (isRow(v) ? String(v.id ?? '') : String(v)))
        : isRow(value)
          ? Object.keys(value)
          : [];
      for (const id of ids) {
        const kind = kindOf(field);
        entry.kinds[kind] = (entry.kinds[kind] ?? 0) + 1;
        const author = typeof authors[id] === 'string' ? (authors[id] as string) : me;
        if (author === me) entry.mine += 1;
        else entry.others[author] = (entry.others[author] ?? 0) + 1;
      }
    }
    if (entry.mine + Object.values(entry.others).reduce((a, b) => a + b, 0) > 0) out.push(entry);
  }
  return out;
}

/**
 * Calls `listener` once after a burst of writes to the overrides records, made in this page or
 * (the `storage` event) in another window of the same address.
 */
export function subscribePending(listener: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const soon = () => {
    timer ??= setTimeout(() => {
      timer = undefined;
      listener();
    }, 0);
  };
  const stop = onStoredJsonChange((key) => {
    if (OVERRIDES_KEYS.includes(key)) soon();
  });
  const fromElsewhere = (event: StorageEvent) => {
    if (event.key === null || OVERRIDES_KEYS.includes(event.key)) soon();
  };
  globalThis.addEventListener?.('storage', fromElsewhere);
  return () => {
    stop();
    globalThis.removeEventListener?.('storage', fromElsewhere);
    clearTimeout(timer);
  };
}
