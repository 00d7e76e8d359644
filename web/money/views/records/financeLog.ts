// The ledger's operation log ("操作日志"): who added, changed or deleted which finance record,
// as the data service recorded it.

import { apiGet } from '../../../api/client';
import { formatMoney } from '../../../shell/money';
import { errorText } from '../../../views/common/errorText';

export interface FinanceLogEntry {
  id: string;
  time: string;
  userId: string;
  userName: string;
  /** "新增", "修改" or "删除". */
  action: string;
  recordId: string;
  before: Record<string, unknown> | null;
  after: Record<string, unknown> | null;
}

export const FINANCE_LOG_LIMIT = 200;

const text = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');
const row = (value: unknown) => (value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null);

function readEntry(value: unknown): FinanceLogEntry | null {
  const entry = row(value);
  if (!entry) return null;
  return {
    id: text(entry.id),
    time: text(entry.time),
    userId: text(entry.userId ?? entry.user_id),
    userName: text(entry.userName ?? entry.user_name),
    action: text(entry.action),
    recordId: text(entry.recordId ?? entry.record_id),
    before: row(entry.before),
    after: row(entry.after),
  };
}

/** "{time} · {user} · {action} · {date} {item} ¥{amount}", the record as it is after the change (before it, for a deletion). */
export function logLine(entry: FinanceLogEntry): string {
  const record = (entry.action === '删除' ? entry.before : entry.after) ?? entry.after ?? entry.before ?? {};
  const date = text(record.date).slice(0, 10);
  const item = text(record.item);
  const amount = typeof record.amount === 'number' || typeof record.amount === 'string' ? formatMoney(record.amount) : '—';
  return `${entry.time} · ${entry.userName || entry.userId || '未知用户'} · ${entry.action} · ${date} ${item} ${amount}`;
}

/** The latest entries, newest first, or the failure in Chinese. */
export async function fetchFinanceLog(): Promise<{ ok: true; entries: FinanceLogEntry[] } | { ok: false; error: string }> {
  try {
    const answer = row(await apiGet(`/finance-log?limit=${FINANCE_LOG_LIMIT}`));
    if (!answer || answer.ok !== true) {
      return { ok: false, error: errorText(answer ? text(answer.error) : '', '读取操作日志失败') };
    }
    const entries = Array.isArray(answer.entries) ? answer.entries.map(readEntry).filter((e): e is FinanceLogEntry => e !== null) : [];
    return { ok: true, entries };
  } catch (error) {
    return { ok: false, error: errorText(error instanceof Error ? error.message : '', '读取操作日志失败') };
  }
}
