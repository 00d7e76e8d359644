// The detail table of one minor item: the range's records with that item (either kind), newest
// first, with their total; editors edit and delete records from it.

import { type LucideIcon, Pencil, Trash2 } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { formatPlain } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { errorText } from '../../../views/common/errorText';
import { ErrorBox } from '../../../views/common/Notice';
import { accountNameOf, type FinanceAccount } from '../../accounts';
import { listAllRecords, removeRecord, sum, updateRecord } from '../../ledger';
import type { FinanceRecord } from '../../record';
import { RecordForm } from '../RecordForm';
import { type DetailColumn, detailColumnsOf, isRightAligned, newestFirst, unitPriceOf, usageOf } from './itemDetail';

/** Rows rendered at first and added by each "显示更多". */
const PAGE = 100;

export interface ItemDetailDialogProps {
  item: string;
  /** The range's records with this item, in ledger order. */
  records: readonly FinanceRecord[];
  rangeLabel: string;
  accounts: readonly FinanceAccount[];
  canEdit: boolean;
  onClose: () => void;
}

function cellText(column: DetailColumn, r: FinanceRecord, accounts: readonly FinanceAccount[]): string {
  switch (column.field) {
    case 'date':
      return r.date;
    case 'item':
      return r.item;
    case 'amount':
      return formatPlain(r.amount);
    case 'account':
      return accountNameOf(accounts, r.account);
    case 'note':
      return r.note ?? '';
    case 'usage':
      return usageOf(r.note);
    case 'price':
      return unitPriceOf(r.note);
  }
}

export function ItemDetailDialog({ item, records, rangeLabel, accounts, canEdit, onClose }: ItemDetailDialogProps) {
  const confirm = useConfirm();
  const columns = detailColumnsOf(item) ?? [];
  const rows = useMemo(() => newestFirst(records), [records]);
  const total = useMemo(() => sum(records), [records]);
  const [shown, setShown] = useState(PAGE);
  const [editing, setEditing] = useState<FinanceRecord | null>(null);
  const [error, setError] = useState('');
  const amountAt = columns.findIndex((c) => c.field === 'amount');

  const edit = (row: FinanceRecord) => {
    const current = listAllRecords().find((r) => r.id === row.id);
    if (!current) return setError('记录不存在或已被删除');
    setError('');
    setEditing(current);
  };

  const remove = async (row: FinanceRecord) => {
    const yes = await confirm({
      title: '删除财务记录',
      message: '确定删除这条记录吗？\n\n该操作不可撤销，删除后会同步到数据库。',
      confirmText: '删除',
      danger: true,
    });
    if (!yes) return;
    const result = await removeRecord(row.id);
    setError(result.ok ? '' : errorText(result.error, '删除失败'));
  };

  const cellClass = (column: DetailColumn) => cn('px-3 py-2 whitespace-nowrap', isRightAligned(column.field) && 'text-right tabular-nums');

  return (
    <>
      <Dialog open onOpenChange={(open) => !open && onClose()}>
        <DialogContent
          className="max-w-4xl"
          data-testid="item-detail-dialog"
          onOpenAutoFocus={(event) => {
            // Focus the dialog itself: a focused row button would open its tooltip at once.
            event.preventDefault();
            (event.currentTarget as HTMLElement | null)?.focus();
          }}
          title={`${item} 明细表`}
          description={rows.length > 0 ? `${rangeLabel} · 共 ${rows.length} 条记录` : `${rangeLabel} · 暂无数据`}
        >
          {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
          {rows.length === 0 ? (
            <p className="py-12 text-center text-sm text-muted-foreground">该区间暂无 {item} 记录</p>
          ) : (
            <div className="mt-4 max-h-[60vh] overflow-auto rounded-lg border">
              <table className="w-full text-sm" data-testid="item-detail-table">
                <thead className="sticky top-0 bg-card text-xs text-muted-foreground">
                  <tr className="border-b">
                    {columns.map((c) => (
                      <th key={c.label} scope="col" className={cn(cellClass(c), 'font-medium', !isRightAligned(c.field) && 'text-left')}>
                        {c.label}
                      </th>
                    ))}
                    {canEdit ? (
                      <th scope="col" className="px-3 py-2 text-right font-medium">
                        操作
                      </th>
                    ) : null}
                  </tr>
                </thead>
                <tbody className="divide-y">
                  {rows.slice(0, shown).map((r, index) => (
                    <tr key={r.id || `idless-${index}`} data-record-id={r.id} className="hover:bg-accent/30">
                      {columns.map((c) => (
                        <td
                          key={c.label}
                          className={cn(cellClass(c), c.field === 'note' && 'max-w-72 truncate text-muted-foreground', c.field === 'amount' && r.kind === 'income' && 'text-emerald-400')}
                          title={c.field === 'note' ? r.note : undefined}
                        >
                          {cellText(c, r, accounts)}
                        </td>
                      ))}
                      {canEdit ? (
                        <td className="px-3 py-1 text-right">
                          {r.id ? (
                            <span className="inline-flex gap-1">
                              <RowAction icon={Pencil} label="编辑这条记录" onClick={() => edit(r)} />
                              <RowAction icon={Trash2} label="删除这条记录" danger onClick={() => void remove(r)} />
                            </span>
                          ) : (
                            <span className="text-muted-foreground">—</span>
                          )}
                        </td>
                      ) : null}
                    </tr>
                  ))}
                </tbody>
                <tfoot className="sticky bottom-0 border-t bg-card font-semibold">
                  <tr data-testid="item-detail-total">
                    {columns.map((c, index) => (
                      <td key={c.label} className={cellClass(c)}>
                        {index === 0 ? '合计' : index === amountAt ? formatPlain(total) : ''}
                      </td>
                    ))}
                    {canEdit ? <td /> : null}
                  </tr>
                </tfoot>
              </table>
              {rows.length > shown ? (
                <div className="border-t p-2 text-center">
                  <Button variant="ghost" size="sm" onClick={() => setShown((n) => n + PAGE)}>
                    显示更多（还有 {rows.length - shown} 条）
                  </Button>
                </div>
              ) : null}
            </div>
          )}
        </DialogContent>
      </Dialog>
      {editing ? (
        <RecordForm
          mode="edit"
          record={editing}
          onSave={(values) => updateRecord(editing.id, values)}
          onClose={() => setEditing(null)}
        />
      ) : null}
    </>
  );
}

/**
 * A row's icon button, named by its title. Plain buttons rather than tooltips: a table shows a
 * hundred rows at once, and a tooltip per button makes opening it slow.
 */
function RowAction({ icon: Icon, label, onClick, danger }: { icon: LucideIcon; label: string; onClick: () => void; danger?: boolean }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className={cn(
        'inline-flex size-7 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-accent hover:text-foreground',
        danger && 'text-red-400 hover:bg-red-500/10 hover:text-red-300',
      )}
    >
      <Icon className="size-4" aria-hidden />
    </button>
  );
}
