// The month's payslips as a table: name with the partial-month badge, position, the four amounts
// (inputs while editable), net pay, note and status, and a footer with the sums.

import { memo } from 'react';
import { formatPlain } from '../../../shell/money';
import { cn } from '../../../shell/ui/cn';
import { Tooltip } from '../../../shell/ui/tooltip';
import { Badge, type BadgeTone } from '../../../views/common/Badge';
import type { Employee } from '../../employeeModel';
import type { Payslip, PayslipAmounts } from '../../payrollModel';
import { firstChar } from '../../scheduleModel';
import { AmountInput, NoteInput } from './AmountInput';
import { amountCell, columnSums, partialBadge, signedAmount, statusLabel } from './payrollView';

export interface PayrollTableProps {
  month: string;
  slips: readonly Payslip[];
  employeeOf: (id: string) => Employee | null;
  editable: boolean;
  onAmounts: (id: string, changes: Partial<PayslipAmounts>) => void;
}

const AMOUNTS = [
  { key: 'base', label: '基本工资', sign: '' },
  { key: 'fullAttendance', label: '全勤奖', sign: '+' },
  { key: 'overtime', label: '加班费', sign: '+' },
  { key: 'deduction', label: '扣款', sign: '-' },
] as const;

const TONE: Record<string, BadgeTone> = { 草稿: 'neutral', 已审批: 'green', 待审批: 'amber', 已驳回: 'red', 已发放: 'blue' };

const th = 'px-3 py-2 text-xs font-medium text-muted-foreground whitespace-nowrap';
const td = 'px-3 py-1.5 whitespace-nowrap';

interface RowProps {
  slip: Payslip;
  badge: { days: number; tip: string } | null;
  editable: boolean;
  onAmounts: (id: string, changes: Partial<PayslipAmounts>) => void;
}

/** One payslip; drawn again only when the payslip, its badge or the editability changes. */
const PayslipRow = memo(
  function PayslipRow({ slip: s, badge, editable, onAmounts }: RowProps) {
    const label = statusLabel(s);
    return (
      <tr className="border-b last:border-b-0 hover:bg-muted/20" data-slip={s.id} data-employee={s.employeeId}>
        <td className={td}>
          <span className="flex items-center gap-2">
            <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-primary/15 text-xs font-semibold text-primary" aria-hidden>
              {firstChar(s.name)}
            </span>
            <span data-testid="slip-name">{s.name}</span>
            {badge ? (
              <Tooltip content={badge.tip}>
                <span tabIndex={0} data-testid="partial-badge" title={badge.tip}>
                  <Badge tone="amber">在职 {badge.days} 天</Badge>
                </span>
              </Tooltip>
            ) : null}
          </span>
        </td>
        <td className={cn(td, 'text-muted-foreground')}>{s.post || '—'}</td>
        {AMOUNTS.map((a) => (
          <td key={a.key} className={cn(td, 'w-28 text-right tabular-nums')} data-amount={a.key}>
            {editable ? (
              <AmountInput value={s.amounts[a.key]} label={`${s.name} ${a.label}`} onCommit={(value) => onAmounts(s.id, { [a.key]: value })} />
            ) : (
              amountCell(s.amounts[a.key], a.sign)
            )}
          </td>
        ))}
        <td className={cn(td, 'text-right font-semibold tabular-nums')} data-testid="slip-net">
          {formatPlain(s.net)}
        </td>
        <td className={cn(td, 'min-w-32')} data-amount="note">
          {editable ? (
            <NoteInput value={s.amounts.note} label={`${s.name} 备注`} onChange={(note) => onAmounts(s.id, { note })} />
          ) : (
            <span className="text-muted-foreground">{s.amounts.note || '—'}</span>
          )}
        </td>
        <td className={td} data-testid="slip-status" title={s.status === '已驳回' && s.rejectReason ? `驳回理由：${s.rejectReason}` : undefined}>
          <Badge tone={TONE[label] ?? 'neutral'}>{label}</Badge>
        </td>
      </tr>
    );
  },
  (a, b) => a.slip === b.slip && a.editable === b.editable && a.onAmounts === b.onAmounts && a.badge?.tip === b.badge?.tip && a.badge?.days === b.badge?.days,
);

export function PayrollTable({ month, slips, employeeOf, editable, onAmounts }: PayrollTableProps) {
  const sums = columnSums(slips);
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm" data-testid="payroll-table">
        <thead className="border-b bg-muted/30">
          <tr>
            <th className={cn(th, 'text-left')}>姓名</th>
            <th className={cn(th, 'text-left')}>岗位</th>
            {AMOUNTS.map((a) => (
              <th key={a.key} className={cn(th, 'text-right')}>
                {a.label}
              </th>
            ))}
            <th className={cn(th, 'text-right')}>实发</th>
            <th className={cn(th, 'text-left')}>备注</th>
            <th className={cn(th, 'text-left')}>状态</th>
          </tr>
        </thead>
        <tbody>
          {slips.map((s) => (
            <PayslipRow key={s.id} slip={s} badge={partialBadge(employeeOf(s.employeeId), month)} editable={editable} onAmounts={onAmounts} />
          ))}
        </tbody>
        <tfoot className="border-t bg-muted/30 font-semibold">
          <tr data-testid="payroll-footer">
            <td className={td}>合计</td>
            <td className={td} />
            {AMOUNTS.map((a) => (
              <td key={a.key} className={cn(td, 'text-right tabular-nums')} data-testid={`footer-${a.key}`}>
                {signedAmount(sums[a.key], a.sign)}
              </td>
            ))}
            <td className={cn(td, 'text-right tabular-nums text-primary')} data-testid="footer-net">
              {formatPlain(sums.net)}
            </td>
            <td className={td} />
            <td className={td} />
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
