import { Tooltip as T } from 'radix-ui';
import type { ReactNode } from 'react';
import { cn } from './cn';

/** Place once near the root; tooltips share its delay. */
export const TooltipProvider = T.Provider;

export interface TooltipProps {
  content: ReactNode;
  children: ReactNode;
  side?: 'top' | 'right' | 'bottom' | 'left';
  className?: string;
}

/** A small hint shown on hover or focus of its single child element. */
export function Tooltip({ content, children, side = 'top', className }: TooltipProps) {
  return (
    <T.Root delayDuration={300}>
      <T.Trigger asChild>{children}</T.Trigger>
      <T.Portal>
        <T.Content
          side={side}
          sideOffset={6}
          className={cn('z-50 rounded-md border bg-popover px-2 py-1 text-xs text-popover-foreground shadow-md animate-fade-in', className)}
        >
          {content}
        </T.Content>
      </T.Portal>
    </T.Root>
  );
}
