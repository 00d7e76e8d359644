import { Check, Lock, Minus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import { PERM_GROUPS, PERM_LABELS } from '../../auth/permissions';
import { effectivePerms, getRole, rolePerms } from '../../auth/roles';
import { setUserPerms } from '../../auth/users';
import { storeName, type User } from '../../auth/userModel';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Tooltip } from '../../shell/ui/tooltip';
import { ErrorBox } from '../common/Notice';
import { clickKey, type ExceptionCopies, KEY_TIPS, keyState, LACKING_TIP, type KeyState, sameKeySet } from './exceptions';
import { errorText } from '../common/errorText';

const KEY_STYLE: Record<KeyState, string> = {
  role: 'border-emerald-500/20 bg-emerald-500/5 text-emerald-200',
  extra: 'border-emerald-500/50 bg-emerald-500/15 text-emerald-200',
  denied: 'border-red-500/40 bg-red-500/10 text-red-300',
  none: 'border-border bg-transparent text-muted-foreground',
};

function KeyMark({ state }: { state: KeyState }) {
  const box = 'flex size-4 shrink-0 items-center justify-center rounded';
  if (state === 'denied') return <span className={cn(box, 'bg-red-500/80 text-white')}><Minus className="size-3" aria-hidden /></span>;
  if (state === 'extra') return <span className={cn(box, 'bg-emerald-500 text-white')}><Check className="size-3" aria-hidden /></span>;
  if (state === 'role') return <span className={cn(box, 'bg-emerald-500/30 text-emerald-200')}><Check className="size-3" aria-hidden /></span>;
  return <span className={cn(box, 'border border-input')} />;
}

/** Adds keys to one user's rights or takes keys away, on top of what the role gives. */
export function PermExceptionsDialog({ user, onClose }: { user: User; onClose: () => void }) {
  const { user: operator, perms: mine } = useAuth();
  const [copies, setCopies] = useState<ExceptionCopies>({ extra: [...user.extraPerms], denied: [...user.deniedPerms] });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const fromRole = new Set(rolePerms(user.role));
  const effective = effectivePerms(user.role, copies.extra, copies.denied);
  const changed = !sameKeySet(copies.extra, user.extraPerms) || !sameKeySet(copies.denied, user.deniedPerms);
  const role = getRole(user.role);

  const save = async () => {
    if (busy || !changed) return;
    setBusy(true);
    setError('');
    const result = await setUserPerms(user.id, copies.extra, copies.denied, operator?.id ?? null);
    setBusy(false);
    if (result.ok) onClose();
    else setError(errorText(result.error, '保存失败'));
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-3xl"
        data-testid="perm-exceptions-dialog"
        title={`${user.name} 的权限`}
        description={`${user.username} · ${role?.name ?? user.role} · ${storeName(user.store)}`}
      >
        <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-1 rounded-lg bg-secondary/50 px-3 py-2 text-[11px] text-muted-foreground">
          <span className="font-medium text-foreground">有效权限 =（角色权限 ∪ 额外授予）− 单独取消</span>
          <span className="flex items-center gap-1"><KeyMark state="none" />角色未授予</span>
          <span className="flex items-center gap-1"><KeyMark state="extra" />额外授予（+）</span>
          <span className="flex items-center gap-1"><KeyMark state="denied" />单独取消（−）</span>
          <span className="flex items-center gap-1"><KeyMark state="role" />角色自带</span>
          <span className="ml-auto text-foreground" data-testid="effective-count">有效 {effective.size} 项</span>
        </div>
        <div className="mt-3 max-h-[52vh] space-y-3 overflow-y-auto pr-1">
          {PERM_GROUPS.map((group) => (
            <section key={group.key}>
              <h3 className="mb-1.5 text-xs font-medium text-muted-foreground">{group.title}</h3>
              <div className="grid grid-cols-2 gap-1.5 sm:grid-cols-3">
                {group.perms.map((key) => {
                  const state = keyState(key, fromRole, copies);
                  const lacking = !mine.has(key);
                  return (
                    <Tooltip key={key} content={lacking ? LACKING_TIP : KEY_TIPS[state]}>
                      <button
                        type="button"
                        data-perm={key}
                        data-state={state}
                        aria-disabled={lacking}
                        onClick={() => !lacking && setCopies((c) => clickKey(key, fromRole, c))}
                        className={cn(
                          'flex items-center gap-2 rounded-md border px-2 py-1.5 text-left text-xs transition-colors',
                          KEY_STYLE[state],
                          lacking ? 'cursor-not-allowed opacity-40' : 'hover:brightness-125',
                        )}
                      >
                        <KeyMark state={state} />
                        <span className={cn('min-w-0 flex-1 truncate', state === 'denied' && 'line-through')}>{PERM_LABELS[key]}</span>
                        {state === 'extra' ? <span className="text-[10px] font-semibold text-emerald-300">加</span> : null}
                        {state === 'denied' ? <span className="text-[10px] font-semibold text-red-300">减</span> : null}
                        {lacking ? <Lock className="size-3 shrink-0" aria-hidden /> : null}
                      </button>
                    </Tooltip>
                  );
                })}
              </div>
            </section>
          ))}
        </div>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <footer className="mt-4 flex flex-wrap items-center gap-2 border-t pt-3">
          <span className="mr-auto text-xs text-muted-foreground" data-testid="exception-counts">
            额外授予 {copies.extra.length} · 单独取消 {copies.denied.length}
          </span>
          {changed ? (
            <Button variant="ghost" size="sm" onClick={() => setCopies({ extra: [...user.extraPerms], denied: [...user.deniedPerms] })}>
              撤销改动
            </Button>
          ) : null}
          <Button variant="outline" size="sm" onClick={onClose}>
            关闭
          </Button>
          <Button size="sm" onClick={() => void save()} disabled={busy || !changed}>
            保存
          </Button>
        </footer>
      </DialogContent>
    </Dialog>
  );
}
