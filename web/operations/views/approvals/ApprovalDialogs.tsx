// The small dialogs of the approvals screen: the detail of one application, the rejection with its
// reason, and the message box that reports an outcome.

import { type FormEvent, useState } from 'react';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { inputClass } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { PENDING, type Approval } from '../../approvalModel';
import { deleteWarning, detailRows, subjectName } from './approvalText';

export function ApprovalDetailDialog({
  approval: a,
  canDelete,
  onDelete,
  onClose,
}: {
  approval: Approval;
  canDelete: boolean;
  onDelete: (a: Approval) => void;
  onClose: () => void;
}) {
  const rows = detailRows(a);
  const processed = a.status !== PENDING;
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-lg" data-testid="approval-detail" title={`${a.type}申请 · ${subjectName(a)}`} description={`${a.status} · 由 ${a.applicantName} 提交`}>
        <dl className="mt-4 max-h-[60vh] divide-y overflow-y-auto rounded-lg border text-sm">
          {rows.map((row) => (
            <div key={row.label} className="grid grid-cols-[7rem_1fr] gap-3 px-3 py-2" data-row={row.label}>
              <dt className="text-muted-foreground">{row.label}</dt>
              <dd className={cn('min-w-0 break-words whitespace-pre-line', row.danger && 'text-red-400')}>{row.value}</dd>
            </div>
          ))}
        </dl>
        {processed && canDelete ? (
          <p className="mt-3 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-xs leading-relaxed text-amber-200" data-testid="approval-detail-warning">
            {deleteWarning(a)}
          </p>
        ) : null}
        <div className="mt-4 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            关闭
          </Button>
          {processed && canDelete ? (
            <Button variant="destructive" onClick={() => onDelete(a)}>
              删除申请单
            </Button>
          ) : null}
        </div>
      </DialogContent>
    </Dialog>
  );
}

export function RejectDialog({
  approval: a,
  onReject,
  onClose,
}: {
  approval: Approval;
  /** Answers the store's error, or null on success. */
  onReject: (reason: string) => Promise<string | null>;
  onClose: () => void;
}) {
  const [reason, setReason] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!reason.trim()) return setError('请填写驳回理由');
    setBusy(true);
    const problem = await onReject(reason);
    setBusy(false);
    if (problem !== null) return setError(problem || '操作失败');
    onClose();
  };
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent className="max-w-md" data-testid="reject-dialog" title="驳回申请" description={`${a.type} · ${subjectName(a)}`}>
        <form onSubmit={(e) => void submit(e)} className="mt-4 space-y-3" noValidate>
          <label className="block space-y-1.5">
            <span className="block text-xs font-medium text-muted-foreground">驳回理由（必填）</span>
            <textarea value={reason} onChange={(e) => setReason(e.target.value)} rows={3} autoFocus className={cn(inputClass, 'h-auto py-2')} />
          </label>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={onClose} disabled={busy}>
              取消
            </Button>
            <Button type="submit" variant="destructive" disabled={busy}>
              确认驳回
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}

export interface Message {
  ok: boolean;
  text: string;
}

/** A message box: the text (line breaks kept) and one button. */
export function MessageDialog({ message, onClose }: { message: Message; onClose: () => void }) {
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md" data-testid="approval-message" data-ok={message.ok} title={message.ok ? '操作成功' : '请注意'}>
        <p className={cn('mt-3 text-sm leading-relaxed whitespace-pre-line', message.ok ? 'text-foreground' : 'text-amber-200')} data-testid="approval-message-text">
          {message.text}
        </p>
        <div className="mt-5 flex justify-end">
          <Button onClick={onClose} autoFocus>
            知道了
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
