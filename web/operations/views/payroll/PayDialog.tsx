// "发放工资": the month's approved payslips paid out of one account, booked as one expense.

import { useState } from 'react';
import { useAccountsSnapshot } from '../../../money/accountsBindings';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { payAccounts } from './payrollView';

export interface PayDialogProps {
  month: string;
  count: number;
  sum: number;
  onPay: (accountId: string) => Promise<{ ok: boolean; error?: string }>;
  onClose: () => void;
}

export function PayDialog({ month, count, sum, onPay, onClose }: PayDialogProps) {
  const { accounts, loaded } = useAccountsSnapshot();
  const { choices, preselected } = payAccounts(accounts, loaded);
  const [chosen, setChosen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const account = chosen !== null && choices.some((c) => c.id === chosen) ? chosen : preselected;

  const pay = async () => {
    setBusy(true);
    setError('');
    const result = await onPay(account);
    setBusy(false);
    if (!result.ok) setError(errorText(result.error, '发放失败'));
  };

  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title="发放工资" data-testid="pay-dialog" description={<span data-testid="pay-summary">{`${month} · ${count} 人 · 合计 ${formatMoney(sum)}`}</span>}>
        <fieldset className="mt-4 space-y-2">
          <legend className="mb-2 text-xs font-medium text-muted-foreground">发放账户</legend>
          <div role="radiogroup" aria-label="发放账户" className="grid gap-2 sm:grid-cols-2">
            {choices.map((c) => (
              <label
                key={c.id}
                className={cn(
                  'flex cursor-pointer items-center gap-2 rounded-lg border px-3 py-2 text-sm transition-colors',
                  c.id === account ? 'border-primary bg-primary/10 text-foreground' : 'border-input text-muted-foreground hover:bg-accent',
                )}
              >
                <input type="radio" name="pay-account" value={c.id} checked={c.id === account} onChange={() => setChosen(c.id)} className="accent-primary" />
                {c.label}
              </label>
            ))}
          </div>
        </fieldset>
        <p className="mt-4 rounded-lg bg-muted/40 px-3 py-2 text-xs text-muted-foreground">
          发放后将自动在财务账目生成「人力成本 · 员工工资」支出，日期 {month}-18。
        </p>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose} disabled={busy}>
            取消
          </Button>
          <Button onClick={() => void pay()} disabled={busy}>
            {busy ? '发放中…' : '确认发放'}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
