// The record form: books a new finance record ("记一笔") or edits one ("编辑财务记录").
// (Being built; the props are fixed.)

import type { FinanceRecord } from '../record';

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

export function RecordForm(_props: RecordFormProps) {
  return null;
}
