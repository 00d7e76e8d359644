import { type FormEvent, useState } from 'react';
import { addConfig, type ConfigItem, type ConfigTypeMeta, updateConfig } from '../../stores/config';
import { Button } from '../../shell/ui/button';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Select } from '../../shell/ui/select';
import { Field, TextInput } from '../common/fields';
import { ErrorBox } from '../common/Notice';
import { formError, initialForm, type ItemForm, submission } from './itemForm';
import { errorText } from '../common/errorText';

export interface ConfigItemDialogProps {
  meta: ConfigTypeMeta | undefined;
  type: string;
  /** The item being edited; null to create one. */
  item: ConfigItem | null;
  /** Enabled expense categories, for expense items. */
  categories: readonly ConfigItem[];
  onClose: () => void;
  onSaved: (name: string) => void;
}

/** Creates or edits one configuration item; shifts and expense categories have fields of their own. */
export function ConfigItemDialog({ meta, type, item, categories, onClose, onSaved }: ConfigItemDialogProps) {
  const [form, setForm] = useState<ItemForm>(() => initialForm(type, item, categories));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const set = (patch: Partial<ItemForm>) => setForm((f) => ({ ...f, ...patch }));
  const isShift = type === 'shift';

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const problem = formError(type, form);
    if (problem) return setError(problem);
    setBusy(true);
    setError('');
    const fields = submission(type, form, item);
    const result = item ? await updateConfig(item.id, fields) : await addConfig({ type, ...fields });
    setBusy(false);
    if (!result.ok) return setError(errorText(result.error, '保存失败'));
    onSaved(fields.name);
    onClose();
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-lg"
        data-testid="config-item-dialog"
        title={`${item ? '编辑' : '新增'}${meta?.label ?? '配置项'}`}
        description="保存后写入数据库，刷新不丢失"
      >
        <form onSubmit={submit} className="mt-4 space-y-3" noValidate>
          <Field label="名称">
            <TextInput value={form.name} onChange={(e) => set({ name: e.target.value })} placeholder={isShift ? '如：夜班' : '如：网费收入'} autoFocus />
          </Field>
          {type === 'expense_item' ? (
            <Field label="所属大类">
              <Select aria-label="所属大类" value={form.parentId} onValueChange={(parentId) => set({ parentId })} options={categories.map((c) => ({ value: c.id, label: c.name }))} />
            </Field>
          ) : null}
          {isShift ? (
            <>
              <Field
                label="班次标识（不可改）"
                hint={item ? '排班表按这个标识关联，建好后不能改（改了历史排班会对不上）' : '只能用字母/数字/下划线/短横线。排班表按它关联历史数据'}
              >
                <TextInput value={form.code} onChange={(e) => set({ code: e.target.value })} placeholder="如：morning" disabled={item !== null} className="font-mono" />
              </Field>
              <div className="grid grid-cols-2 gap-3">
                <Field label="开始时间">
                  <TextInput type="time" value={form.startTime} onChange={(e) => set({ startTime: e.target.value })} />
                </Field>
                <Field label="结束时间">
                  <TextInput type="time" value={form.endTime} onChange={(e) => set({ endTime: e.target.value })} />
                </Field>
                <Field label="工时（小时）">
                  <TextInput type="number" step={0.5} min={0} value={form.hours} onChange={(e) => set({ hours: e.target.value })} />
                </Field>
                <Field label="颜色">
                  <TextInput type="color" value={form.color} onChange={(e) => set({ color: e.target.value })} className="p-1" />
                </Field>
              </div>
              <p className="text-[11px] leading-relaxed text-muted-foreground">休息班可以留空时间、工时填 0。工时用于「本月工时统计」自动汇总。</p>
            </>
          ) : null}
          {type === 'expense_category' ? (
            <Field label="说明（可选）">
              <TextInput value={form.desc} onChange={(e) => set({ desc: e.target.value })} placeholder="如：水电、网络等日常固定开销" />
            </Field>
          ) : null}
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? '保存中…' : '保存'}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
