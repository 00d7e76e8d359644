// "已发放并记账" of a paid month: opens the wage expense the payment booked (date, account,
// amount) and checks it against the month; a red line says when the books and the payroll differ.

import { BookCheck } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { useAccounts } from '../../../money/accountsBindings';
import { accountNameOf } from '../../../money/accounts';
import { getSnapshot, isApiLoaded, peekSnapshot, subscribeFinance } from '../../../money/ledger';
import { useStoreState } from '../../../stores/bindings';
import { formatMoney } from '../../../shell/money';
import { cn } from '../../../shell/ui/cn';
import { Popover, PopoverContent, PopoverTrigger } from '../../../shell/ui/popover';
import type { Payslip } from '../../payrollModel';
import { paymentTrace, type PaymentTrace } from './payrollView';

export function mismatchText(trace: PaymentTrace): string {
  if (!trace.record) return `账目与工资表不一致：账目中已没有这笔工资支出，相差 ${formatMoney(trace.expected)}`;
  return `账目与工资表不一致：账目 ${formatMoney(trace.record.amount)}，工资表 ${formatMoney(trace.expected)}，相差 ${formatMoney(trace.difference)}`;
}

/** The badge of a paid month; with `canCheck` (the books are readable) it opens the booked expense. */
export function PaidBadge({ slips, canCheck }: { slips: readonly Payslip[]; canCheck: boolean }) {
  const badge = (
    <span className="inline-flex items-center gap-1 rounded-md border border-emerald-500/30 bg-emerald-500/10 px-2 py-1 text-xs font-medium text-emerald-300">
      <BookCheck className="size-3.5" aria-hidden />
      已发放并记账
    </span>
  );
  if (!canCheck) return <span data-testid="paid-badge">{badge}</span>;
  return <TracedBadge slips={slips}>{badge}</TracedBadge>;
}

function TracedBadge({ slips, children }: { slips: readonly Payslip[]; children: ReactNode }) {
  // The books are read when the badge is opened (reading some 25,000 records is not for every
  // change of month); once read, by this or another screen, the check runs on every change.
  const { records } = useStoreState(subscribeFinance, peekSnapshot);
  const accounts = useAccounts();
  const [open, setOpen] = useState(false);
  const opened = (next: boolean) => {
    if (next) getSnapshot();
    setOpen(next);
  };
  // Until the books have been read, nothing is said about them.
  const trace = isApiLoaded() ? paymentTrace(slips, records) : null;
  return (
    <span className="inline-flex flex-col items-end gap-1">
      <Popover open={open} onOpenChange={opened}>
        <PopoverTrigger asChild>
          <button type="button" data-testid="paid-badge" title="查看记账的工资支出" className="rounded-md outline-none focus-visible:ring-2 focus-visible:ring-ring">
            {children}
          </button>
        </PopoverTrigger>
        <PopoverContent align="end" className="w-80 p-3 text-sm" data-testid="payment-trace">
          <p className="font-semibold">工资支出</p>
          {trace?.record ? (
            <dl className="mt-2 grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs">
              <dt className="text-muted-foreground">日期</dt>
              <dd data-testid="trace-date">{trace.record.date}</dd>
              <dt className="text-muted-foreground">账户</dt>
              <dd data-testid="trace-account">{accountNameOf(accounts, trace.record.account ?? 'company')}</dd>
              <dt className="text-muted-foreground">金额</dt>
              <dd data-testid="trace-amount" className="tabular-nums">{formatMoney(trace.record.amount)}</dd>
              <dt className="text-muted-foreground">摘要</dt>
              <dd>{trace.record.note || '—'}</dd>
            </dl>
          ) : null}
          {!trace ? <p className="mt-2 text-xs text-muted-foreground">正在读取账目…</p> : null}
          {trace && trace.consistent ? <p className="mt-2 text-xs text-emerald-300">账目与工资表一致</p> : null}
          {trace && !trace.consistent ? <p className="mt-2 text-xs text-red-400">{mismatchText(trace)}</p> : null}
        </PopoverContent>
      </Popover>
      {trace && !trace.consistent ? (
        <span className={cn('text-xs text-red-400')} data-testid="trace-mismatch">
          {mismatchText(trace)}
        </span>
      ) : null}
    </span>
  );
}
