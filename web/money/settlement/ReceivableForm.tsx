// The receivable form: "新增往来账单" or "编辑往来账单".

import { LoaderCircle } from 'lucide-react';
import { type FormEvent, useMemo, useState } from 'react';
import { todayText } from '../../shell/dateRange';
import { Button } from '../../shell/ui/button';
import { DatePicker } from '../../shell/ui/DatePicker';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Select } from '../../shell/ui/select';
import { useConfigByType } from '../../stores/configBindings';
import { Field, TextInput } from '../../views/common/fields';
import { ErrorBox } from '../../views/common/Notice';
import {
  checkReceivableForm,
  DEFAULT_INCOME_ITEM,
  DEFAULT_TERMS,
  FALLBACK_INCOME_ITEMS,
  RECEIVABLE_SOURCES,
  RECEIVABLE_TERMS,
  SETTLEMENT_MSG,
  SOURCE_PLATFORM,
  type Receivable,
  type ReceivableFields,
} from './settlementModel';

/** The income categories offered: the enabled configuration names, each once, else the fallback. */
export function incomeChoices(configNames: readonly string[]): string[] {
  const names = [...new Set(configNames.map((n) => n.trim()).filter(Boolean))];
  return names.length > 0 ? names : [...FALLBACK_INCOME_ITEMS];
}

/** The choices of a select, with the current value kept when it is not among them. */
const withCurrent = (values: readonly string[], current: string) => (current && !values.includes(current) ? [...values, current] : [...values]);

export interface ReceivableFormProps {
  /** The receivable to edit; a new one when absent. */
  receivable?: Receivable | null;
  onSave: (fields: ReceivableFields) => Promise<{ ok: boolean; error?: string }> | { ok: boolean; error?: string };
  onClose: () => void;
}

export function ReceivableForm({ receivable, onSave, onClose }: ReceivableFormProps) {
  const editing = Boolean(receivable);
  const config = useConfigByType('income_item');
  const incomeItems = useMemo(() => incomeChoices(config.map((c) => c.name)), [config]);
  const [partner, setPartner] = useState(receivable?.partner ?? '');
  const [bill, setBill] = useState(receivable?.bill ?? '');
  const [amount, setAmount] = useState(receivable ? String(receivable.amount) : '');
  const [date, setDate] = useState(receivable?.date || todayText());
  const [terms, setTerms] = useState(receivable?.terms || DEFAULT_TERMS);
  const [source, setSource] = useState(receivable?.source || SOURCE_PLATFORM);
  const [incomeItem, setIncomeItem] = useState(receivable?.incomeItem || DEFAULT_INCOME_ITEM);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const checked = checkReceivableForm({ partner, bill, amount, date, terms, source, incomeItem });
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    setError('');
    setBusy(true);
    let answer: { ok: boolean; error?: string };
    try {
      answer = await onSave(checked.fields);
    } catch (err) {
      answer = { ok: false, error: err instanceof Error ? err.message : '' };
    }
    setBusy(false);
    if (answer.ok) onClose();
    else setError(answer.error || SETTLEMENT_MSG.saveFailed);
  };

  const option = (v: string) => ({ value: v, label: v });
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-lg" data-testid="receivable-form" title={editing ? '编辑往来账单' : '新增往来账单'}>
        <form onSubmit={submit} noValidate className="mt-4 space-y-3">
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="往来单位">
              <TextInput value={partner} onChange={(e) => setPartner(e.target.value)} placeholder="如 美团" autoComplete="off" />
            </Field>
            <Field label="单据号">
              <TextInput value={bill} onChange={(e) => setBill(e.target.value)} placeholder="如 AR-2026-001" autoComplete="off" />
            </Field>
            <Field label="金额（元）">
              <TextInput inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} placeholder="0.00" autoComplete="off" />
            </Field>
            <div className="block space-y-1.5">
              <span className="block text-xs font-medium text-muted-foreground">发生日期</span>
              <DatePicker value={date} onChange={setDate} aria-label="发生日期" />
            </div>
            <div className="block space-y-1.5">
              <span className="block text-xs font-medium text-muted-foreground">账期</span>
              <Select aria-label="账期" value={terms} onValueChange={setTerms} options={withCurrent(RECEIVABLE_TERMS, terms).map(option)} />
            </div>
            <div className="block space-y-1.5">
              <span className="block text-xs font-medium text-muted-foreground">来源</span>
              <Select aria-label="来源" value={source} onValueChange={setSource} options={withCurrent(RECEIVABLE_SOURCES, source).map(option)} />
            </div>
            <div className="block space-y-1.5 sm:col-span-2">
              <span className="block text-xs font-medium text-muted-foreground">收款时的收入类目</span>
              <Select aria-label="收款时的收入类目" value={incomeItem} onValueChange={setIncomeItem} options={withCurrent(incomeItems, incomeItem).map(option)} />
            </div>
          </div>
          <p className="rounded-lg bg-muted/40 px-3 py-2 text-xs text-muted-foreground">
            「收款」时会按上面的「收入类目」在财务账目生成一笔收入； 「撤销收款」会联动删除那条财务记录。
          </p>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : null}
              {editing ? '保存' : '创建'}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
