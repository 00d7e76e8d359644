import { Check, Eye, KeyRound, Pencil, Power, PowerOff, SlidersHorizontal, Trash } from 'lucide-react';
import { canManageUser, roleName } from '../../auth/roles';
import { storeName, type User } from '../../auth/userModel';
import { Badge } from '../common/Badge';
import { IconAction } from '../common/IconAction';
import { initialOf } from '../common/initial';

export interface UserRowActions {
  onViewPerms: (user: User) => void;
  onEditPerms: (user: User) => void;
  onEdit: (user: User) => void;
  onResetPassword: (user: User) => void;
  onToggle: (user: User) => void;
  onDelete: (user: User) => void;
}

export function RoleBadge({ role }: { role: string }) {
  const tone = role === 'owner' ? 'amber' : role === 'manager' ? 'blue' : 'neutral';
  return <Badge tone={tone}>{roleName(role)}</Badge>;
}

export function UserAvatar({ name }: { name: string }) {
  return (
    <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-secondary text-sm font-semibold" aria-hidden>
      {initialOf(name)}
    </span>
  );
}

const th = 'px-3 py-2 text-left text-xs font-medium text-muted-foreground whitespace-nowrap';
const td = 'px-3 py-2.5 align-middle';
// The actions stay in view at the right edge when a narrow table scrolls sideways; where the
// table is narrow (the assistant panel open beside it) the last sign-in gives way first, then
// the store.
const sticky = 'sticky right-0 bg-card';
const wide = '@max-3xl:hidden';
const wider = '@max-2xl:hidden';

/** The accounts table of the users view. */
export function UserTable({ users, operator, actions }: { users: readonly User[]; operator: User | null } & { actions: UserRowActions }) {
  return (
    <div className="@container overflow-x-auto">
      <table className="w-full text-sm" data-testid="user-table">
        <thead className="border-b">
          <tr>
            <th className={th}>用户</th>
            <th className={th}>账号</th>
            <th className={th}>角色</th>
            <th className={`${th} ${wider}`}>门店</th>
            <th className={th}>状态</th>
            <th className={`${th} ${wide}`}>最近登录</th>
            <th className={`${th} ${sticky}`}>
              <span className="sr-only">操作</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {users.map((user) => {
            const self = operator?.id === user.id;
            const manage = canManageUser(operator, user);
            const toggleLabel = user.enabled ? '停用' : '启用';
            return (
              <tr key={user.id} data-username={user.username} className="border-b last:border-0 hover:bg-accent/30">
                <td className={td}>
                  <div className="flex items-center gap-2.5">
                    <UserAvatar name={user.name} />
                    <div className="min-w-0">
                      <div className="flex items-center gap-1.5 font-medium">
                        <span className="truncate">{user.name}</span>
                        {self ? <Badge tone="green">我</Badge> : null}
                      </div>
                      <div className="text-xs text-muted-foreground">{user.phone || '—'}</div>
                    </div>
                  </div>
                </td>
                <td className={`${td} font-mono text-xs`}>{user.username}</td>
                <td className={td}>
                  <RoleBadge role={user.role} />
                </td>
                <td className={`${td} text-xs whitespace-nowrap ${wider}`}>{storeName(user.store)}</td>
                <td className={`${td} whitespace-nowrap`} data-testid="user-status">
                  {user.enabled ? (
                    <span className="inline-flex items-center gap-1 text-xs text-emerald-400">
                      <Check className="size-3.5" aria-hidden />
                      启用
                    </span>
                  ) : (
                    <span className="text-xs text-muted-foreground">停用</span>
                  )}
                </td>
                <td className={`${td} text-xs whitespace-nowrap text-muted-foreground ${wide}`}>{user.lastLogin || '—'}</td>
                <td className={`${td} text-right ${sticky}`}>
                  <div className="inline-flex items-center gap-0.5">
                    <IconAction icon={Eye} label="查看权限" onClick={() => actions.onViewPerms(user)} />
                    <IconAction
                      icon={SlidersHorizontal}
                      label="调整权限"
                      tip={manage.ok ? '调整权限（可加可减）' : `调整权限（${manage.reason}）`}
                      disabled={!manage.ok}
                      onClick={() => actions.onEditPerms(user)}
                    />
                    <IconAction icon={Pencil} label="编辑" onClick={() => actions.onEdit(user)} />
                    <IconAction icon={KeyRound} label="重置密码" onClick={() => actions.onResetPassword(user)} />
                    <IconAction
                      icon={user.enabled ? PowerOff : Power}
                      label={toggleLabel}
                      tip={self ? `${toggleLabel}（不可操作自己）` : toggleLabel}
                      disabled={self}
                      onClick={() => actions.onToggle(user)}
                    />
                    <IconAction icon={Trash} label="删除" tip={self ? '删除（不可操作自己）' : '删除'} disabled={self} danger onClick={() => actions.onDelete(user)} />
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
