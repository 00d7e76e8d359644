import { Check, Lock } from 'lucide-react';
import { PERM_GROUPS, PERM_LABELS } from '../../auth/permissions';
import { cn } from '../../shell/ui/cn';
import { Tooltip } from '../../shell/ui/tooltip';

export interface PermKeyGridProps {
  ticked: readonly string[];
  onToggle: (key: string) => void;
  /** Why a key cannot be changed, or null when it can. */
  lockReason: (key: string) => string | null;
}

/** Every permission key in its group, as toggles; a locked key shows why in its tooltip. */
export function PermKeyGrid({ ticked, onToggle, lockReason }: PermKeyGridProps) {
  return (
    <div className="@container space-y-3">
      {PERM_GROUPS.map((group) => {
        const count = group.perms.filter((k) => ticked.includes(k)).length;
        return (
          <section key={group.key} data-perm-group={group.key}>
            <header className="mb-1.5 flex items-baseline gap-2">
              <h3 className="text-xs font-semibold">{group.title}</h3>
              <p className="min-w-0 flex-1 truncate text-[11px] text-muted-foreground">{group.desc}</p>
              <span className="text-[11px] text-muted-foreground tabular-nums">
                {count}/{group.perms.length}
              </span>
            </header>
            <div className="grid grid-cols-1 gap-1.5 @xs:grid-cols-2 @2xl:grid-cols-3">
              {group.perms.map((key) => {
                const on = ticked.includes(key);
                const reason = lockReason(key);
                const toggle = (
                  <button
                    type="button"
                    role="checkbox"
                    aria-checked={on}
                    aria-disabled={reason !== null}
                    data-perm={key}
                    onClick={() => reason === null && onToggle(key)}
                    className={cn(
                      'flex items-center gap-2 rounded-md border px-2 py-1.5 text-left text-xs transition-colors',
                      on ? 'border-primary/40 bg-primary/10 text-foreground' : 'border-border text-muted-foreground',
                      reason === null ? 'hover:border-primary/60' : 'cursor-not-allowed opacity-45',
                    )}
                  >
                    <span className={cn('flex size-4 shrink-0 items-center justify-center rounded border', on ? 'border-primary bg-primary text-primary-foreground' : 'border-input')}>
                      {on ? <Check className="size-3" aria-hidden /> : null}
                    </span>
                    <span className="min-w-0 flex-1 truncate">{PERM_LABELS[key]}</span>
                    {reason !== null ? <Lock className="size-3 shrink-0" aria-hidden /> : null}
                  </button>
                );
                return reason === null ? (
                  <span key={key} className="contents">{toggle}</span>
                ) : (
                  <Tooltip key={key} content={reason}>
                    {toggle}
                  </Tooltip>
                );
              })}
            </div>
          </section>
        );
      })}
    </div>
  );
}
