// "确认收款": one receivable received into an account, booked as today's income.

import { LoaderCircle } from 'lucide-react';
import { useMemo, useState } from 'react';
import { formatMoney } from '../../shell/money';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { ErrorBox } from '../../views/common/Notice';
import { DEFAULT_ACCOUNT, type FinanceAccount } from '../accounts';
import { useAccountsSnapshot } from '../accountsBindings';
import { SETTLEMENT_MSG, type SettlementItem } from './settlementModel';

/** The accounts offered: the enabled ones in store order, else "公司账户". */
export function receiveAccounts(accounts: readonly FinanceAccount[]): Array<{ id: string; name: string }> {
  const enabled = accounts.filter((a) => a.enabled);
  return enabled.length > 0 ? enabled.map((a) => ({ id: a.id, name: a.name })) : [{ id: DEFAULT_ACCOUNT.id, name: DEFAULT_ACCOUNT.name }];
}

export interface ReceiveDialogProps {
  item: SettlementItem;
  onReceive: (accountId: string) => Promise<{ ok: boolean; error?: string }>;
  onClose: () => void;
}

export function ReceiveDialog({ item, onReceive, onClose }: ReceiveDialogProps) {
  const { accounts } = useAccountsSnapshot();
  const choices = useMemo(() => receiveAccounts(accounts), [accounts]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const account = chosen !== null && choices.some((c) => c.id === chosen) ? chosen : choices[0]!.id;

  const receive = async () => {
    if (busy) return;
    setBusy(true);
    setError('');
    let result: { ok: boolean; error?: string };
    try {
      result = await onReceive(account);
    } catch (err) {
      result = { ok: false, error: err instanceof Error ? err.message : '' };
    }
    setBusy(false);
    if (!result.ok) setError(result.error || SETTLEMENT_MSG.receiveFailed);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title="确认收款" data-testid="receive-dialog" description={<span data-testid="receive-subject">{`${item.partner} · ${item.bill}`}</span>}>
        <p className="mt-3 text-2xl font-semibold text-emerald-300 tabular-nums" data-testid="receive-amount">
          +{formatMoney(item.amount)}
        </p>
        <fieldset className="mt-4 space-y-2">
          <legend className="mb-2 text-xs font-medium text-muted-foreground">收款账户</legend>
          <div role="radiogroup" aria-label="收款账户" className="grid gap-2 sm:grid-cols-2">
            {choices.map((c) => (
              <label
                key={c.id}
                className={cn(
                  'flex cursor-pointer items-center gap-2 rounded-lg border px-3 py-2 text-sm transition-colors',
                  c.id === account ? 'border-primary bg-primary/10 text-foreground' : 'border-input text-muted-foreground hover:bg-accent',
                )}
              >
                <input type="radio" name="receive-account" value={c.id} checked={c.id === account} onChange={() => setChosen(c.id)} className="accent-primary" />
                {c.name}
              </label>
            ))}
          </div>
        </fieldset>
        <p className="mt-4 rounded-lg bg-muted/40 px-3 py-2 text-xs text-muted-foreground">收款后在财务账目生成一笔「{item.incomeItem || '网费收入'}」收入，日期为当天。</p>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose} disabled={busy}>
            取消
          </Button>
          <Button onClick={() => void receive()} disabled={busy}>
            {busy ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : null}
            确认收款
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
