// The applications of one tab ("待审批" or "已处理"): one row each, with the buttons the user's
// rights allow. Approvers see "删除" on pending applications too, where it explains why a pending
// application cannot be deleted. Long lists are shown a page at a time.

import { Check, Eye, Trash, X } from 'lucide-react';
import { memo, useState } from 'react';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Badge, type BadgeTone } from '../../../views/common/Badge';
import { APPROVED, PENDING, REJECTED, type Approval } from '../../approvalModel';
import { amountText, reviewerText, subjectName } from './approvalText';

export const PAGE_SIZE = 30;

const TYPE_TONE: Record<string, { tone: BadgeTone; className?: string }> = {
  入职: { tone: 'green' },
  离职: { tone: 'red' },
  复职: { tone: 'blue' },
  调岗: { tone: 'amber' },
  报销: { tone: 'neutral', className: 'border-violet-500/30 bg-violet-500/10 text-violet-300' },
};

const STATUS_TONE: Record<string, BadgeTone> = { [PENDING]: 'amber', [APPROVED]: 'green', [REJECTED]: 'red' };

export function TypeBadge({ type }: { type: string }) {
  const look = TYPE_TONE[type] ?? { tone: 'neutral' as const };
  return (
    <Badge tone={look.tone} className={look.className}>
      {type}
    </Badge>
  );
}

export function StatusBadge({ status }: { status: string }) {
  return <Badge tone={STATUS_TONE[status] ?? 'neutral'}>{status}</Badge>;
}

export interface ApprovalActions {
  onView: (a: Approval) => void;
  /** Present for users who may decide. */
  onApprove?: (a: Approval) => void;
  onReject?: (a: Approval) => void;
  onDelete?: (a: Approval) => void;
}

export interface ApprovalListProps {
  items: readonly Approval[];
  actions: ApprovalActions;
  /** Ids with a decision under way (their buttons are disabled). */
  busy: ReadonlySet<string>;
  empty: string;
}

export function ApprovalList({ items, actions, busy, empty }: ApprovalListProps) {
  const [shown, setShown] = useState(PAGE_SIZE);
  if (items.length === 0) {
    return (
      <p className="py-12 text-center text-sm text-muted-foreground" data-testid="approvals-empty">
        {empty}
      </p>
    );
  }
  const visible = items.slice(0, shown);
  return (
    <div>
      <ul className="divide-y" data-testid="approvals-list">
        {visible.map((a) => (
          <ApprovalItem key={a.id} approval={a} actions={actions} busy={busy.has(a.id)} />
        ))}
      </ul>
      {items.length > shown ? (
        <div className="border-t p-3 text-center">
          <Button variant="ghost" size="sm" onClick={() => setShown((n) => n + PAGE_SIZE)}>
            显示更多（还有 {items.length - shown} 条）
          </Button>
        </div>
      ) : null}
    </div>
  );
}

const ApprovalItem = memo(function ApprovalItem({ approval: a, actions, busy }: { approval: Approval; actions: ApprovalActions; busy: boolean }) {
  const pending = a.status === PENDING;
  const post = typeof a.payload.post === 'string' && a.payload.post ? a.payload.post : '';
  const amount = amountText(a);
  const reviewer = reviewerText(a);
  return (
    <li className="flex flex-wrap items-start gap-3 px-4 py-3 hover:bg-accent/20" data-testid="approval-item" data-id={a.id} data-type={a.type} data-status={a.status}>
      <div className="min-w-0 flex-1 space-y-1">
        <div className="flex flex-wrap items-center gap-2">
          <TypeBadge type={a.type} />
          <span className="font-medium" data-testid="approval-name">
            {subjectName(a)}
          </span>
          <StatusBadge status={a.status} />
        </div>
        <p className="flex flex-wrap gap-x-4 gap-y-0.5 text-xs text-muted-foreground">
          <span>申请人：{a.applicantName || '—'}</span>
          <span className="tabular-nums">{a.submittedAt}</span>
          {post ? <span>岗位：{post}</span> : null}
          {amount ? <span className="text-foreground tabular-nums">金额：{amount}</span> : null}
          {reviewer ? <span>审批人：{reviewer}</span> : null}
        </p>
        {a.status === REJECTED && a.rejectReason ? <p className="text-xs text-red-400">驳回理由：{a.rejectReason}</p> : null}
      </div>
      <div className="flex shrink-0 items-center gap-1">
        <Button variant="ghost" size="sm" onClick={() => actions.onView(a)}>
          <Eye className="size-3.5" aria-hidden />
          查看
        </Button>
        {pending && actions.onApprove ? (
          <Button size="sm" disabled={busy} onClick={() => actions.onApprove?.(a)} className="bg-emerald-600 text-white hover:bg-emerald-600/90">
            <Check className="size-3.5" aria-hidden />
            通过
          </Button>
        ) : null}
        {pending && actions.onReject ? (
          <Button variant="outline" size="sm" disabled={busy} onClick={() => actions.onReject?.(a)} className="text-red-400">
            <X className="size-3.5" aria-hidden />
            驳回
          </Button>
        ) : null}
        {actions.onDelete ? (
          <button
            type="button"
            title={`删除${a.type}申请（不影响已生效的业务变更）`}
            onClick={() => actions.onDelete?.(a)}
            className={cn('inline-flex h-8 items-center gap-1 rounded-md px-2 text-xs text-red-400 hover:bg-red-500/10 hover:text-red-300')}
          >
            <Trash className="size-3.5" aria-hidden />
            删除
          </button>
        ) : null}
      </div>
    </li>
  );
});
