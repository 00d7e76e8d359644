import { Pencil, Trash2 } from 'lucide-react';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Badge } from '../../../views/common/Badge';
import { ErrorBox } from '../../../views/common/Notice';
import type { FinanceRecord } from '../../record';
import { dayTitle, recordLine, totalsText, type DayEntry } from './calendar';

export interface DayDialogProps {
  date: string;
  /** The day's records from the per-day index; undefined when the day has none. */
  entry: DayEntry | undefined;
  canEdit: boolean;
  /** A failure of the last edit or deletion, shown here too while the dialog covers the page. */
  error: string;
  onEdit: (record: FinanceRecord) => void;
  onDelete: (record: FinanceRecord) => void;
  onClose: () => void;
}

function RecordRow({ record, canEdit, onEdit, onDelete }: { record: FinanceRecord; canEdit: boolean; onEdit: () => void; onDelete: () => void }) {
  const line = recordLine(record);
  const actions = canEdit && record.id !== '';
  return (
    <li className="group flex items-center gap-3 rounded-lg px-2.5 py-2 hover:bg-secondary/50 focus-within:bg-secondary/50" data-testid="day-record" data-record-id={record.id}>
      <div className="min-w-0 flex-1">
        <p className="flex items-center gap-1.5 truncate text-sm font-medium">
          <span className="truncate">{line.main}</span>
          {line.tag ? <Badge tone="red">{line.tag}</Badge> : null}
        </p>
        <p className="mt-0.5 truncate text-xs text-muted-foreground">{line.second}</p>
      </div>
      <span className={cn('shrink-0 text-sm font-semibold tabular-nums', record.kind === 'expense' ? 'text-red-400' : 'text-emerald-400')}>{line.amount}</span>
      {actions ? (
        <span className="flex shrink-0 gap-0.5 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100">
          <button
            type="button"
            title="编辑这条记录"
            aria-label="编辑这条记录"
            onClick={onEdit}
            className="inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground"
          >
            <Pencil className="size-3.5" aria-hidden />
          </button>
          <button
            type="button"
            title="删除这条记录"
            aria-label="删除这条记录"
            onClick={onDelete}
            className="inline-flex size-7 items-center justify-center rounded-md text-red-400 hover:bg-red-500/10 hover:text-red-300"
          >
            <Trash2 className="size-3.5" aria-hidden />
          </button>
        </span>
      ) : null}
    </li>
  );
}

function Section({ title, records, ...rest }: { title: string; records: FinanceRecord[] } & Omit<DayDialogProps, 'date' | 'entry' | 'error' | 'onClose'>) {
  if (records.length === 0) return null;
  return (
    <section data-testid="day-section">
      <h3 className="px-2.5 pb-1 text-xs font-medium text-muted-foreground">{`${title} · ${records.length} 笔`}</h3>
      <ul className="space-y-0.5">
        {records.map((record, i) => (
          <RecordRow
            key={record.id || `no-id-${i}`}
            record={record}
            canEdit={rest.canEdit}
            onEdit={() => rest.onEdit(record)}
            onDelete={() => rest.onDelete(record)}
          />
        ))}
      </ul>
    </section>
  );
}

/** One day's records: income, then expenses, each in ledger order. */
export function DayDialog({ date, entry, canEdit, error, onEdit, onDelete, onClose }: DayDialogProps) {
  const totals = totalsText({ incomeFen: entry?.incomeFen ?? 0, expenseFen: entry?.expenseFen ?? 0 });
  const empty = !entry || entry.income.length + entry.expense.length === 0;
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-lg"
        data-testid="day-dialog"
        // Focus the dialog itself: focusing the first row's button would show that row's actions.
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          (event.currentTarget as HTMLElement | null)?.focus();
        }}
        title={dayTitle(date)}
        description={
          <span data-testid="day-totals">
            收入 <span className="text-emerald-400">{totals.income}</span> · 支出 <span className="text-red-400">{totals.expense}</span> · 净额{' '}
            <span className={totals.netPositive ? 'text-emerald-400' : 'text-red-400'}>{totals.net}</span>
          </span>
        }
      >
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        {empty ? (
          <p className="py-10 text-center text-sm text-muted-foreground">这天没有收支记录</p>
        ) : (
          <div className="-mx-2.5 mt-3 max-h-[60vh] space-y-3 overflow-y-auto">
            <Section title="收入" records={entry.income} canEdit={canEdit} onEdit={onEdit} onDelete={onDelete} />
            <Section title="支出" records={entry.expense} canEdit={canEdit} onEdit={onEdit} onDelete={onDelete} />
          </div>
        )}
        {canEdit ? <p className="mt-3 border-t pt-3 text-[11px] text-muted-foreground">鼠标移到记录上可「编辑」或「删除」</p> : null}
      </DialogContent>
    </Dialog>
  );
}
