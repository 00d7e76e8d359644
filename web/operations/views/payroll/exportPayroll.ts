// "导出 Excel" of the shown month: the data service writes the month's table and one pay slip
// sheet per employee as an .xlsx file; the page saves the bytes under the file name shown.

import { authFetch } from '../../../api/client';
import { saveDownload } from '../../../shell/download';
import { errorText } from '../../../views/common/errorText';

export function payrollFileName(month: string): string {
  return `工资表_${month}.xlsx`;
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

export type PayrollExportOutcome = { ok: true; fileName: string; path?: string } | { ok: false; error: string; cancelled?: boolean };

/** Fetches the month's spreadsheet ("YYYY-MM") and saves it; the failure in Chinese. */
export async function exportPayrollMonth(month: string): Promise<PayrollExportOutcome> {
  try {
    const response = await authFetch(`/export/payroll.xlsx?${new URLSearchParams({ month }).toString()}`);
    // A refusal may come as a JSON answer with status 200 ({ok: false, error}).
    if (!response.ok || (response.headers.get('Content-Type') ?? '').includes('json')) return { ok: false, error: `导出失败：${await failureOf(response)}` };
    const fileName = payrollFileName(month);
    const saved = await saveDownload(await response.blob(), fileName);
    if (!saved.ok) return saved.cancelled ? { ok: false, error: '', cancelled: true } : { ok: false, error: saved.error };
    return saved.path ? { ok: true, fileName, path: saved.path } : { ok: true, fileName };
  } catch (error) {
    return { ok: false, error: `导出失败：${errorText(error instanceof Error ? error.message : '', '连不上数据服务')}` };
  }
}
