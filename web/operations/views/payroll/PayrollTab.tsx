// The "工资表" tab of the staff screen: one month's payroll at a time. The month's phase decides
// the step bar and the buttons: payroll clerks (STAFF_PAYROLL) generate, fill in, submit, pay and
// revoke; approvers (STAFF_APPROVE) approve or reject. A paid month links to the expense it booked.

import { ChevronLeft, ChevronRight, CircleAlert, FileSpreadsheet, Trash2, Wallet, X } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { todayText } from '../../../shell/dateRange';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Select } from '../../../shell/ui/select';
import { compareZh } from '../../../stores/normalize';
import { Card, CardHeader } from '../../../views/common/Card';
import { IconAction } from '../../../views/common/IconAction';
import { ErrorBox, SuccessBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { useEmployees, useStaffLists } from '../../employeesBindings';
import { approveAll, generateMonth, getPayslips, hasPayslips, payAll, payrollStats, rejectAll, resetMonth, revokePayment, submitForApproval, updateAmounts } from '../../payroll';
import { currentUserName, usePayroll, usePayrollMonth, usePayslipMonths } from '../../payrollBindings';
import { netTotal, payableSlips, PENDING, type Payslip, type PayslipAmounts } from '../../payrollModel';
import { exportPayrollMonth } from './exportPayroll';
import { PaidBadge } from './PaymentTrace';
import { PayDialog } from './PayDialog';
import { PayrollTable } from './PayrollTable';
import { amountsEditable, lastAction, monthOptions, neighbours, shownMonth, STEPS, stepStates, tableDescription } from './payrollView';
import { RejectDialog } from './RejectDialog';

export interface PayrollTabProps {
  can: (key: string) => boolean;
}

type Notice = { tone: 'error' | 'success' | 'warn'; lines: string[] };

const navButton =
  'inline-flex size-8 items-center justify-center rounded-md border border-input text-muted-foreground hover:bg-accent hover:text-foreground disabled:pointer-events-none disabled:opacity-35';

export function PayrollTab({ can }: PayrollTabProps) {
  const canPayroll = can(PERM.STAFF_PAYROLL);
  const canApprove = can(PERM.STAFF_APPROVE);
  const canCheckBooks = can(PERM.FINANCE_VIEW);
  const confirm = useConfirm();
  const { loaded, offline } = usePayroll();
  const { employees } = useEmployees();
  const { posts } = useStaffLists();
  const withPayslips = usePayslipMonths();

  const [picked, setPicked] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [paying, setPaying] = useState(false);
  const [rejecting, setRejecting] = useState(false);
  const [exporting, setExporting] = useState(false);

  const current = todayText().slice(0, 7);
  const baseOptions = useMemo(() => monthOptions(current, withPayslips), [current, withPayslips]);
  const month = shownMonth(picked, baseOptions, hasPayslips);
  const options = useMemo(() => monthOptions(current, withPayslips, month), [current, withPayslips, month]);
  const { older, newer } = neighbours(options, month);
  const view = usePayrollMonth(month);
  const { stats, phase } = view;

  const employeeById = useMemo(() => new Map(employees.map((e) => [e.id, e])), [employees]);
  const employeeOf = useCallback((id: string) => employeeById.get(id) ?? null, [employeeById]);
  const slips = useMemo(() => {
    const place = (post: string) => {
      const at = posts.indexOf(post);
      return at < 0 ? posts.length : at;
    };
    return [...view.slips].sort((a, b) => place(a.post) - place(b.post) || compareZh(a.name, b.name));
  }, [view.slips, posts]);

  const editable = amountsEditable(phase, canPayroll);
  const pick = (next: string) => {
    setPicked(next);
    setNotice(null);
  };

  /** Runs one store operation at a time; a failure shows the store's error or the fallback. */
  const run = async <R extends { ok: boolean; error?: string }>(work: () => Promise<R>, fallback: string, done?: (result: R) => void) => {
    setBusy(true);
    try {
      const result = await work();
      if (!result.ok) setNotice({ tone: 'error', lines: [errorText(result.error, fallback)] });
      else {
        setNotice(null);
        done?.(result);
      }
      return result;
    } finally {
      setBusy(false);
    }
  };

  const generate = async (again: boolean) => {
    if (again) {
      const yes = await confirm({
        title: '重新生成',
        message: `${month} 的工资单将按员工档案重新核对：补上本月有工作时间的员工，清理没有工作时间的员工；已有的工资单和已填写的金额保持不变。`,
        confirmText: '重新生成',
      });
      if (!yes) return;
    }
    setPicked(month);
    await run(
      () => generateMonth(month),
      '生成失败',
      (r) => {
        if (!r.ok) return;
        if (r.warnings.length > 0) setNotice({ tone: 'warn', lines: r.warnings });
        else if (r.removed.length > 0) setNotice({ tone: 'warn', lines: [`已清理本月无工作时间的工资单：${r.removed.join('、')}`] });
      },
    );
  };

  const submit = () => run(() => submitForApproval(month, currentUserName()), '提交失败');

  const approve = async () => {
    const waiting = getPayslips(month).filter((s) => s.status === PENDING);
    const yes = await confirm({
      title: '审批通过',
      message: `${month} 共 ${waiting.length} 张工资单，合计 ${formatMoney(netTotal(waiting))}。\n通过后可执行发放。`,
      confirmText: '通过',
    });
    if (!yes) return;
    await run(() => approveAll(month, currentUserName()), '审批失败');
  };

  const reject = async (reason: string) => {
    setRejecting(false);
    await run(() => rejectAll(month, currentUserName(), reason), '驳回失败');
  };

  const revoke = async () => {
    const yes = await confirm({ title: '撤销发放', message: `${month} 的发放记录将被撤销，同时删除写入财务账目的工资支出。`, confirmText: '撤销发放', danger: true });
    if (!yes) return;
    await run(() => revokePayment(month), '撤销失败');
  };

  const clear = async () => {
    const yes = await confirm({ title: '清空本月工资单', message: `${month} 的工资单将被清除。`, confirmText: '清空', danger: true });
    if (!yes) return;
    setPicked(month);
    await run(() => resetMonth(month), '清空失败');
  };

  const pay = async (accountId: string) => {
    setBusy(true);
    const result = await payAll(month, currentUserName(), accountId);
    setBusy(false);
    if (result.ok) {
      setPaying(false);
      setNotice({ tone: 'success', lines: [`已发放 ${result.count} 人，合计 ${formatMoney(result.amount)}，已记入财务账目`] });
    }
    return result;
  };

  const runExport = async () => {
    setExporting(true);
    const result = await exportPayrollMonth(month);
    setExporting(false);
    if (!result.ok) {
      if (!result.cancelled) setNotice({ tone: 'error', lines: [result.error] });
    } else setNotice({ tone: 'success', lines: [result.path ? `已导出到 ${result.path}` : `已导出「${result.fileName}」`] });
  };

  const onAmounts = useCallback(
    (id: string, changes: Partial<PayslipAmounts>) => {
      const result = updateAmounts(month, id, changes);
      if (!result.ok) setNotice({ tone: 'error', lines: [result.error] });
    },
    [month],
  );

  const known = loaded && !offline;
  const figure = (value: string) => (known ? value : '—');
  const payable: readonly Payslip[] = payableSlips(view.slips);
  const steps = stepStates(phase);
  const others = options.filter((m) => m !== month);
  const rejection = view.slips.find((s) => s.status === '已驳回');

  return (
    <div className="space-y-4" data-testid="payroll-tab" data-phase={phase} data-month={month}>
      <div className="flex flex-wrap items-center gap-3">
        <span className="flex items-center gap-2">
          <button type="button" title="上一个月份" aria-label="上一个月份" className={navButton} disabled={!older} onClick={() => older && pick(older)}>
            <ChevronLeft className="size-4" aria-hidden />
          </button>
          <Select aria-label="选择月份" value={month} onValueChange={pick} options={options.map((m) => ({ value: m, label: m }))} className="h-8 w-32 text-sm" />
          <button type="button" title="下一个月份" aria-label="下一个月份" className={navButton} disabled={!newer} onClick={() => newer && pick(newer)}>
            <ChevronRight className="size-4" aria-hidden />
          </button>
        </span>
        <div className="ml-auto flex flex-wrap items-center gap-2" data-testid="payroll-actions">
          {phase === 'draft' && canPayroll ? (
            <>
              <Button variant="outline" size="sm" disabled={busy} onClick={() => void generate(true)}>
                重新生成
              </Button>
              <Button size="sm" disabled={busy} onClick={() => void submit()}>
                提交审批
              </Button>
            </>
          ) : null}
          {phase === 'rejected' && canPayroll ? (
            <Button size="sm" disabled={busy} onClick={() => void submit()}>
              修改后重新提交
            </Button>
          ) : null}
          {phase === 'pending' && canApprove ? (
            <>
              <Button variant="outline" size="sm" disabled={busy} onClick={() => setRejecting(true)}>
                驳回
              </Button>
              <Button size="sm" disabled={busy} onClick={() => void approve()}>
                审批通过
              </Button>
            </>
          ) : null}
          {phase === 'approved' && canPayroll ? (
            <Button size="sm" disabled={busy} onClick={() => setPaying(true)}>
              <Wallet className="size-3.5" aria-hidden />
              发放工资
            </Button>
          ) : null}
          {phase === 'paid' ? <PaidBadge slips={view.slips} canCheck={canCheckBooks} /> : null}
          {phase === 'paid' && canPayroll ? (
            <Button variant="outline" size="sm" disabled={busy} onClick={() => void revoke()}>
              撤销发放
            </Button>
          ) : null}
          {canPayroll && (phase === 'draft' || phase === 'rejected' || phase === 'approved') ? (
            <IconAction icon={Trash2} label="清空本月工资单，可重新生成" danger disabled={busy} onClick={() => void clear()} />
          ) : null}
          {canPayroll && phase !== 'empty' ? (
            <Button variant="outline" size="sm" disabled={exporting} onClick={() => void runExport()} title={`导出 ${month} 的工资表与工资条`}>
              <FileSpreadsheet className="size-3.5" aria-hidden />
              {exporting ? '导出中…' : '导出 Excel'}
            </Button>
          ) : null}
        </div>
      </div>

      <ol className="flex flex-wrap items-center gap-2 text-xs" aria-label="工资流程" data-testid="payroll-steps">
        {STEPS.map((label, i) => (
          <li key={label} className="flex items-center gap-2" data-state={steps[i]}>
            <span
              className={cn(
                'inline-flex items-center gap-1.5 rounded-full border px-2.5 py-1',
                steps[i] === 'done' && 'border-emerald-500/30 bg-emerald-500/10 text-emerald-300',
                steps[i] === 'current' && 'border-primary bg-primary/15 font-semibold text-primary',
                steps[i] === 'todo' && 'border-border text-muted-foreground',
              )}
              aria-current={steps[i] === 'current' ? 'step' : undefined}
            >
              <span className="tabular-nums">{steps[i] === 'done' ? '✓' : i + 1}</span>
              {label}
            </span>
            {i < STEPS.length - 1 ? <span className="h-px w-4 bg-border" aria-hidden /> : null}
          </li>
        ))}
      </ol>

      {lastAction(view.slips, phase) ? (
        <p className="text-xs text-muted-foreground" data-testid="payroll-last-action">
          {lastAction(view.slips, phase)}
        </p>
      ) : null}

      {phase === 'rejected' && rejection ? (
        <p className="rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-300" data-testid="reject-reason">
          {rejection.reviewedBy || '审批人'} 驳回了本月工资单：{rejection.rejectReason || '—'}
        </p>
      ) : null}

      {offline ? (
        <p className="text-xs text-muted-foreground" data-testid="payroll-offline">
          数据服务不可用，工资表需联网后操作；已生成的金额仍可在本机填写，联网后同步。
        </p>
      ) : null}

      {notice ? (
        <div data-testid="payroll-notice">
          {notice.tone === 'error' ? <ErrorBox>{notice.lines.join('\n')}</ErrorBox> : null}
          {notice.tone === 'success' ? <SuccessBox>{notice.lines.join('\n')}</SuccessBox> : null}
          {notice.tone === 'warn' ? (
            <div role="status" className="flex items-start gap-2 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-200">
              <CircleAlert className="mt-0.5 size-4 shrink-0" aria-hidden />
              <ul className="min-w-0 flex-1 space-y-0.5" data-testid="payroll-warnings">
                {notice.lines.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
              <button type="button" title="关闭提示" aria-label="关闭提示" onClick={() => setNotice(null)} className="rounded p-0.5 text-amber-200/80 hover:bg-amber-500/20">
                <X className="size-4" aria-hidden />
              </button>
            </div>
          ) : null}
        </div>
      ) : null}

      {phase !== 'empty' ? (
        <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
          <Figure testId="card-total" title="实发合计" value={figure(formatMoney(stats.total))} caption={`${figure(String(stats.count))} 人`} />
          <Figure testId="card-draft" title="草稿" value={figure(`${stats.draft} 人`)} />
          <Figure testId="card-pending" title="待审批" value={figure(`${stats.pending} 人`)} highlight={known && stats.pending > 0 ? 'amber' : undefined} />
          <Figure testId="card-paid" title="已发放" value={figure(`${stats.paid} 人`)} highlight={known && stats.paid > 0 ? 'green' : undefined} />
        </div>
      ) : null}

      <Card data-testid="payroll-card">
        <CardHeader title="工资表" subtitle={<span data-testid="payroll-description">{tableDescription(month, stats.count, editable)}</span>} />
        {phase === 'empty' ? (
          <div className="grid gap-4 p-4 md:grid-cols-[1fr_16rem]">
            <div className="flex flex-col items-center justify-center gap-3 rounded-lg border border-dashed py-10 text-center" data-testid="payroll-empty">
              <p className="text-sm font-semibold">{month} 尚未生成工资表</p>
              <p className="text-xs text-muted-foreground">生成后会从员工档案带出姓名、岗位、基本工资</p>
              {canPayroll ? (
                <Button size="sm" disabled={busy || !loaded} onClick={() => void generate(false)}>
                  立即生成
                </Button>
              ) : null}
              {!loaded ? <p className="text-xs text-muted-foreground">正在从数据服务加载工资表…</p> : null}
            </div>
            <div className="rounded-lg border p-3" data-testid="other-months">
              <p className="mb-2 text-xs font-medium text-muted-foreground">其他月份</p>
              {others.length === 0 ? <p className="px-2 py-1 text-xs text-muted-foreground">没有其他月份的工资表</p> : null}
              <ul className="space-y-1">
                {others.map((m) => {
                  const count = payrollStats(m).count;
                  return (
                    <li key={m}>
                      <button type="button" onClick={() => pick(m)} className="flex w-full items-center justify-between rounded-md px-2 py-1 text-sm hover:bg-accent">
                        <span>{m}</span>
                        <span className="text-xs text-muted-foreground">{count > 0 ? `${count} 人` : '未生成'}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
            </div>
          </div>
        ) : (
          <PayrollTable month={month} slips={slips} employeeOf={employeeOf} editable={editable} onAmounts={onAmounts} />
        )}
      </Card>

      {paying ? <PayDialog month={month} count={payable.length} sum={netTotal(payable)} onPay={pay} onClose={() => setPaying(false)} /> : null}
      {rejecting ? <RejectDialog month={month} onReject={(reason) => void reject(reason)} onClose={() => setRejecting(false)} /> : null}
    </div>
  );
}

function Figure({ testId, title, value, caption, highlight }: { testId: string; title: string; value: string; caption?: string; highlight?: 'amber' | 'green' }) {
  return (
    <Card className={cn('p-4', highlight === 'amber' && 'border-amber-500/40 bg-amber-500/5', highlight === 'green' && 'border-emerald-500/40 bg-emerald-500/5')} data-testid={testId}>
      <p className="text-xs text-muted-foreground">{title}</p>
      <p
        className={cn('mt-1 text-2xl font-semibold tabular-nums', highlight === 'amber' && 'text-amber-300', highlight === 'green' && 'text-emerald-300')}
        data-testid={`${testId}-value`}
      >
        {value}
      </p>
      {caption ? <p className="mt-1 text-xs text-muted-foreground">{caption}</p> : null}
    </Card>
  );
}
