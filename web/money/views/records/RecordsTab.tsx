// The records tab of the finance view ("收支明细"): the ledger as a month calendar with each day's
// income and expense and the holiday marks; a day's records open in a dialog where they are
// edited and deleted; "记一笔" books a new one.

import { CircleAlert } from 'lucide-react';
import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { todayText } from '../../../shell/dateRange';
import { ErrorBox, SuccessBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { useHolidays } from '../../holidaysBindings';
import { addRecord, pendingFinanceChanges, removeRecord, updateRecord } from '../../ledger';
import { useFinanceSnapshot } from '../../ledgerBindings';
import type { FinanceRecord } from '../../record';
import { RecordForm, type RecordFormValues } from '../RecordForm';
import type { FinanceTabProps } from '../tabProps';
import {
  dayIndexOf,
  deleteMessage,
  monthBounds,
  monthCells,
  monthLabel,
  monthOfDate,
  NO_ID_TEXT,
  shiftMonth,
  showsMonthLine,
  totalsBetween,
  totalsText,
  type Month,
} from './calendar';
import { DayDialog } from './DayDialog';
import { exportFinance, unsyncedNotice } from './exportFinance';
import { FinanceLogDialog } from './FinanceLogDialog';
import { MonthCalendar } from './MonthCalendar';
import { RecordsHeader } from './RecordsHeader';

type Notice = { tone: 'error' | 'info' | 'success'; text: string };
type FormState = { mode: 'create' } | { mode: 'edit'; record: FinanceRecord } | null;

function InfoBox({ children }: { children: ReactNode }) {
  return (
    <div role="status" data-testid="info-box" className="flex items-start gap-2 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-200">
      <CircleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />
      <span className="min-w-0">{children}</span>
    </div>
  );
}

export function RecordsTab({ range, can, online }: FinanceTabProps) {
  const snapshot = useFinanceSnapshot();
  const holidays = useHolidays();
  const confirm = useConfirm();
  const canEdit = can(PERM.FINANCE_EDIT);

  // The month in view starts at the range's first month and returns there when the range changes.
  const rangeKey = `${range.from}|${range.to}`;
  const [view, setView] = useState<{ key: string; month: Month }>(() => ({ key: rangeKey, month: monthOfDate(range.from) }));
  let shown = view.month;
  if (view.key !== rangeKey) {
    shown = monthOfDate(range.from);
    setView({ key: rangeKey, month: shown });
  }

  const [openDay, setOpenDay] = useState<string | null>(null);
  const [form, setForm] = useState<FormState>(null);
  const [logOpen, setLogOpen] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [exporting, setExporting] = useState(false);

  const index = dayIndexOf(snapshot.records);
  const today = todayText();
  const rangeTotals = useMemo(() => totalsBetween(index, range.from, range.to), [index, range.from, range.to]);
  const monthTotals = useMemo(() => {
    const { from, to } = monthBounds(shown);
    return totalsBetween(index, from, to);
  }, [index, shown]);
  const cells = useMemo(() => monthCells(shown, index, holidays, today), [shown, index, holidays, today]);
  const unsynced = unsyncedNotice(pendingFinanceChanges());

  const move = useCallback((by: number) => setView((v) => ({ ...v, month: shiftMonth(v.month, by) })), []);
  const openDate = useCallback((date: string) => setOpenDay(date), []);

  const edit = (record: FinanceRecord) => {
    setNotice(null);
    if (!record.id) return setNotice({ tone: 'error', text: NO_ID_TEXT.edit });
    setForm({ mode: 'edit', record });
  };

  const remove = async (record: FinanceRecord) => {
    setNotice(null);
    if (!record.id) return setNotice({ tone: 'error', text: NO_ID_TEXT.remove });
    const yes = await confirm({ title: '删除财务记录', message: deleteMessage(record), confirmText: '删除', danger: true });
    if (!yes) return;
    const result = await removeRecord(record.id);
    if (!result.ok) setNotice({ tone: 'error', text: errorText(result.error, '删除失败') });
  };

  const save = (values: RecordFormValues) => {
    if (form?.mode === 'edit') {
      // Cleared fields are sent as empty, so that the merge drops them rather than keeping the old value.
      return updateRecord(form.record.id, { ...values, category: values.category ?? '', note: values.note ?? '' });
    }
    return addRecord(values);
  };

  const runExport = async () => {
    setNotice(unsynced ? { tone: 'info', text: unsynced } : null);
    setExporting(true);
    const result = await exportFinance(range.from, range.to);
    setExporting(false);
    if (!result.ok) {
      // Cancelling the save dialog is no failure.
      if (!result.cancelled) setNotice({ tone: 'error', text: result.error });
    } else if (!unsynced) {
      setNotice({ tone: 'success', text: result.path ? `已导出到 ${result.path}` : `已导出「${result.fileName}」` });
    }
  };

  const error = notice?.tone === 'error' ? notice.text : '';

  return (
    <div className="space-y-4" data-testid="finance-tab-records">
      <section className="rounded-xl border bg-card text-card-foreground shadow-sm">
        <RecordsHeader
          rangeLabel={range.label}
          rangeTotals={totalsText(rangeTotals, online)}
          month={showsMonthLine(range, shown) ? { label: monthLabel(shown), totals: totalsText(monthTotals, online) } : null}
          showLog={can(PERM.FINANCE_AUDIT)}
          showExport={can(PERM.FINANCE_VIEW)}
          exporting={exporting}
          exportTitle={unsynced || `导出 ${range.from} 至 ${range.to} 的收支明细`}
          showBook={canEdit}
          onLog={() => {
            setNotice(null);
            setLogOpen(true);
          }}
          onExport={() => void runExport()}
          onBook={() => {
            setNotice(null);
            setForm({ mode: 'create' });
          }}
        />
        {notice ? (
          <div className="px-4 pt-3" data-testid="records-notice">
            {notice.tone === 'error' ? <ErrorBox>{notice.text}</ErrorBox> : null}
            {notice.tone === 'info' ? <InfoBox>{notice.text}</InfoBox> : null}
            {notice.tone === 'success' ? <SuccessBox>{notice.text}</SuccessBox> : null}
          </div>
        ) : null}
        <MonthCalendar shown={shown} cells={cells} onMove={move} onOpenDay={openDate} />
      </section>

      {openDay ? (
        <DayDialog
          date={openDay}
          entry={index.get(openDay)}
          canEdit={canEdit}
          error={error}
          onEdit={edit}
          onDelete={(record) => void remove(record)}
          onClose={() => setOpenDay(null)}
        />
      ) : null}
      {form ? (
        <RecordForm mode={form.mode} record={form.mode === 'edit' ? form.record : null} onSave={save} onClose={() => setForm(null)} />
      ) : null}
      {logOpen ? <FinanceLogDialog onClose={() => setLogOpen(false)} /> : null}
    </div>
  );
}
