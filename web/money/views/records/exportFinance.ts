// "导出 Excel": the data service writes the range's ledger as an .xlsx file; the page saves the
// bytes under the file name the user sees.

import { authFetch } from '../../../api/client';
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

/** Hands bytes to the browser as a download (the desktop host asks where to save it). */
export function saveBytes(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  // Revoke later: some browsers start reading the object URL only after the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

/** Fetches the range's spreadsheet and saves it; the failure in Chinese. */
export async function exportFinance(from: string, to: string): Promise<{ ok: true; fileName: string } | { ok: false; error: string }> {
  const query = new URLSearchParams({ from, to }).toString();
  try {
    const response = await authFetch(`/export/finance.xlsx?${query}`);
    if (!response.ok) return { ok: false, error: `导出失败：${await failureOf(response)}` };
    const fileName = exportFileName(from, to);
    saveBytes(await response.blob(), fileName);
    return { ok: true, fileName };
  } catch (error) {
    return { ok: false, error: `导出失败：${errorText(error instanceof Error ? error.message : '', '连不上数据服务')}` };
  }
}
