import { useEffect, useState } from 'react';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { ErrorBox } from '../../../views/common/Notice';
import { fetchFinanceLog, FINANCE_LOG_LIMIT, logLine, type FinanceLogEntry } from './financeLog';

type LogState = { status: 'loading' } | { status: 'failed'; error: string } | { status: 'loaded'; entries: FinanceLogEntry[] };

/** The latest changes to the ledger as the data service logged them, newest first. */
export function FinanceLogDialog({ onClose }: { onClose: () => void }) {
  const [state, setState] = useState<LogState>({ status: 'loading' });

  useEffect(() => {
    let live = true;
    void fetchFinanceLog().then((answer) => {
      if (!live) return;
      setState(answer.ok ? { status: 'loaded', entries: answer.entries } : { status: 'failed', error: answer.error });
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-2xl" data-testid="finance-log-dialog" title="操作日志" description={`财务记录的新增、修改与删除（最近 ${FINANCE_LOG_LIMIT} 条）`}>
        <div className="mt-3">
          {state.status === 'loading' ? <p className="py-10 text-center text-sm text-muted-foreground">加载中…</p> : null}
          {state.status === 'failed' ? <ErrorBox>{state.error}</ErrorBox> : null}
          {state.status === 'loaded' && state.entries.length === 0 ? (
            <p className="py-10 text-center text-sm text-muted-foreground">暂无操作日志</p>
          ) : null}
          {state.status === 'loaded' && state.entries.length > 0 ? (
            <ol className="max-h-[60vh] divide-y overflow-y-auto rounded-lg border text-sm">
              {state.entries.map((entry, i) => (
                <li key={entry.id || i} className="px-3 py-2 tabular-nums" data-testid="finance-log-entry" data-action={entry.action}>
                  {logLine(entry)}
                </li>
              ))}
            </ol>
          ) : null}
        </div>
      </DialogContent>
    </Dialog>
  );
}
