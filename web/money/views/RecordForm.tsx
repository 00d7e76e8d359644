// The record form: books a new finance record ("记一笔") or edits one ("编辑财务记录").

import { LoaderCircle } from 'lucide-react';
import { type FormEvent, useId, useMemo, useState } from 'react';
import { useConfigByType } from '../../stores/configBindings';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';
import { DatePicker } from '../../shell/ui/DatePicker';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Select } from '../../shell/ui/select';
import { Field, inputClass, TextInput } from '../../views/common/fields';
import { ErrorBox } from '../../views/common/Notice';
import { useAccounts } from '../accountsBindings';
import { CATEGORY_META, categoryByName } from '../categories';
import type { FinanceKind, FinanceRecord } from '../record';
import {
  accountChoices,
  amountText,
  blankRecord,
  checkRecordForm,
  incomeItemChoices,
  initialAccount,
  initialCategory,
  initialMemory,
  itemAfterCategoryChange,
  type ItemMemory,
  RECORD_FORM_MSG,
  switchKind,
} from './recordFormModel';

export type RecordFormValues = Omit<FinanceRecord, 'id'>;

export interface RecordFormProps {
  /** "create" books with the given save function (addRecord), "edit" changes `record`. */
  mode: 'create' | 'edit';
  /** The record to edit; for create an optional starting point (a blank record when absent). */
  record?: FinanceRecord | null;
  /** Saves; the form closes on `ok` and shows `error` (or "保存失败") otherwise. */
  onSave: (values: RecordFormValues) => Promise<{ ok: boolean; error?: string }>;
  onClose: () => void;
}

const KINDS: ReadonlyArray<{ kind: FinanceKind; label: string }> = [
  { kind: 'income', label: '收入' },
  { kind: 'expense', label: '支出' },
];

/** The form for one finance record, in a dialog. */
export function RecordForm({ mode, record, onSave, onClose }: RecordFormProps) {
  const start = useMemo(() => record ?? blankRecord(), [record]);
  const accounts = useAccounts();
  const incomeConfig = useConfigByType('income_item');
  const incomeItems = useMemo(() => incomeItemChoices(incomeConfig.map((i) => i.name)), [incomeConfig]);
  const accountOptions = useMemo(() => accountChoices(accounts, start.account), [accounts, start.account]);

  const [date, setDate] = useState(start.date);
  const [kind, setKind] = useState<FinanceKind>(start.kind);
  const [category, setCategory] = useState(() => initialCategory(start));
  const [item, setItem] = useState(start.item);
  const [memory, setMemory] = useState<ItemMemory>(() => initialMemory(start));
  const [amount, setAmount] = useState(() => amountText(start.amount));
  const [account, setAccount] = useState(() => initialAccount(accountOptions, start.account));
  const [note, setNote] = useState(start.note ?? '');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const listId = useId();

  const chooseKind = (next: FinanceKind) => {
    const after = switchKind({ kind, item, memory }, next, { category, incomeItems });
    setKind(after.kind);
    setItem(after.item);
    setMemory(after.memory);
  };

  const chooseCategory = (next: string) => {
    setCategory(next);
    setItem((current) => itemAfterCategoryChange(current, next));
  };

  const suggestions = kind === 'expense' ? (categoryByName(category)?.children ?? []) : incomeItems;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const checked = checkRecordForm({ date, kind, category, item, amount, account, note });
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    setError('');
    setBusy(true);
    let answer: { ok: boolean; error?: string };
    try {
      answer = await onSave(checked.values);
    } catch (err) {
      answer = { ok: false, error: err instanceof Error ? err.message : '' };
    }
    setBusy(false);
    if (answer.ok) onClose();
    else setError(answer.error || RECORD_FORM_MSG.saveFailed);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-lg"
        data-testid="record-form"
        title={mode === 'edit' ? '编辑财务记录' : '记一笔'}
        description="保存后会同步到数据库，刷新不丢失"
      >
        <form onSubmit={submit} noValidate className="mt-4 space-y-3">
          <div className="grid grid-cols-2 gap-1 rounded-lg bg-muted p-1" role="group" aria-label="收支类型">
            {KINDS.map(({ kind: k, label }) => (
              <button
                key={k}
                type="button"
                aria-pressed={kind === k}
                onClick={() => chooseKind(k)}
                className={cn(
                  'rounded-md py-1.5 text-sm font-medium text-muted-foreground transition-colors hover:text-foreground',
                  kind === k && (k === 'income' ? 'bg-emerald-500/15 text-emerald-300' : 'bg-red-500/15 text-red-300'),
                )}
              >
                {label}
              </button>
            ))}
          </div>
          <div className="grid gap-3 sm:grid-cols-2">
            <div className="block space-y-1.5">
              <span className="block text-xs font-medium text-muted-foreground">日期</span>
              <DatePicker value={date} onChange={setDate} aria-label="日期" />
            </div>
            {kind === 'expense' ? (
              <div className="block space-y-1.5">
                <span className="block text-xs font-medium text-muted-foreground">大类</span>
                <Select
                  aria-label="大类"
                  value={category}
                  onValueChange={chooseCategory}
                  options={CATEGORY_META.map((c) => ({ value: c.name, label: c.name }))}
                />
              </div>
            ) : null}
            <Field label="子项">
              <TextInput value={item} onChange={(e) => setItem(e.target.value)} list={listId} placeholder="选择或直接输入" autoComplete="off" />
              <datalist id={listId} data-testid="item-suggestions">
                {suggestions.map((name) => (
                  <option key={name} value={name} />
                ))}
              </datalist>
            </Field>
            <Field label="金额（元）">
              <TextInput type="number" inputMode="decimal" step="0.01" min="0.01" value={amount} onChange={(e) => setAmount(e.target.value)} placeholder="0.00" />
            </Field>
            <div className="block space-y-1.5">
              <span className="block text-xs font-medium text-muted-foreground">账户</span>
              <Select aria-label="账户" value={account} onValueChange={setAccount} options={accountOptions} />
            </div>
          </div>
          <Field label="备注">
            <textarea rows={2} value={note} onChange={(e) => setNote(e.target.value)} placeholder="可选" className={cn(inputClass, 'h-auto resize-none py-2')} />
          </Field>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : null}
              {busy ? '保存中…' : '保存'}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
