// The editable cells of the payroll table. An amount is typed freely and read (full-width digits,
// minus signs, commas …) when the field is left or Enter is pressed; a note is committed on every
// keystroke. While a field has the focus, changes from outside do not overwrite what is typed.

import { useState } from 'react';
import { cn } from '../../../shell/ui/cn';
import { parseAmountText } from '../../payrollModel';
import { amountInputText } from './payrollView';

const cellInput =
  'h-7 w-full rounded-md border border-transparent bg-transparent px-1.5 text-sm outline-none transition-colors hover:border-input focus:border-ring focus:bg-background';

export function AmountInput({ value, label, onCommit }: { value: number; label: string; onCommit: (value: number) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    const parsed = parseAmountText(draft);
    setDraft(null);
    if (parsed !== value) onCommit(parsed);
  };
  return (
    <input
      type="text"
      inputMode="decimal"
      aria-label={label}
      placeholder="0"
      className={cn(cellInput, 'text-right tabular-nums')}
      value={draft ?? amountInputText(value)}
      onFocus={(e) => {
        setDraft(amountInputText(value));
        e.currentTarget.select();
      }}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          commit();
        }
      }}
    />
  );
}

export function NoteInput({ value, label, onChange }: { value: string; label: string; onChange: (note: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="text"
      aria-label={label}
      placeholder="备注"
      className={cn(cellInput, 'min-w-24')}
      value={draft ?? value}
      onFocus={() => setDraft(value)}
      onChange={(e) => {
        setDraft(e.target.value);
        onChange(e.target.value);
      }}
      onBlur={() => setDraft(null)}
    />
  );
}
