// "新建进货单" / "编辑进货单 {code}": date, supplier, the goods lines with their live subtotals,
// the live total and the note. Under a line whose goods were bought before: the last unit price
// and supplier, amber when the new price is at least 10 % above the average of the last three.

import { Plus, Trash2 } from 'lucide-react';
import { useMemo, useState } from 'react';
import { todayText } from '../../../shell/dateRange';
import { fenToYuan, formatMoney, sumFen } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { DatePicker } from '../../../shell/ui/DatePicker';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Select } from '../../../shell/ui/select';
import { Field, TextInput, inputClass } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { DEFAULT_UNIT, lineFen, priceAlarm, type PriceHistoryEntry, type PurchaseOrder, type Supplier } from '../purchaseModel';

export interface DraftLine {
  key: number;
  name: string;
  qty: string;
  unit: string;
  price: string;
}

export interface OrderDraft {
  date: string;
  supplierId: string;
  lines: Array<{ name: string; qty: string; unit: string; price: string }>;
  note: string;
}

export interface OrderDialogProps {
  order: PurchaseOrder | null;
  suppliers: readonly Supplier[];
  names: Map<string, string>;
  prices: Map<string, PriceHistoryEntry[]>;
  onSave: (draft: OrderDraft) => { ok: boolean; error?: string };
  onClose: () => void;
}

let nextKey = 1;
const blankLine = (): DraftLine => ({ key: nextKey++, name: '', qty: '1', unit: DEFAULT_UNIT, price: '0' });

export function OrderDialog({ order, suppliers, names, prices, onSave, onClose }: OrderDialogProps) {
  const [date, setDate] = useState(order?.date ?? todayText());
  const [supplierId, setSupplierId] = useState(order?.supplierId ?? suppliers[0]?.id ?? '');
  const [lines, setLines] = useState<DraftLine[]>(() =>
    order ? order.items.map((l) => ({ key: nextKey++, name: l.name, qty: String(l.qty), unit: l.unit, price: String(l.price) })) : [blankLine()],
  );
  const [note, setNote] = useState(order?.note ?? '');
  const [error, setError] = useState('');

  const subtotals = useMemo(() => lines.map((l) => lineFen(l.qty, l.price)), [lines]);
  const total = fenToYuan(sumFen(subtotals.map((f) => (f === null ? 0 : fenToYuan(f)))));

  const change = (key: number, field: keyof Omit<DraftLine, 'key'>, value: string) =>
    setLines((current) => current.map((l) => (l.key === key ? { ...l, [field]: value } : l)));

  const save = () => {
    if (!supplierId) {
      setError('请选择供应商');
      return;
    }
    const result = onSave({ date, supplierId, lines: lines.map(({ name, qty, unit, price }) => ({ name, qty, unit, price })), note });
    if (!result.ok) setError(errorText(result.error, order ? '保存失败' : '创建失败'));
  };

  const supplierOptions = suppliers.map((s) => ({ value: s.id, label: s.name }));
  if (supplierId && !suppliers.some((s) => s.id === supplierId)) supplierOptions.push({ value: supplierId, label: names.get(supplierId) ?? supplierId });

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title={order ? `编辑进货单 ${order.code}` : '新建进货单'} className="max-w-3xl" data-testid="order-dialog">
        <div className="mt-4 grid gap-3 sm:grid-cols-2">
          <Field label="进货日期">
            <DatePicker value={date} onChange={setDate} aria-label="进货日期" />
          </Field>
          <Field label="供应商">
            <Select value={supplierId} onValueChange={setSupplierId} options={supplierOptions} placeholder="请选择供应商" aria-label="供应商" />
          </Field>
        </div>
        <div className="mt-4">
          <div className="mb-2 flex items-center justify-between">
            <span className="text-xs font-medium text-muted-foreground">商品明细</span>
            <Button size="sm" variant="outline" onClick={() => setLines((l) => [...l, blankLine()])}>
              <Plus className="size-3.5" />
              添加一行
            </Button>
          </div>
          <div className="max-h-[45vh] space-y-2 overflow-y-auto pr-1">
            {lines.map((l, i) => {
              const fen = subtotals[i];
              const history = prices.get(l.name.trim());
              const last = history?.[0];
              const price = Number(l.price);
              const alarm = history ? priceAlarm(history, price) : false;
              return (
                <div key={l.key} data-testid="order-line" className="rounded-lg border border-border/60 p-2">
                  <div className="grid grid-cols-[1fr_5rem_4rem_6rem_6rem_auto] items-center gap-2">
                    <input className={inputClass} placeholder="商品名称" aria-label="商品名称" value={l.name} onChange={(e) => change(l.key, 'name', e.target.value)} />
                    <input className={inputClass} placeholder="数量" aria-label="数量" inputMode="decimal" value={l.qty} onChange={(e) => change(l.key, 'qty', e.target.value)} />
                    <input className={inputClass} placeholder="单位" aria-label="单位" value={l.unit} onChange={(e) => change(l.key, 'unit', e.target.value)} />
                    <input className={inputClass} placeholder="单价" aria-label="单价" inputMode="decimal" value={l.price} onChange={(e) => change(l.key, 'price', e.target.value)} />
                    <span className="text-right text-sm tabular-nums" data-testid="line-subtotal">
                      {fen === null ? '—' : formatMoney(fenToYuan(fen))}
                    </span>
                    <button
                      type="button"
                      aria-label="删除此行"
                      title="删除此行"
                      disabled={lines.length <= 1}
                      onClick={() => setLines((current) => current.filter((x) => x.key !== l.key))}
                      className="inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent disabled:opacity-30"
                    >
                      <Trash2 className="size-4" />
                    </button>
                  </div>
                  {last ? (
                    <p data-testid="price-watch" className={cn('mt-1 px-1 text-[11px]', alarm ? 'text-amber-300' : 'text-muted-foreground')}>
                      上次进价 {formatMoney(last.price)} · {names.get(last.supplierId) ?? last.supplierId} · {last.date}
                      {alarm ? '（高于近三次均价 10% 以上）' : ''}
                    </p>
                  ) : null}
                </div>
              );
            })}
          </div>
          <div className="mt-3 flex items-center justify-end gap-2 text-sm">
            <span className="text-muted-foreground">合计</span>
            <span className="text-base font-semibold tabular-nums" data-testid="order-total">
              {formatMoney(total)}
            </span>
          </div>
        </div>
        <Field label="备注（选填）" className="mt-3">
          <TextInput value={note} onChange={(e) => setNote(e.target.value)} aria-label="备注（选填）" />
        </Field>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            取消
          </Button>
          <Button onClick={save}>{order ? '保存' : '保存为草稿'}</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
