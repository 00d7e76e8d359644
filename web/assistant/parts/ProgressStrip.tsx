import { Loader2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { progressText } from '../conversation';

/** Shown while a task runs: what the agent is probably doing, and the seconds since it began. */
export function ProgressStrip() {
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setSeconds((s) => s + 1), 1000);
    return () => clearInterval(timer);
  }, []);
  return (
    <div data-testid="assistant-progress" role="status" className="flex shrink-0 items-center gap-2 border-b bg-primary/10 px-3 py-1.5 text-xs text-primary">
      <Loader2 className="size-3.5 animate-spin" aria-hidden />
      <span className="min-w-0 flex-1 truncate">{progressText(seconds)}</span>
      <span className="tabular-nums text-muted-foreground">{seconds}s</span>
    </div>
  );
}
