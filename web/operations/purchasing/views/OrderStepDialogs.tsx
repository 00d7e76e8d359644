// The stock-in dialog ("确认入库") and the settlement dialog ("结账付款") of one order.

import { useState } from 'react';
import { DEFAULT_ACCOUNT } from '../../../money/accounts';
import { useAccountsSnapshot } from '../../../money/accountsBindings';
import { todayText } from '../../../shell/dateRange';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import type { PurchaseOrder } from '../purchaseModel';

interface StepProps {
  order: PurchaseOrder;
  supplier: string;
  onClose: () => void;
}

function Heading({ order, supplier }: { order: PurchaseOrder; supplier: string }) {
  return (
    <div className="mt-3 rounded-lg border bg-muted/30 px-3 py-2">
      <p className="text-sm" data-testid="step-heading">{`${order.code} · ${supplier} · ${order.items.length} 项`}</p>
      <p className="mt-1 text-xl font-semibold tabular-nums">{formatMoney(order.total)}</p>
    </div>
  );
}

export function StockInDialog({ order, supplier, onClose, onConfirm }: StepProps & { onConfirm: () => { ok: boolean; error?: string } }) {
  const [error, setError] = useState('');
  const confirm = () => {
    const result = onConfirm();
    if (!result.ok) setError(errorText(result.error, '入库失败'));
  };
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title="确认入库" data-testid="stock-dialog">
        <Heading order={order} supplier={supplier} />
        <p className="mt-3 text-xs text-muted-foreground">入库只登记「货已到」，不产生财务支出。 实际付钱请在入库后点「结账」。</p>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            取消
          </Button>
          <Button onClick={confirm}>确认入库</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export function SettleDialog({ order, supplier, onClose, onSettle }: StepProps & { onSettle: (accountId: string) => Promise<{ ok: boolean; error?: string }> }) {
  const { accounts } = useAccountsSnapshot();
  const enabled = accounts.filter((a) => a.enabled);
  const choices = enabled.length > 0 ? enabled : [DEFAULT_ACCOUNT];
  const [chosen, setChosen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const account = chosen !== null && choices.some((c) => c.id === chosen) ? chosen : choices[0].id;

  const settle = async () => {
    setBusy(true);
    setError('');
    const result = await onSettle(account);
    setBusy(false);
    if (!result.ok) setError(errorText(result.error, '结账失败'));
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title="结账付款" data-testid="settle-dialog">
        <Heading order={order} supplier={supplier} />
        <fieldset className="mt-4">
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
                <input type="radio" name="settle-account" value={c.id} checked={c.id === account} onChange={() => setChosen(c.id)} className="accent-primary" />
                {c.name}
              </label>
            ))}
          </div>
        </fieldset>
        <p className="mt-4 rounded-lg bg-muted/40 px-3 py-2 text-xs text-muted-foreground">
          结账后在财务账目生成一笔「商品采购 · 商品进货」支出，付款日期为 {todayText()}。
        </p>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose} disabled={busy}>
            取消
          </Button>
          <Button onClick={() => void settle()} disabled={busy}>
            确认付款
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
