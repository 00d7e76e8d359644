// "导出 Excel": the data service writes the range's ledger as an .xlsx file; the page saves the
// bytes under the file name the user sees.

import { authFetch } from '../../../api/client';
import { saveDownload } from '../../../shell/download';
import { errorText } from '../../../views/common/errorText';

export function exportFileName(from: string, to: string): string {
  return `收支明细_${from}_${to}.xlsx`;
}

/** The notice of queued local changes that the data service does not hold yet; '' when none. */
export function unsyncedNotice(pending: { mine: number; others: Record<string, number> }): string {
  const n = pending.mine + Object.values(pending.others).reduce((a, b) => a + b, 0);
  return n > 0 ? `有 ${n} 条记录尚未同步，导出的是数据服务上的账目` : '';
}

async function failureOf(response: Response): Promise<string> {
  try {
    const body = (await response.json()) as { error?: unknown };
    if (typeof body.error === 'string' && body.error) return body.error;
  } catch {
    // Not JSON: the status says enough.
  }
  return `HTTP ${response.status}`;
}

export type ExportOutcome =
  | { ok: true; fileName: string; path?: string }
  | { ok: false; error: string; cancelled?: boolean };

/**
 * Fetches the range's spreadsheet and saves it (in the desktop window through its save dialog,
 * answering where the file went); the failure in Chinese.
 */
export async function exportFinance(from: string, to: string): Promise<ExportOutcome> {
  const query = new URLSearchParams({ from, to }).toString();
  try {
    const response = await authFetch(`/export/finance.xlsx?${query}`);
    if (!response.ok) return { ok: false, error: `导出失败：${await failureOf(response)}` };
    const fileName = exportFileName(from, to);
    const saved = await saveDownload(await response.blob(), fileName);
    if (!saved.ok) return saved.cancelled ? { ok: false, error: '', cancelled: true } : { ok: false, error: saved.error };
    return saved.path ? { ok: true, fileName, path: saved.path } : { ok: true, fileName };
  } catch (error) {
    return { ok: false, error: `导出失败：${errorText(error instanceof Error ? error.message : '', '连不上数据服务')}` };
  }
}
