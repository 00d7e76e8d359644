import { RotateCcw, UserPlus, Users } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import { BUILTIN_ROLES } from '../../auth/permissions';
import { useRoles } from '../../auth/rolesBindings';
import { deleteUser, hasLocalChanges, resetAll, toggleEnabled } from '../../auth/users';
import { useUsers } from '../../auth/usersBindings';
import type { User } from '../../auth/userModel';
import { useConfig } from '../../stores/configBindings';
import { useConfirm } from '../../shell/ConfirmProvider';
import { Button } from '../../shell/ui/button';
import { Select } from '../../shell/ui/select';
import { Tooltip } from '../../shell/ui/tooltip';
import { Badge } from '../common/Badge';
import { Card, CardHeader } from '../common/Card';
import { SearchInput } from '../common/fields';
import { PermExceptionsDialog } from '../perms/PermExceptionsDialog';
import { ViewPermsDialog } from '../perms/ViewPermsDialog';
import { ResetPasswordDialog } from './ResetPasswordDialog';
import { UserDialog } from './UserDialog';
import { ALL_ROLES, countByRole, matchesUser } from './userList';
import { UserTable } from './UserTable';
import { errorText } from '../common/errorText';

type Open =
  | { kind: 'create' }
  | { kind: 'edit' | 'reset' | 'view' | 'perms'; id: string }
  | null;

/** The users view: who has an account, and everything done to accounts. */
export function UsersView() {
  const { user: operator } = useAuth();
  const { users } = useUsers();
  const rolesState = useRoles();
  useConfig(); // store names follow the configuration
  const confirm = useConfirm();
  const roles = rolesState.roles.length > 0 ? rolesState.roles : BUILTIN_ROLES;

  const [query, setQuery] = useState('');
  const [roleFilter, setRoleFilter] = useState(ALL_ROLES);
  const [open, setOpen] = useState<Open>(null);

  const shown = useMemo(() => users.filter((u) => matchesUser(u, query, roleFilter)), [users, query, roleFilter]);
  const counts = useMemo(() => countByRole(users), [users]);
  const enabledCount = users.filter((u) => u.enabled).length;
  const filtered = query.trim() !== '' || roleFilter !== ALL_ROLES;
  const localChanges = hasLocalChanges();
  // Dialogs read the user afresh so that they follow reloads of the list.
  const target = open && open.kind !== 'create' ? users.find((u) => u.id === open.id) ?? null : null;
  const close = () => setOpen(null);

  const toggle = async (user: User) => {
    const result = await toggleEnabled(user.id, operator?.id ?? null);
    if (!result.ok) window.alert(errorText(result.error, '操作被拒绝'));
  };

  const remove = async (user: User) => {
    const yes = await confirm({
      title: '删除用户',
      message: `确定删除「${user.name}（${user.username}）」吗？\n该操作不可撤销。`,
      confirmText: '删除',
      danger: true,
    });
    if (!yes) return;
    const result = await deleteUser(user.id, operator?.id ?? null);
    if (!result.ok) window.alert(errorText(result.error, '删除被拒绝'));
  };

  const restore = async () => {
    const yes = await confirm({
      title: '恢复初始数据',
      message: '将清除本机的所有用户增删改，恢复到初始状态。\n确定继续吗？',
      confirmText: '恢复',
      danger: true,
    });
    if (yes) resetAll();
  };

  return (
    <div className="space-y-4" data-testid="users-view">
      <div className="grid gap-4 md:grid-cols-[minmax(0,1fr)_minmax(0,2fr)]">
        <Card className="p-4" data-testid="users-total-card">
          <p className="text-xs text-muted-foreground">用户总数</p>
          <p className="mt-1 text-2xl font-semibold">{users.length}</p>
          <p className="mt-1 text-xs text-muted-foreground">
            启用 {enabledCount} · 停用 {users.length - enabledCount}
          </p>
        </Card>
        <Card className="p-4" data-testid="role-distribution-card">
          <div className="flex items-center gap-2">
            <p className="flex-1 text-xs text-muted-foreground">角色分布</p>
            {localChanges ? (
              <Tooltip content="清除本机改动，恢复初始用户数据">
                <Button variant="outline" size="sm" onClick={() => void restore()}>
                  <RotateCcw className="size-3.5" aria-hidden />
                  恢复初始数据
                </Button>
              </Tooltip>
            ) : null}
          </div>
          <div className="mt-2 flex flex-wrap gap-2">
            {roles.map((role) => (
              <span key={role.id} data-role-chip={role.id} className="inline-flex items-center gap-1.5 rounded-lg border bg-secondary/40 px-2.5 py-1 text-xs">
                <span className="font-medium">{role.name}</span>
                <span className="text-muted-foreground">{counts.get(role.id) ?? 0} 人</span>
                {role.enabled ? null : <Badge tone="muted">已停用</Badge>}
              </span>
            ))}
          </div>
        </Card>
      </div>

      <Card data-testid="user-list-card">
        <CardHeader
          icon={<Users className="size-4" aria-hidden />}
          title="用户列表"
          subtitle={`共 ${shown.length} 人${filtered ? '（已筛选）' : ''}`}
          actions={
            <>
              <SearchInput value={query} onChange={(e) => setQuery(e.target.value)} placeholder="搜索账号 / 姓名" aria-label="搜索账号 / 姓名" />
              <Select
                aria-label="筛选角色"
                className="h-8 w-32 text-xs"
                value={roleFilter}
                onValueChange={setRoleFilter}
                options={[{ value: ALL_ROLES, label: '全部角色' }, ...roles.map((r) => ({ value: r.id, label: r.name }))]}
              />
              <Button size="sm" onClick={() => setOpen({ kind: 'create' })}>
                <UserPlus className="size-4" aria-hidden />
                新增用户
              </Button>
            </>
          }
        />
        {shown.length === 0 ? (
          <p className="py-12 text-center text-sm text-muted-foreground">没有匹配的用户</p>
        ) : (
          <UserTable
            users={shown}
            operator={operator}
            actions={{
              onViewPerms: (u) => setOpen({ kind: 'view', id: u.id }),
              onEditPerms: (u) => setOpen({ kind: 'perms', id: u.id }),
              onEdit: (u) => setOpen({ kind: 'edit', id: u.id }),
              onResetPassword: (u) => setOpen({ kind: 'reset', id: u.id }),
              onToggle: (u) => void toggle(u),
              onDelete: (u) => void remove(u),
            }}
          />
        )}
      </Card>

      {open?.kind === 'create' ? <UserDialog user={null} roles={roles} onClose={close} /> : null}
      {open?.kind === 'edit' && target ? <UserDialog user={target} roles={roles} onClose={close} /> : null}
      {open?.kind === 'reset' && target ? <ResetPasswordDialog user={target} onClose={close} /> : null}
      {open?.kind === 'view' && target ? <ViewPermsDialog user={target} onClose={close} /> : null}
      {open?.kind === 'perms' && target ? <PermExceptionsDialog user={target} onClose={close} /> : null}
    </div>
  );
}
