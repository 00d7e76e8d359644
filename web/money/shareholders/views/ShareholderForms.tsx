// The shareholder form (with the default payout account), the ratio form and the entry form.

import { useState } from 'react';
import { todayText } from '../../../shell/dateRange';
import { DatePicker } from '../../../shell/ui/DatePicker';
import { Select } from '../../../shell/ui/select';
import { Field, TextInput } from '../../../views/common/fields';
import { errorText } from '../../../views/common/errorText';
import {
  addEquityEntry,
  addShareholder,
  capitalOf,
  defaultPayoutAccount,
  EQUITY_KIND_META,
  PAYOUT_CHANNELS,
  ratioOf,
  ratioText,
  savePayoutAccount,
  setShareRatio,
  updateShareholder,
  type EquityKind,
  type Shareholder,
} from '../shareholders';
import { usePayouts } from '../shareholderBindings';
import { FormDialog, parseAmount } from './parts';

type Close = () => void;

function useForm<T extends object>(initial: T) {
  const [form, setForm] = useState(initial);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const set = (field: keyof T) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [field]: e.target.value }));
  /** Runs the save; a failure shows its error (or "保存失败") and keeps the form open. */
  const run = async (save: () => Promise<{ ok: boolean; error?: string }>, onDone: Close) => {
    setBusy(true);
    setError('');
    const result = await save();
    setBusy(false);
    if (result.ok) onDone();
    else setError(errorText(result.error, '保存失败'));
  };
  return { form, setForm, set, error, setError, busy, run };
}

export function HolderForm({ holder, onClose }: { holder: Shareholder | null; onClose: Close }) {
  const { accounts } = usePayouts();
  const account = holder ? defaultPayoutAccount('shareholder', holder.id, accounts) : undefined;
  const f = useForm({
    name: holder?.name ?? '',
    phone: holder?.phone ?? '',
    joinDate: holder?.joinDate ?? '',
    note: holder?.note ?? '',
    channel: account?.channel || 'alipay',
    accountNo: account?.accountNo ?? '',
    accountName: account?.accountName ?? '',
  });
  const { form } = f;
  const save = () => {
    if (!form.name.trim()) {
      f.setError('姓名不能为空');
      return;
    }
    const fields = { name: form.name, phone: form.phone, joinDate: form.joinDate, note: form.note };
    const accountChanged = form.accountNo.trim() !== (account?.accountNo ?? '') || form.accountName.trim() !== (account?.accountName ?? '') || (account !== undefined && form.channel !== account.channel);
    void f.run(async () => {
      const saved = holder ? await updateShareholder(holder.id, fields) : await addShareholder(fields);
      if (!saved.ok) return saved;
      const id = holder?.id ?? saved.id;
      if (!id || !accountChanged || (!account && !form.accountNo.trim())) return saved;
      const kept = await savePayoutAccount(id, { channel: form.channel, accountNo: form.accountNo, accountName: form.accountName });
      return kept.ok ? kept : { ok: false, error: `档案已保存，但收款账号保存失败：${kept.error}` };
    }, onClose);
  };
  return (
    <FormDialog title={holder ? '编辑股东' : '新增股东'} testId="holder-form" error={f.error} busy={f.busy} onConfirm={save} onClose={onClose} wide>
      <Field label="姓名 *">
        <TextInput value={form.name} onChange={f.set('name')} placeholder="如 张伟" aria-label="姓名" autoFocus />
      </Field>
      <div className="grid gap-3 sm:grid-cols-2">
        <Field label="联系电话">
          <TextInput value={form.phone} onChange={f.set('phone')} placeholder="选填" aria-label="联系电话" />
        </Field>
        <Field label="加入日期">
          <DatePicker value={form.joinDate} onChange={(joinDate) => f.setForm((v) => ({ ...v, joinDate }))} aria-label="加入日期" />
        </Field>
      </div>
      <Field label="备注">
        <TextInput value={form.note} onChange={f.set('note')} placeholder="选填" aria-label="备注" />
      </Field>
      <fieldset className="space-y-3 rounded-lg border p-3">
        <legend className="px-1 text-xs text-muted-foreground">默认收款账号（分红转账清单用）</legend>
        <div className="grid gap-3 sm:grid-cols-3">
          <Field label="收款方式">
            <Select value={form.channel} onValueChange={(channel) => f.setForm((v) => ({ ...v, channel }))} options={PAYOUT_CHANNELS} aria-label="收款方式" />
          </Field>
          <Field label="收款账号" className="sm:col-span-2">
            <TextInput value={form.accountNo} onChange={f.set('accountNo')} placeholder="选填，如手机号或卡号" aria-label="收款账号" />
          </Field>
        </div>
        <Field label="收款人">
          <TextInput value={form.accountName} onChange={f.set('accountName')} placeholder="选填，账户实名" aria-label="收款人" />
        </Field>
      </fieldset>
    </FormDialog>
  );
}

