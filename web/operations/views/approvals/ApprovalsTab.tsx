// The "审批" tab of the staff screen: the figures, the pending and processed applications with
// their type filter, filing an application (STAFF_APPLY), and approving, rejecting and deleting
// (STAFF_APPROVE). Approving makes the application take effect at once; the outcome, including
// a login account that could not be created or disabled, shows in a message box.

import { ClipboardCheck, Plus } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Select } from '../../../shell/ui/select';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../../shell/ui/tabs';
import { Card, CardHeader } from '../../../views/common/Card';
import { PENDING, type Approval } from '../../approvalModel';
import { APPROVAL_TYPES, approve, deleteApproval, reject, submitApproval } from '../../approvals';
import { ALL_TYPES, signedInPerson, useApprovalLists } from '../../approvalsBindings';
import { ApplicationForm } from './ApplicationForm';
import { ApprovalDetailDialog, MessageDialog, RejectDialog, type Message } from './ApprovalDialogs';
import { ApprovalList, type ApprovalActions } from './ApprovalList';
import { approveOutcome, approveQuestion, deleteQuestion, PENDING_DELETE_REFUSED } from './approvalText';

export interface ApprovalsTabProps {
  can: (key: string) => boolean;
}

const TYPE_OPTIONS = [{ value: ALL_TYPES, label: '全部类型' }, ...APPROVAL_TYPES.map((t) => ({ value: t, label: t }))];

type Tab = 'pending' | 'processed';

export function ApprovalsTab({ can }: ApprovalsTabProps) {
  const confirm = useConfirm();
  const canApprove = can(PERM.STAFF_APPROVE);
  const canApply = can(PERM.STAFF_APPLY);

  const [type, setType] = useState<string>(ALL_TYPES);
  const [tab, setTab] = useState<Tab>('pending');
  const [filing, setFiling] = useState(false);
  const [detail, setDetail] = useState<Approval | null>(null);
  const [rejecting, setRejecting] = useState<Approval | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());

  const { pending, processed, stats, loaded, offline } = useApprovalLists(type);
  const known = loaded && !offline;
  const figure = (n: number) => (known ? String(n) : '—');

  const mark = useCallback((id: string, on: boolean) => {
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);

  const onApprove = useCallback(
    async (a: Approval) => {
      const question = approveQuestion(a);
      if (!(await confirm({ ...question, confirmText: '通过' }))) return;
      mark(a.id, true);
      try {
        const me = signedInPerson();
        const result = await approve(a.id, me.username, me.name);
        setMessage(approveOutcome(result));
      } finally {
        mark(a.id, false);
      }
    },
    [confirm, mark],
  );

  const onDelete = useCallback(
    async (a: Approval) => {
      const question = deleteQuestion(a);
      if (!question) {
        setMessage({ ok: false, text: PENDING_DELETE_REFUSED });
        return;
      }
      if (!(await confirm({ ...question, confirmText: '删除', danger: true }))) return;
      setDetail(null);
      deleteApproval(a.id);
    },
    [confirm],
  );

  const actions = useMemo<ApprovalActions>(
    () => ({
      onView: setDetail,
      ...(canApprove ? { onApprove: (a: Approval) => void onApprove(a), onReject: setRejecting, onDelete: (a: Approval) => void onDelete(a) } : {}),
    }),
    [canApprove, onApprove, onDelete],
  );

  const file = (kind: string, payload: Record<string, unknown>) => {
    const me = signedInPerson();
    submitApproval({ type: kind, applicant: me.username, applicantName: me.name, payload });
    setFiling(false);
    setTab('pending');
  };

  return (
    <div className="space-y-4" data-testid="staff-approvals">
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
        <FigureCard testId="approvals-total" title="申请总数" value={figure(stats.total)} caption="全部历史记录" />
        <FigureCard testId="approvals-pending" title="待审批" value={figure(stats.pending)} caption="需要处理" highlight={known && stats.pending > 0} />
        <FigureCard testId="approvals-approved" title="已通过" value={figure(stats.approved)} caption="已生效" />
        <FigureCard testId="approvals-rejected" title="已驳回" value={figure(stats.rejected)} caption="未通过" />
      </div>

      <Card data-testid="approvals-card">
        <CardHeader
          icon={<ClipboardCheck className="size-4" aria-hidden />}
          title="员工审批"
          subtitle={canApprove ? '你可以审批申请' : '你可以提交申请，审批需店长或老板处理'}
          actions={
            <>
              <Select aria-label="申请类型筛选" value={type} onValueChange={setType} options={TYPE_OPTIONS} className="h-8 w-28 text-xs" />
              {canApply ? (
                <Button size="sm" onClick={() => setFiling(true)}>
                  <Plus className="size-4" aria-hidden />
                  发起申请
                </Button>
              ) : null}
            </>
          }
        />
        <Tabs value={tab} onValueChange={(v) => setTab(v as Tab)} className="p-3">
          <TabsList aria-label="审批状态">
            <TabsTrigger value="pending">
              待审批
              {stats.pending > 0 ? (
                <span className="ml-1.5 rounded-full bg-amber-500/20 px-1.5 text-[11px] text-amber-300 tabular-nums" data-testid="pending-badge">
                  {stats.pending}
                </span>
              ) : null}
            </TabsTrigger>
            <TabsTrigger value="processed">已处理</TabsTrigger>
          </TabsList>
          <TabsContent value="pending" className="mt-3 rounded-lg border">
            {tab === 'pending' ? <ApprovalList key={`p-${type}`} items={pending} actions={actions} busy={busy} empty={loaded ? '暂无待审批的申请' : '正在加载申请…'} /> : null}
          </TabsContent>
          <TabsContent value="processed" className="mt-3 rounded-lg border">
            {tab === 'processed' ? <ApprovalList key={`d-${type}`} items={processed} actions={actions} busy={busy} empty={loaded ? '暂无已处理的申请' : '正在加载申请…'} /> : null}
          </TabsContent>
        </Tabs>
      </Card>

      {filing ? <ApplicationForm onSubmit={file} onClose={() => setFiling(false)} /> : null}
      {detail ? <ApprovalDetailDialog approval={detail} canDelete={canApprove && detail.status !== PENDING} onDelete={(a) => void onDelete(a)} onClose={() => setDetail(null)} /> : null}
      {rejecting ? (
        <RejectDialog
          approval={rejecting}
          onClose={() => setRejecting(null)}
          onReject={async (reason) => {
            mark(rejecting.id, true);
            try {
              const me = signedInPerson();
              const result = await reject(rejecting.id, me.username, me.name, reason);
              return result.ok ? null : result.error || '操作失败';
            } finally {
              mark(rejecting.id, false);
            }
          }}
        />
      ) : null}
      {message ? <MessageDialog message={message} onClose={() => setMessage(null)} /> : null}
    </div>
  );
}

function FigureCard({ testId, title, value, caption, highlight = false }: { testId: string; title: string; value: string; caption: string; highlight?: boolean }) {
  return (
    <Card className={cn('p-4', highlight && 'border-amber-500/50 bg-amber-500/5')} data-testid={testId}>
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className={cn('mt-1 text-2xl font-semibold tabular-nums', highlight && 'text-amber-300')} data-testid={`${testId}-value`}>
        {value}
      </p>
      <p className="mt-1 text-xs text-muted-foreground">{caption}</p>
    </Card>
  );
}
