import { Lock, SlidersHorizontal } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import { canManageUser } from '../../auth/roles';
import { useUsers } from '../../auth/usersBindings';
import { storeName } from '../../auth/userModel';
import { Button } from '../../shell/ui/button';
import { Tooltip } from '../../shell/ui/tooltip';
import { Badge } from '../common/Badge';
import { Card, CardHeader } from '../common/Card';
import { SearchInput } from '../common/fields';
import { PermExceptionsDialog } from '../perms/PermExceptionsDialog';
import { UserAvatar } from '../users/UserTable';
import { matchesGrantUser } from '../users/userList';

const th = 'px-3 py-2 text-left text-xs font-medium text-muted-foreground whitespace-nowrap';
const td = 'px-3 py-2.5 align-middle';

/** The users tab: each account's exceptions to its role, and the way to change them. */
export function GrantsTab() {
  const { user: operator } = useAuth();
  const { users } = useUsers();
  const [query, setQuery] = useState('');
  const [editingId, setEditingId] = useState<string | null>(null);
  const shown = useMemo(() => users.filter((u) => matchesGrantUser(u, query, storeName)), [users, query]);
  const editing = editingId ? users.find((u) => u.id === editingId) ?? null : null;

  return (
    <Card data-testid="grants-card">
      <CardHeader
        title="用户授权"
        subtitle={
          <>
            点某个用户单独调整权限 —— 可以<span className="font-medium text-emerald-400">加</span>， 也可以
            <span className="font-medium text-red-400">减</span>（在角色权限的基础上）
          </>
        }
        actions={<SearchInput value={query} onChange={(e) => setQuery(e.target.value)} placeholder="搜索账号 / 姓名" aria-label="搜索账号 / 姓名" />}
      />
      {shown.length === 0 ? (
        <p className="py-12 text-center text-sm text-muted-foreground">没有匹配的用户</p>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full text-sm" data-testid="grants-table">
            <thead className="border-b">
              <tr>
                <th className={th}>用户</th>
                <th className={th}>账号</th>
                <th className={th}>角色</th>
                <th className={th}>门店</th>
                <th className={th}>权限例外</th>
                <th className={th}>
                  <span className="sr-only">操作</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {shown.map((user) => {
                const verdict = canManageUser(operator, user);
                const button = (
                  <Button variant="outline" size="sm" disabled={!verdict.ok} onClick={() => setEditingId(user.id)}>
                    {verdict.ok ? <SlidersHorizontal className="size-3.5" aria-hidden /> : <Lock className="size-3.5" aria-hidden />}
                    权限
                  </Button>
                );
                return (
                  <tr key={user.id} data-username={user.username} className="border-b last:border-0 hover:bg-accent/30">
                    <td className={td}>
                      <div className="flex items-center gap-2.5">
                        <UserAvatar name={user.name} />
                        <span className="font-medium">{user.name}</span>
                      </div>
                    </td>
                    <td className={`${td} font-mono text-xs`}>{user.username}</td>
                    <td className={td}>
                      <Badge>{user.role}</Badge>
                    </td>
                    <td className={`${td} text-xs`}>{storeName(user.store)}</td>
                    <td className={`${td} text-xs`} data-testid="exceptions">
                      {user.extraPerms.length + user.deniedPerms.length === 0 ? (
                        <span className="text-muted-foreground">跟随角色</span>
                      ) : (
                        <span className="flex gap-2">
                          {user.extraPerms.length > 0 ? <span className="text-emerald-400">+{user.extraPerms.length}</span> : null}
                          {user.deniedPerms.length > 0 ? <span className="text-red-400">−{user.deniedPerms.length}</span> : null}
                        </span>
                      )}
                    </td>
                    <td className={`${td} text-right`}>
                      <Tooltip content={verdict.ok ? '调整这个用户的权限例外' : verdict.reason}>
                        {verdict.ok ? button : <span tabIndex={0} className="inline-flex">{button}</span>}
                      </Tooltip>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {editing ? <PermExceptionsDialog user={editing} onClose={() => setEditingId(null)} /> : null}
    </Card>
  );
}