export function RatioForm({ holder, onClose }: { holder: Shareholder; onClose: Close }) {
  const first = holder.ratios[0];
  const f = useForm({ ratio: first ? String(ratioOf(holder)) : '', capital: first && capitalOf(holder) ? String(capitalOf(holder)) : '', effectiveFrom: todayText() });
  const { form } = f;
  const save = () => {
    const ratio = parseAmount(form.ratio);
    if (!(ratio >= 0 && ratio <= 100)) {
      f.setError('持股比例必须在 0~100 之间');
      return;
    }
    const capital = form.capital.trim() === '' ? 0 : parseAmount(form.capital);
    void f.run(() => setShareRatio({ shareholderId: holder.id, ratio, capital, effectiveFrom: form.effectiveFrom }), onClose);
  };
  return (
    <FormDialog title={`设置持股比例 · ${holder.name}`} testId="ratio-form" error={f.error} busy={f.busy} onConfirm={save} onClose={onClose}>
      {first ? <p className="text-xs text-muted-foreground">{`当前：${ratioText(first.ratio)}%（${first.effectiveFrom} 生效）`}</p> : null}
      <Field label="持股比例（%）*">
        <TextInput value={form.ratio} onChange={f.set('ratio')} placeholder="如 40" inputMode="decimal" aria-label="持股比例（%）" autoFocus />
      </Field>
      <Field label="出资额（元）">
        <TextInput value={form.capital} onChange={f.set('capital')} placeholder="选填，如 200000" inputMode="decimal" aria-label="出资额（元）" />
      </Field>
      <Field label="生效日期">
        <DatePicker value={form.effectiveFrom} onChange={(effectiveFrom) => f.setForm((v) => ({ ...v, effectiveFrom }))} aria-label="生效日期" />
      </Field>
      <p className="rounded-md bg-muted/40 px-3 py-2 text-xs text-muted-foreground">修改比例会**新增一条记录**（保留历史），不会覆盖旧比例。</p>
    </FormDialog>
  );
}

export function EntryForm({ holders, preset, onClose }: { holders: Shareholder[]; preset: { shareholderId?: string; kind?: EquityKind }; onClose: Close }) {
  const initial = preset.shareholderId ?? (holders.find((h) => h.enabled) ?? holders[0])?.id ?? '';
  const f = useForm({ shareholderId: initial, kind: preset.kind ?? 'draw', amount: '', date: todayText(), note: '' });
  const { form } = f;
  const save = () => {
    if (!form.shareholderId) {
      f.setError('请选择股东');
      return;
    }
    const amount = parseAmount(form.amount);
    if (!(amount > 0)) {
      f.setError('金额必须大于 0');
      return;
    }
    void f.run(() => addEquityEntry({ shareholderId: form.shareholderId, kind: form.kind as EquityKind, amount, date: form.date, note: form.note }), onClose);
  };
  return (
    <FormDialog title="记一笔股东往来" testId="entry-form" error={f.error} busy={f.busy} onConfirm={save} onClose={onClose}>
      <Field label="股东 *">
        <Select
          value={form.shareholderId}
          onValueChange={(shareholderId) => f.setForm((v) => ({ ...v, shareholderId }))}
          options={holders.map((h) => ({ value: h.id, label: h.enabled ? h.name : `${h.name}（已停用）` }))}
          aria-label="股东"
        />
      </Field>
      <Field label="类型 *">
        <Select
          value={form.kind}
          onValueChange={(kind) => f.setForm((v) => ({ ...v, kind: kind as EquityKind }))}
          options={EQUITY_KIND_META.filter((m) => m.kind !== 'distribution').map((m) => ({ value: m.kind, label: `${m.label} —— ${m.desc}` }))}
          aria-label="类型"
        />
      </Field>
      <div className="grid gap-3 sm:grid-cols-2">
        <Field label="金额（元）*">
          <TextInput value={form.amount} onChange={f.set('amount')} placeholder="如 10000" inputMode="decimal" aria-label="金额（元）" autoFocus />
        </Field>
        <Field label="日期">
          <DatePicker value={form.date} onChange={(date) => f.setForm((v) => ({ ...v, date }))} aria-label="日期" />
        </Field>
      </div>
      <Field label="备注">
        <TextInput value={form.note} onChange={f.set('note')} placeholder="选填" aria-label="备注" />
      </Field>
    </FormDialog>
  );
}
