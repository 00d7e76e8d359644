// The reading dialog ("抄表"): date, dial value, the previous reading and the meter's ratio and
// price, with a live preview of the usage and the estimated cost. With several active meters it
// offers the meter, preselecting one that still needs today's reading.

import { useState } from 'react';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { DatePicker } from '../../../shell/ui/DatePicker';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Select } from '../../../shell/ui/select';
import { currentUserName } from '../../../views/common/currentUser';
import { Field, TextInput } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { addReading, calcUsage, isBalanceBusy, lastReading, localToday } from '../electricity';
import { plain } from './BillsTab';
import { numberOf, offeredMeters } from './electricViewModel';
import type { ElectricDerived, Meter } from './useElectric';

export function MeterChoice({ meters, value, onChange }: { meters: readonly Meter[]; value: string; onChange: (id: string) => void }) {
  if (meters.length < 2) return null;
  return (
    <Field label="电表">
      <Select value={value} onValueChange={onChange} options={meters.map((m) => ({ value: m.id, label: m.name }))} aria-label="电表" />
    </Field>
  );
}

export function ReadingDialog({ view, preferred, onClose }: { view: ElectricDerived; preferred: readonly Meter[]; onClose: () => void }) {
  const offered = offeredMeters(view.meters);
  const first = preferred.find((m) => m.id === view.current?.id) ?? preferred[0] ?? view.current;
  const [meterId, setMeterId] = useState(first?.id ?? '');
  const [date, setDate] = useState(localToday());
  const [text, setText] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const meter = view.meters.find((m) => m.id === meterId) ?? null;
  const last = meter ? lastReading(meter.id) : undefined;
  const previous = last?.value ?? 0;
  const value = numberOf(text);
  const preview = meter && value !== null && value >= previous ? calcUsage(previous, value, meter.ratio, meter.price) : null;

  const submit = async () => {
    if (!meter) return;
    if (!text.trim()) {
      setError('请填写本期读数');
      return;
    }
    setBusy(true);
    setError('');
    const result = await addReading({ meterId: meter.id, date, value: value ?? Number.NaN, readBy: currentUserName(), note: note.trim() });
    setBusy(false);
    if (result.ok) onClose();
    else setError(errorText(result.error, '抄表失败'));
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title={`抄表 · ${meter?.name ?? ''}`} data-testid="reading-dialog">
        <div className="mt-4 space-y-3">
          <MeterChoice meters={offered} value={meterId} onChange={setMeterId} />
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="抄表日期">
              <DatePicker value={date} onChange={setDate} aria-label="抄表日期" />
            </Field>
            <Field label="本期读数（表盘数字）">
              <TextInput
                inputMode="decimal"
                value={text}
                onChange={(e) => setText(e.target.value)}
                placeholder={String(previous + 100)}
                aria-label="本期读数（表盘数字）"
                autoFocus
              />
            </Field>
          </div>
          <dl className="grid grid-cols-2 gap-3 rounded-lg bg-muted/30 px-3 py-2 text-xs">
            <div>
              <dt className="text-muted-foreground">上期读数</dt>
              <dd className="mt-0.5 tabular-nums" data-testid="reading-previous">
                {last ? `${plain(last.value)}（${last.date}）` : '无（首期）'}
              </dd>
            </div>
            <div>
              <dt className="text-muted-foreground">倍率 / 单价</dt>
              <dd className="mt-0.5 tabular-nums">{meter ? `×${plain(meter.ratio)} · ${meter.price} 元/度` : '—'}</dd>
            </div>
          </dl>
          {preview ? (
            <dl className="space-y-1 rounded-lg border border-sky-500/30 bg-sky-500/5 px-3 py-2 text-sm" data-testid="reading-preview">
              <div className="flex justify-between gap-3">
                <dt className="text-muted-foreground">用电量</dt>
                <dd className="tabular-nums">{`(${plain(value ?? 0)} − ${plain(previous)}) × ${plain(meter?.ratio ?? 1)} = ${plain(preview.usage)} 度`}</dd>
              </div>
              <div className="flex justify-between gap-3">
                <dt className="text-muted-foreground">预估电费</dt>
                <dd className="font-semibold tabular-nums">{formatMoney(preview.amount)}</dd>
              </div>
            </dl>
          ) : value !== null && value >= 0 && value < previous ? (
            <p className="text-xs text-amber-300" data-testid="reading-preview">{`本次读数不能小于上期读数（${plain(previous)}）`}</p>
          ) : null}
          <Field label="备注（选填）">
            <TextInput value={note} onChange={(e) => setNote(e.target.value)} aria-label="备注（选填）" />
          </Field>
        </div>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose} disabled={busy}>
            取消
          </Button>
          <Button onClick={() => void submit()} disabled={busy || isBalanceBusy() || !meter || (text.trim() !== '' && (value === null || value < 0))}>
            确认抄表
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
