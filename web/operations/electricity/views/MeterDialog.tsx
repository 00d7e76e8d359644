// The meter dialog ("新增电表" / "编辑电表"): name, location, number, ratio and price with their
// checks, and a note.

import { useState } from 'react';
import { Button } from '../../../shell/ui/button';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Field, TextInput } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { meterInput, type MeterInput } from './electricViewModel';
import type { Meter } from './useElectric';

export function MeterDialog({ meter, onSave, onClose }: { meter: Meter | null; onSave: (input: MeterInput) => void; onClose: () => void }) {
  const [form, setForm] = useState({
    name: meter?.name ?? '',
    location: meter?.location ?? '',
    serial: meter?.serial ?? '',
    ratio: String(meter?.ratio ?? 1),
    price: String(meter?.price ?? 0.72),
    note: meter?.note ?? '',
  });
  const [error, setError] = useState('');
  const set = (field: keyof typeof form) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [field]: e.target.value }));
  const save = () => {
    const checked = meterInput(form);
    if (checked.ok) onSave(checked.input);
    else setError(checked.error);
  };
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title={meter ? '编辑电表' : '新增电表'} data-testid="meter-dialog">
        <div className="mt-4 space-y-3">
          <Field label="电表名称">
            <TextInput value={form.name} onChange={set('name')} aria-label="电表名称" autoFocus />
          </Field>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="安装位置">
              <TextInput value={form.location} onChange={set('location')} aria-label="安装位置" />
            </Field>
            <Field label="表号（供电局编号）">
              <TextInput value={form.serial} onChange={set('serial')} aria-label="表号（供电局编号）" />
            </Field>
            <Field label="互感器倍率">
              <TextInput type="number" min={0} value={form.ratio} onChange={set('ratio')} aria-label="互感器倍率" />
            </Field>
            <Field label="单价（元/度）">
              <TextInput type="number" min={0} step={0.01} value={form.price} onChange={set('price')} aria-label="单价（元/度）" />
            </Field>
          </div>
          <p className="text-[11px] leading-relaxed text-muted-foreground">直读表倍率填 1；装互感器的表按互感器变比填， 如 200/5 填 40。</p>
          <Field label="备注（选填）">
            <TextInput value={form.note} onChange={set('note')} aria-label="备注（选填）" />
          </Field>
        </div>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            取消
          </Button>
          <Button onClick={save}>{meter ? '保存' : '创建'}</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
