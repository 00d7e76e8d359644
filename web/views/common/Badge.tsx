import type { ReactNode } from 'react';
import { cn } from '../../shell/ui/cn';

export type BadgeTone = 'neutral' | 'amber' | 'blue' | 'green' | 'red' | 'muted';

const TONES: Record<BadgeTone, string> = {
  neutral: 'border-border bg-secondary text-secondary-foreground',
  amber: 'border-amber-500/30 bg-amber-500/10 text-amber-300',
  blue: 'border-sky-500/30 bg-sky-500/10 text-sky-300',
  green: 'border-emerald-500/30 bg-emerald-500/10 text-emerald-300',
  red: 'border-red-500/30 bg-red-500/10 text-red-300',
  muted: 'border-border bg-transparent text-muted-foreground',
};

export function Badge({ tone = 'neutral', className, children }: { tone?: BadgeTone; className?: string; children: ReactNode }) {
  return (
    <span className={cn('inline-flex items-center gap-1 rounded-md border px-1.5 py-0.5 text-[11px] leading-none font-medium whitespace-nowrap', TONES[tone], className)}>
      {children}
    </span>
  );
}
