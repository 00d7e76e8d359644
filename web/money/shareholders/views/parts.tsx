// Small pieces the shareholder tabs share: figure cards, table cells, a busy button and the
// dialog frame of the forms.

import { LoaderCircle } from 'lucide-react';
import type { ReactNode } from 'react';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Card } from '../../../views/common/Card';
import { ErrorBox } from '../../../views/common/Notice';
import { ratioText } from '../shareholders';

export const pct = (ratio: number) => `${ratioText(ratio)}%`;

export function Figure({ label, value, hint, tone, testId }: { label: string; value: string; hint: ReactNode; tone?: 'green' | 'amber'; testId?: string }) {
  return (
    <Card className="px-4 py-3" data-testid={testId}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="mt-1 text-xl font-semibold tabular-nums">{value}</p>
      <p className={cn('mt-0.5 text-[11px] text-muted-foreground', tone === 'green' && 'text-emerald-400', tone === 'amber' && 'text-amber-400')}>{hint}</p>
    </Card>
  );
}

export const th = 'px-3 py-2 text-left text-xs font-medium text-muted-foreground whitespace-nowrap';
export const td = 'px-3 py-2 text-sm whitespace-nowrap';
export const num = 'text-right tabular-nums';

export function Table({ head, children, testId }: { head: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full border-collapse" data-testid={testId}>
        <thead className="border-b bg-muted/30">
          <tr>{head}</tr>
        </thead>
        <tbody className="divide-y">{children}</tbody>
      </table>
    </div>
  );
}

export function Empty({ children }: { children: ReactNode }) {
  return <p className="py-10 text-center text-sm text-muted-foreground">{children}</p>;
}

/** A form in a dialog: closed by Escape, a click outside or "取消"; the confirm button spins while busy. */
export function FormDialog(props: {
  title: string;
  testId: string;
  error: string;
  busy: boolean;
  confirmText?: string;
  onConfirm: () => void;
  onClose: () => void;
  wide?: boolean;
  children: ReactNode;
}) {
  const { title, testId, error, busy, confirmText = '保存', onConfirm, onClose, wide, children } = props;
  return (
    <Dialog open onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent title={title} data-testid={testId} className={wide ? 'max-w-lg' : undefined}>
        <div className="mt-4 space-y-3">{children}</div>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={onClose} disabled={busy}>
            取消
          </Button>
          <Button onClick={onConfirm} disabled={busy}>
            {busy ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : null}
            {confirmText}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

/** A yuan amount typed by the user: a number, or NaN for anything else. */
export const parseAmount = (text: string) => (text.trim() === '' ? Number.NaN : Number(text.trim()));
