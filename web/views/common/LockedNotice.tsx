import { Lock } from 'lucide-react';

/** What a view shows in place of itself to someone without the right to it. */
export function LockedNotice({ text, detail }: { text: string; detail?: string }) {
  return (
    <div className="flex min-h-[320px] flex-col items-center justify-center gap-3 text-center" data-testid="locked-notice">
      <span className="flex size-12 items-center justify-center rounded-xl bg-secondary text-muted-foreground">
        <Lock className="size-6" aria-hidden />
      </span>
      <p className="text-sm font-medium">{text}</p>
      {detail ? <p className="text-xs text-muted-foreground">{detail}</p> : null}
    </div>
  );
}
