import { CalendarDays, FileSpreadsheet, History, Plus } from 'lucide-react';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import type { TotalsText } from './calendar';

export interface RecordsHeaderProps {
  rangeLabel: string;
  rangeTotals: TotalsText;
  /** The month in view and its totals, when it is not the range's only month. */
  month: { label: string; totals: TotalsText } | null;
  showLog: boolean;
  showExport: boolean;
  exporting: boolean;
  /** The export button's title (tells of changes the data service does not hold yet). */
  exportTitle: string;
  showBook: boolean;
  onLog: () => void;
  onExport: () => void;
  onBook: () => void;
}

const netTone = (positive: boolean | null) => (positive === null ? '' : positive ? 'text-emerald-400' : 'text-red-400');

/** The tab's title with the range's and the shown month's figures, and its actions. */
export function RecordsHeader(props: RecordsHeaderProps) {
  const { rangeTotals: r, month } = props;
  return (
    <header className="flex flex-wrap items-center gap-3 border-b px-4 py-3">
      <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
        <CalendarDays className="size-4" aria-hidden />
      </span>
      <div className="min-w-0 flex-1">
        <h2 className="text-sm font-semibold">收支明细</h2>
        <p className="mt-0.5 text-xs text-muted-foreground tabular-nums" data-testid="records-range-line">
          {props.rangeLabel} · 收入 <span className={r.netPositive === null ? '' : 'text-emerald-400'}>{r.income}</span> · 支出{' '}
          <span className={r.netPositive === null ? '' : 'text-red-400'}>{r.expense}</span> · 净额{' '}
          <span className={cn('font-medium', netTone(r.netPositive))} data-testid="records-range-net">
            {r.net}
          </span>
        </p>
        {month ? (
          <p className="mt-0.5 text-xs text-muted-foreground tabular-nums" data-testid="records-month-line">
            当前查看 {month.label}：收入 {month.totals.income} · 支出 {month.totals.expense}
          </p>
        ) : null}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {props.showLog ? (
          <Button variant="outline" size="sm" onClick={props.onLog}>
            <History className="size-3.5" aria-hidden />
            操作日志
          </Button>
        ) : null}
        {props.showExport ? (
          <Button variant="outline" size="sm" onClick={props.onExport} disabled={props.exporting} title={props.exportTitle}>
            <FileSpreadsheet className="size-3.5" aria-hidden />
            {props.exporting ? '导出中…' : '导出 Excel'}
          </Button>
        ) : null}
        {props.showBook ? (
          <Button size="sm" onClick={props.onBook}>
            <Plus className="size-3.5" aria-hidden />
            记一笔
          </Button>
        ) : null}
      </div>
    </header>
  );
}
