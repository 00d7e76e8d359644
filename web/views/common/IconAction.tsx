import type { LucideIcon } from 'lucide-react';
import { cn } from '../../shell/ui/cn';
import { Tooltip } from '../../shell/ui/tooltip';

export interface IconActionProps {
  icon: LucideIcon;
  /** The accessible name of the button. */
  label: string;
  /** The tooltip; the label when omitted. */
  tip?: string;
  onClick?: () => void;
  disabled?: boolean;
  danger?: boolean;
}

/**
 * A small icon button with a tooltip. A disabled button gets no pointer events, so the tooltip
 * hangs on a focusable wrapper that still tells why the action is not available.
 */
export function IconAction({ icon: Icon, label, tip, onClick, disabled, danger }: IconActionProps) {
  const button = (
    <button
      type="button"
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className={cn(
        'inline-flex size-7 items-center justify-center rounded-md text-muted-foreground transition-colors',
        'hover:bg-accent hover:text-foreground disabled:pointer-events-none disabled:opacity-35',
        danger && 'text-red-400 hover:bg-red-500/10 hover:text-red-300',
      )}
    >
      <Icon className="size-4" aria-hidden />
    </button>
  );
  return (
    <Tooltip content={tip ?? label}>
      {disabled ? (
        <span tabIndex={0} className="inline-flex rounded-md" data-disabled-action={label}>
          {button}
        </span>
      ) : (
        button
      )}
    </Tooltip>
  );
}
