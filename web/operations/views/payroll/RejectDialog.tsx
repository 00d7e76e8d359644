// The prompt for the reason of a rejection ("请输入驳回理由"); an empty reason is not taken.

import { useState } from 'react';
import { Button } from '../../../shell/ui/button';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { ErrorBox } from '../../../views/common/Notice';
import { inputClass } from '../../../views/common/fields';
import { cn } from '../../../shell/ui/cn';

export const REASON_EMPTY = '驳回理由不能为空';

export function RejectDialog({ month, onReject, onClose }: { month: string; onReject: (reason: string) => void; onClose: () => void }) {
  const [reason, setReason] = useState('');
  const [error, setError] = useState('');
  const submit = () => {
    if (!reason.trim()) {
      setError(REASON_EMPTY);
      return;
    }
    onReject(reason.trim());
  };
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title="驳回" description={`${month} 的工资单将退回给财务修改。`} data-testid="reject-dialog">
        <label className="mt-4 block space-y-1.5">
          <span className="block text-xs font-medium text-muted-foreground">请输入驳回理由</span>
          <textarea
            autoFocus
            rows={3}
            value={reason}
            onChange={(e) => {
              setReason(e.target.value);
              setError('');
            }}
            className={cn(inputClass, 'h-auto py-2')}
          />
        </label>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            取消
          </Button>
          <Button variant="destructive" onClick={submit}>
            驳回
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
