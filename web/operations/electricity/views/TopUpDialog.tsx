// The top-up dialog ("电费充值"): amount with quick amounts, a preview of the arrears it pays and
// the balance it leaves (both of the meter being topped up), the paying account and a note.

import { useState } from 'react';
import { DEFAULT_ACCOUNT } from '../../../money/accounts';
import { useAccountsSnapshot } from '../../../money/accountsBindings';
import { amountFen, formatMoney, fenToYuan } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { currentUserName } from '../../../views/common/currentUser';
import { Field, TextInput } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { isBalanceBusy, recharge } from '../electricity';
import { numberOf, offeredMeters, owedOfMeter, topUpPreview } from './electricViewModel';
import { MeterChoice } from './ReadingDialog';
import type { ElectricDerived } from './useElectric';

const QUICK = [1000, 2000, 5000, 10000];

export function TopUpDialog({ view, onClose }: { view: ElectricDerived; onClose: () => void }) {
  const { accounts } = useAccountsSnapshot();
  const enabled = accounts.filter((a) => a.enabled);
  const choices = enabled.length > 0 ? enabled : [DEFAULT_ACCOUNT];
  const offered = offeredMeters(view.meters);
  const [meterId, setMeterId] = useState(view.current?.id ?? '');
  const [text, setText] = useState('');
  const [chosen, setChosen] = useState<string | null>(null);
  const [note, setNote] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const account = chosen !== null && choices.some((c) => c.id === chosen) ? chosen : choices[0].id;
  const meter = view.meters.find((m) => m.id === meterId) ?? null;
  const balance = meter ? (view.balances[meter.id] ?? 0) : 0;
  const amount = numberOf(text);
  const owed = meter ? owedOfMeter(view.bills, meter.id) : { fen: 0, count: 0 };
  const preview = amount !== null && amount > 0 ? topUpPreview(amountFen(amount), amountFen(balance), owed.fen) : null;

  const submit = async () => {
    if (!meter) return;
    if (amount === null || !(amount > 0)) {
      setError('请填写充值金额');
      return;
    }
    setBusy(true);
    setError('');
    const result = await recharge(meter.id, amount, currentUserName(), account, note.trim());
    setBusy(false);
    if (result.ok) onClose();
    else setError(errorText(result.error, '充值失败'));
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title="电费充值" data-testid="topup-dialog">
        <div className="mt-3 rounded-lg border bg-muted/30 px-3 py-2">
          <p className="text-sm">{meter?.name ?? '—'}</p>
          <p className="mt-0.5 text-xs text-muted-foreground" data-testid="topup-balance">{`当前余额 ${formatMoney(balance)}`}</p>
        </div>
        <div className="mt-4 space-y-3">
          <MeterChoice meters={offered} value={meterId} onChange={setMeterId} />
          <Field label="充值金额">
            <TextInput inputMode="decimal" value={text} onChange={(e) => setText(e.target.value)} aria-label="充值金额" autoFocus />
          </Field>
          <div className="flex flex-wrap gap-2">
            {QUICK.map((q) => (
              <Button key={q} size="sm" variant="outline" onClick={() => setText(String(q))}>
                {`¥${q}`}
              </Button>
            ))}
          </div>
          {preview ? (
            <dl className="space-y-1 rounded-lg border border-sky-500/30 bg-sky-500/5 px-3 py-2 text-sm" data-testid="topup-preview">
              {owed.fen > 0 ? (
                <>
                  <div className="flex justify-between gap-3">
                    <dt className="text-muted-foreground">先补欠费</dt>
                    <dd className="tabular-nums">{formatMoney(fenToYuan(preview.payFen))}</dd>
                  </div>
                  <p className={cn('text-xs', preview.covers ? 'text-emerald-300' : 'text-amber-300')}>
                    {preview.covers
                      ? `欠费全部结清（${owed.count} 笔）`
                      : `还差 ${formatMoney(fenToYuan(preview.restFen))} 未补，剩余欠费 ${formatMoney(fenToYuan(preview.restFen))}`}
                  </p>
                </>
              ) : null}
              <div className="flex justify-between gap-3">
                <dt className="text-muted-foreground">充值后余额</dt>
                <dd className="font-semibold tabular-nums">{formatMoney(fenToYuan(preview.afterFen))}</dd>
              </div>
            </dl>
          ) : null}
          <fieldset>
            <legend className="mb-2 text-xs font-medium text-muted-foreground">付款账户</legend>
            <div role="radiogroup" aria-label="付款账户" className="grid gap-2 sm:grid-cols-2">
              {choices.map((c) => (
                <label
                  key={c.id}
                  className={cn(
                    'flex cursor-pointer items-center gap-2 rounded-lg border px-3 py-2 text-sm transition-colors',
                    c.id === account ? 'border-primary bg-primary/10 text-foreground' : 'border-input text-muted-foreground hover:bg-accent',
                  )}
                >
                  <input type="radio" name="topup-account" value={c.id} checked={c.id === account} onChange={() => setChosen(c.id)} className="accent-primary" />
                  {c.name}
                </label>
              ))}
            </div>
          </fieldset>
          <Field label="备注（选填）">
            <TextInput value={note} onChange={(e) => setNote(e.target.value)} aria-label="备注（选填）" />
          </Field>
          <p className="rounded-lg bg-muted/40 px-3 py-2 text-xs text-muted-foreground">充值同样按实付金额记「固定运营 · 电费」支出，余额留着下次抄表自动抵扣。</p>
        </div>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose} disabled={busy}>
            取消
          </Button>
          <Button onClick={() => void submit()} disabled={busy || isBalanceBusy() || !meter}>
            确认充值
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
