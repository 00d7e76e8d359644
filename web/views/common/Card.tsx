import type { ReactNode } from 'react';
import { cn } from '../../shell/ui/cn';

export function Card({ className, children, ...rest }: { className?: string; children: ReactNode; 'data-testid'?: string }) {
  return (
    <section className={cn('rounded-xl border bg-card text-card-foreground shadow-sm', className)} {...rest}>
      {children}
    </section>
  );
}

export interface CardHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  actions?: ReactNode;
  className?: string;
}

/** A card's heading row: icon, title with its subtitle, and actions at the right. */
export function CardHeader({ title, subtitle, icon, actions, className }: CardHeaderProps) {
  return (
    <header className={cn('flex flex-wrap items-center gap-3 border-b px-4 py-3', className)}>
      {icon ? <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">{icon}</span> : null}
      {/* The title keeps room for a short heading; the actions wrap below it before it breaks. */}
      <div className="min-w-0 flex-[1_1_8rem]">
        <h2 className="text-sm font-semibold">{title}</h2>
        {subtitle ? <p className="mt-0.5 text-xs text-muted-foreground">{subtitle}</p> : null}
      </div>
      {actions ? <div className="flex flex-wrap items-center gap-2">{actions}</div> : null}
    </header>
  );
}
