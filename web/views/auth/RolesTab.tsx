import { CircleCheck, CircleSlash, Lock, Plus } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import type { Role } from '../../auth/permissions';
import { roleLevel } from '../../auth/roles';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';
import { Card, CardHeader } from '../common/Card';
import { NewRoleDialog } from './NewRoleDialog';
import { RoleEditor, type RoleMessage } from './RoleEditor';

/** The roles tab: the role list at the left, the selected role's editor at the right (one above the other where the tab is narrow). */
export function RolesTab({ roles }: { roles: readonly Role[] }) {
  const { user: operator } = useAuth();
  const operatorLevel = roleLevel(operator?.role ?? '');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [message, setMessage] = useState<RoleMessage | null>(null);
  // A selection that is gone (or none yet) falls back to the first role.
  const selected = roles.find((r) => r.id === selectedId) ?? roles[0] ?? null;

  return (
    <div className="@container">
      <div className="flex flex-col gap-4 @3xl:flex-row @3xl:items-start">
        <Card className="w-full shrink-0 @3xl:w-72" data-testid="role-list">
          <CardHeader
            title={`角色（${roles.length}）`}
            actions={
              <Button size="sm" onClick={() => setCreating(true)}>
                <Plus className="size-3.5" aria-hidden />
                新建角色
              </Button>
            }
          />
          {roles.length === 0 ? (
            <p className="p-4 text-sm text-muted-foreground">还没有角色，点左上角「新建角色」创建一个</p>
          ) : (
            <ul className="space-y-0.5 p-2">
              {roles.map((role) => {
                const current = role.id === selected?.id;
                return (
                  <li key={role.id}>
                    <button
                      type="button"
                      data-role={role.id}
                      aria-current={current ? 'true' : undefined}
                      onClick={() => {
                        setSelectedId(role.id);
                        setMessage(null);
                      }}
                      className={cn(
                        'flex w-full items-center gap-2 rounded-lg px-2.5 py-2 text-left transition-colors hover:bg-accent',
                        current && 'bg-primary/10 ring-1 ring-primary/40',
                      )}
                    >
                      {role.enabled ? (
                        <CircleCheck className="size-4 shrink-0 text-emerald-400" aria-label="已启用" />
                      ) : (
                        <CircleSlash className="size-4 shrink-0 text-muted-foreground" aria-label="已停用" />
                      )}
                      <span className="min-w-0 flex-1">
                        <span className="flex items-center gap-1.5 text-sm font-medium">
                          <span className="truncate">{role.name}</span>
                          {role.builtin ? <span className="text-[10px] font-normal text-muted-foreground">内置</span> : null}
                        </span>
                        <span className="block text-[11px] text-muted-foreground">
                          {role.perms.length} 项 · {role.level} 级
                        </span>
                      </span>
                      {operatorLevel >= role.level ? <Lock className="size-3.5 shrink-0 text-muted-foreground" aria-label="级别不低于你，不能修改" /> : null}
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </Card>
        {selected ? (
          <RoleEditor
            role={selected}
            message={message}
            setMessage={setMessage}
            onDeleted={() => setSelectedId(roles[0]?.id ?? null)}
          />
        ) : null}
        {creating ? <NewRoleDialog onClose={() => setCreating(false)} onCreated={(id) => id && setSelectedId(id)} /> : null}
      </div>
    </div>
  );
}
