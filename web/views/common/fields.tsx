import type { ComponentProps, ReactNode } from 'react';
import { cn } from '../../shell/ui/cn';

export const inputClass =
  'h-9 w-full rounded-md border border-input bg-transparent px-3 text-sm outline-none transition-colors placeholder:text-muted-foreground focus:border-ring disabled:cursor-not-allowed disabled:opacity-50';

/** A labelled form row; the label names the control inside it. */
export function Field({ label, hint, children, className }: { label: string; hint?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <label className={cn('block space-y-1.5', className)}>
      <span className="block text-xs font-medium text-muted-foreground">{label}</span>
      {children}
      {hint ? <span className="block text-[11px] leading-relaxed text-muted-foreground/80">{hint}</span> : null}
    </label>
  );
}

export function TextInput({ className, ...props }: ComponentProps<'input'>) {
  return <input className={cn(inputClass, className)} {...props} />;
}

export function SearchInput({ className, ...props }: ComponentProps<'input'>) {
  return <input type="search" className={cn(inputClass, 'h-8 w-56 text-xs', className)} {...props} />;
}
