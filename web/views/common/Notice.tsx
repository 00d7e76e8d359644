import { CircleCheck, CircleX } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '../../shell/ui/cn';

/** A red box with a failure message (an alert for screen readers). */
export function ErrorBox({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div role="alert" data-testid="error-box" className={cn('flex items-start gap-2 rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-sm text-red-300', className)}>
      <CircleX className="mt-0.5 size-4 shrink-0" aria-hidden />
      <span className="min-w-0 whitespace-pre-line">{children}</span>
    </div>
  );
}

/** A green box with a success message. */
export function SuccessBox({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div role="status" data-testid="success-box" className={cn('flex items-start gap-2 rounded-lg border border-emerald-500/30 bg-emerald-500/10 px-3 py-2 text-sm text-emerald-300', className)}>
      <CircleCheck className="mt-0.5 size-4 shrink-0" aria-hidden />
      <span className="min-w-0">{children}</span>
    </div>
  );
}
