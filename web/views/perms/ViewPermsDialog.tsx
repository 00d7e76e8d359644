import { Check, X } from 'lucide-react';
import { PERM_LABELS, type Perm } from '../../auth/permissions';
import { effectivePerms, getRole, roleName } from '../../auth/roles';
import { storeName, type User } from '../../auth/userModel';
import { compareZh } from '../../stores/normalize';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { cn } from '../../shell/ui/cn';
import { Badge } from '../common/Badge';

const labelOf = (key: string) => PERM_LABELS[key as Perm] ?? key;

/** What a user may do: the effective set, with the keys denied to them struck through. */
export function ViewPermsDialog({ user, onClose }: { user: User; onClose: () => void }) {
  const effective = effectivePerms(user.role, user.extraPerms, user.deniedPerms);
  const extra = user.extraPerms.length;
  const denied = user.deniedPerms.length;
  const keys = [...new Set([...effective, ...user.deniedPerms])].sort((a, b) => compareZh(labelOf(a), labelOf(b)));

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-lg"
        data-testid="view-perms-dialog"
        title={user.name}
        description={`${user.username} · ${roleName(user.role)} · ${storeName(user.store)}`}
      >
        <p className="mt-2 text-xs text-muted-foreground">{getRole(user.role)?.desc ?? ''}</p>
        {extra + denied > 0 ? (
          <div className="mt-3 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-xs">
            <p className="font-medium text-amber-300">这个用户有单独的权限调整</p>
            <p className="mt-1 flex gap-3">
              {extra > 0 ? <span className="text-emerald-400">额外授予 {extra} 项</span> : null}
              {denied > 0 ? <span className="text-red-400">单独取消 {denied} 项</span> : null}
            </p>
          </div>
        ) : null}
        <div className="mt-4 flex items-center gap-2 text-sm font-medium">
          <span>有效权限（共 {effective.size} 项）</span>
          {extra > 0 ? <span className="text-xs text-emerald-400">+{extra} 额外</span> : null}
          {denied > 0 ? <span className="text-xs text-red-400">−{denied} 取消</span> : null}
        </div>
        {keys.length === 0 ? (
          <p className="mt-3 text-sm text-muted-foreground">这个用户目前没有任何权限</p>
        ) : (
          <ul className="mt-2 grid max-h-80 grid-cols-2 gap-1 overflow-y-auto pr-1" data-testid="perm-list">
            {keys.map((key) => {
              const isDenied = user.deniedPerms.includes(key) && !effective.has(key);
              const isExtra = !isDenied && user.extraPerms.includes(key);
              return (
                <li key={key} data-perm={key} className="flex items-center gap-1.5 rounded-md px-2 py-1 text-xs">
                  {isDenied ? <X className="size-3.5 shrink-0 text-red-400" aria-hidden /> : <Check className="size-3.5 shrink-0 text-emerald-400" aria-hidden />}
                  <span className={cn('min-w-0 flex-1 truncate', isDenied && 'text-red-300 line-through')}>{labelOf(key)}</span>
                  {isExtra ? <Badge tone="green">加</Badge> : null}
                  {isDenied ? <Badge tone="red">减</Badge> : null}
                </li>
              );
            })}
          </ul>
        )}
      </DialogContent>
    </Dialog>
  );
}
