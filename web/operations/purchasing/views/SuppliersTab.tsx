// "供应商": one card per supplier with its orders that are not cancelled, and the supplier dialog.
// A supplier with such orders cannot be deleted from here.

import { Pencil, Plus, Trash2, Truck } from 'lucide-react';
import { useEffect, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Select } from '../../../shell/ui/select';
import { Badge } from '../../../views/common/Badge';
import { Card, CardHeader } from '../../../views/common/Card';
import { Field, TextInput } from '../../../views/common/fields';
import { IconAction } from '../../../views/common/IconAction';
import { ErrorBox, SuccessBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { SETTLEMENT_TERMS, type Supplier } from '../purchaseModel';
import { addSupplier, deleteSupplier, updateSupplier, type SupplierInput } from '../purchasing';
import { usePurchaseDerived } from '../purchasingBindings';

type Notice = { ok: boolean; text: string } | null;

function SupplierDialog({ supplier, onSave, onClose }: { supplier: Supplier | null; onSave: (input: SupplierInput) => void; onClose: () => void }) {
  const [form, setForm] = useState<SupplierInput>({
    name: supplier?.name ?? '',
    contact: supplier?.contact ?? '',
    phone: supplier?.phone ?? '',
    settlement: supplier?.settlement || '现结',
    note: supplier?.note ?? '',
  });
  const [error, setError] = useState('');
  const set = (field: keyof SupplierInput) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [field]: e.target.value }));
  const save = () => {
    if (!form.name.trim()) {
      setError('请填写供应商名称');
      return;
    }
    onSave({ ...form, name: form.name.trim() });
  };
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title={supplier ? '编辑供应商' : '新增供应商'} data-testid="supplier-dialog">
        <div className="mt-4 space-y-3">
          <Field label="供应商名称">
            <TextInput value={form.name} onChange={set('name')} aria-label="供应商名称" autoFocus />
          </Field>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="联系人">
              <TextInput value={form.contact} onChange={set('contact')} aria-label="联系人" />
            </Field>
            <Field label="电话">
              <TextInput value={form.phone} onChange={set('phone')} aria-label="电话" />
            </Field>
          </div>
          <Field label="结算方式">
            <Select
              value={form.settlement ?? '现结'}
              onValueChange={(v) => setForm((f) => ({ ...f, settlement: v }))}
              options={SETTLEMENT_TERMS.map((t) => ({ value: t, label: t }))}
              aria-label="结算方式"
            />
          </Field>
          <Field label="备注（选填）">
            <TextInput value={form.note} onChange={set('note')} aria-label="备注（选填）" />
          </Field>
        </div>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            取消
          </Button>
          <Button onClick={save}>{supplier ? '保存' : '创建'}</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export function SuppliersTab({ can }: { can: (key: string) => boolean }) {
  const confirm = useConfirm();
  const { snap, derived } = usePurchaseDerived();
  const { suppliers } = snap;
  const { usage } = derived;
  const manage = can(PERM.SUPPLIER_MANAGE);
  const [editing, setEditing] = useState<Supplier | 'new' | null>(null);
  const [notice, setNotice] = useState<Notice>(null);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), 3600);
    return () => clearTimeout(timer);
  }, [notice]);

  const onDelete = async (s: Supplier) => {
    const used = usage.get(s.id)?.count ?? 0;
    if (used > 0) {
      setNotice({ ok: false, text: `「${s.name}」名下有 ${used} 张进货单，不能删除。请改为停用，或先处理这些进货单。` });
      return;
    }
    const ok = await confirm({ title: '删除供应商', message: `确定删除「${s.name}」吗？\n\n该供应商名下暂无进货单，删除后不可恢复。`, confirmText: '删除', danger: true });
    if (!ok) return;
    const result = await deleteSupplier(s.id);
    setNotice(result.ok ? { ok: true, text: `已删除「${s.name}」` } : { ok: false, text: errorText(result.error, '删除失败') });
  };

  const onSave = (input: SupplierInput) => {
    if (editing === 'new') {
      const s = addSupplier(input);
      setNotice({ ok: true, text: `已新增供应商「${s.name}」` });
    } else if (editing) {
      updateSupplier(editing.id, input);
      setNotice({ ok: true, text: `供应商「${input.name}」已更新` });
    }
    setEditing(null);
  };

  return (
    <div className="space-y-4">
      {notice ? notice.ok ? <SuccessBox>{notice.text}</SuccessBox> : <ErrorBox>{notice.text}</ErrorBox> : null}
      <Card>
        <CardHeader
          title="供应商"
          subtitle={`共 ${suppliers.length} 家`}
          icon={<Truck className="size-4" />}
          actions={
            manage ? (
              <Button size="sm" onClick={() => setEditing('new')}>
                <Plus className="size-4" />
                新增供应商
              </Button>
            ) : null
          }
        />
        <div className="p-4">
          {suppliers.length === 0 ? (
            <p className="py-10 text-center text-sm text-muted-foreground">暂无供应商</p>
          ) : (
            <ul className="grid gap-3 md:grid-cols-2 xl:grid-cols-3" data-testid="supplier-list">
              {suppliers.map((s) => {
                const u = usage.get(s.id) ?? { count: 0, amount: 0 };
                return (
                  <li key={s.id} data-testid="supplier-card" className="rounded-lg border bg-background/40 p-3">
                    <div className="flex items-start gap-2">
                      <div className="min-w-0 flex-1">
                        <p className="truncate text-sm font-medium">{s.name}</p>
                        <p className="mt-0.5 text-xs text-muted-foreground">{`${s.contact || '—'} · ${s.phone || '—'}`}</p>
                      </div>
                      <Badge tone="blue">{s.settlement || '现结'}</Badge>
                    </div>
                    {s.note ? <p className="mt-2 text-xs text-muted-foreground">{s.note}</p> : null}
                    <div className="mt-3 flex items-center gap-3 text-xs">
                      <span className="text-muted-foreground">{u.count} 张单据</span>
                      <span className="font-semibold tabular-nums">{formatMoney(u.amount)}</span>
                      {manage ? (
                        <span className="ml-auto flex gap-1">
                          <IconAction icon={Pencil} label="编辑" onClick={() => setEditing(s)} />
                          <span className={u.count > 0 ? 'opacity-40' : undefined}>
                            <IconAction icon={Trash2} label="删除" danger tip={u.count > 0 ? `「${s.name}」有 ${u.count} 张进货单，不能删除` : '删除'} onClick={() => void onDelete(s)} />
                          </span>
                        </span>
                      ) : null}
                    </div>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </Card>
      {editing ? <SupplierDialog supplier={editing === 'new' ? null : editing} onSave={onSave} onClose={() => setEditing(null)} /> : null}
    </div>
  );
}
