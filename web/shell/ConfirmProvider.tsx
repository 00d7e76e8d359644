import { CircleExclamationPoint } from 'lucide-react';
import { createContext, type ReactNode, useCallback, useContext, useEffect, useRef, useState } from 'react';
import { Button } from './ui/button';
import { cn } from './ui/cn';
import { Dialog, DialogContent } from './ui/dialog';

export interface ConfirmOptions {
  title: string;
  /** May contain line breaks. */
  message?: string;
  confirmText?: string;
  cancelText?: string;
  danger?: boolean;
}

export type ConfirmFn = (options: ConfirmOptions) => Promise<boolean>;

const ConfirmContext = createContext<ConfirmFn | null>(null);

interface Pending {
  options: ConfirmOptions;
  resolve: (answer: boolean) => void;
}

/** Provides `confirm`: one dialog at a time, resolving true (confirmed) or false. */
export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const pendingRef = useRef<Pending | null>(null);
  const confirmButton = useRef<HTMLButtonElement>(null);

  const settle = useCallback((answer: boolean) => {
    const current = pendingRef.current;
    if (!current) return;
    pendingRef.current = null;
    setPending(null);
    current.resolve(answer);
  }, []);

  const confirm = useCallback<ConfirmFn>(
    (options) =>
      new Promise<boolean>((resolve) => {
        // A new question replaces one still open, which counts as cancelled.
        pendingRef.current?.resolve(false);
        const next = { options, resolve };
        pendingRef.current = next;
        setPending(next);
      }),
    [],
  );

  useEffect(() => {
    if (!pending) return;
    // While the dialog is open, Enter and Escape belong to it wherever the focus is.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Enter' && event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      settle(event.key === 'Enter');
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [pending, settle]);

  const options = pending?.options;
  const danger = Boolean(options?.danger);
  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      <Dialog open={pending !== null} onOpenChange={(open) => !open && settle(false)}>
        {options ? (
          <DialogContent
            className="max-w-sm"
            data-testid="confirm-dialog"
            onOpenAutoFocus={(event) => {
              event.preventDefault();
              confirmButton.current?.focus();
            }}
            title={
              <span className="flex items-center gap-3">
                <span
                  className={cn(
                    'flex size-9 shrink-0 items-center justify-center rounded-lg',
                    danger ? 'bg-red-500/15 text-red-400' : 'bg-primary/15 text-primary',
                  )}
                >
                  <CircleExclamationPoint className="size-5" aria-hidden />
                </span>
                {options.title}
              </span>
            }
            description={
              options.message ? <span className="block whitespace-pre-line">{options.message}</span> : undefined
            }
          >
            <div className="mt-5 flex justify-end gap-2">
              <Button variant="outline" onClick={() => settle(false)}>
                {options.cancelText ?? '取消'}
              </Button>
              <Button ref={confirmButton} variant={danger ? 'destructive' : 'primary'} onClick={() => settle(true)}>
                {options.confirmText ?? '确定'}
              </Button>
            </div>
          </DialogContent>
        ) : null}
      </Dialog>
    </ConfirmContext.Provider>
  );
}

export function useConfirm(): ConfirmFn {
  const confirm = useContext(ConfirmContext);
  if (!confirm) throw new Error('useConfirm must be used within ConfirmProvider');
  return confirm;
}
