// "导出 Excel" of the shown month: the data service writes the month's schedule and hours as an
// .xlsx file; the page saves the bytes under the file name the user sees.

import { authFetch } from '../../../api/client';
import { saveDownload } from '../../../shell/download';
import { errorText } from '../../../views/common/errorText';

export function scheduleFileName(month: string): string {
  return `排班表_${month}.xlsx`;
}

/** The notice of queued cells the data service does not hold yet; '' when none. */
export function unsyncedCellsNotice(cells: number): string {
  return cells > 0 ? `有 ${cells} 格排班尚未同步，导出的是数据服务上的排班` : '';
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

export type ExportOutcome = { ok: true; fileName: string; path?: string } | { ok: false; error: string; cancelled?: boolean };

/** Fetches the month's spreadsheet ("YYYY-MM") and saves it; the failure in Chinese. */
export async function exportScheduleMonth(month: string): Promise<ExportOutcome> {
  try {
    const response = await authFetch(`/export/schedule.xlsx?${new URLSearchParams({ month }).toString()}`);
    if (!response.ok) return { ok: false, error: `导出失败：${await failureOf(response)}` };
    const fileName = scheduleFileName(month);
    const saved = await saveDownload(await response.blob(), fileName);
    if (!saved.ok) return saved.cancelled ? { ok: false, error: '', cancelled: true } : { ok: false, error: saved.error };
    return saved.path ? { ok: true, fileName, path: saved.path } : { ok: true, fileName };
  } catch (error) {
    return { ok: false, error: `导出失败：${errorText(error instanceof Error ? error.message : '', '连不上数据服务')}` };
  }
}
