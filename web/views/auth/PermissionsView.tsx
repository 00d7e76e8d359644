import { ShieldCheck } from 'lucide-react';
import { useAuth } from '../../auth/AuthProvider';
import { BUILTIN_ROLES, PERM } from '../../auth/permissions';
import { roleLevel } from '../../auth/roles';
import { useRoles } from '../../auth/rolesBindings';
import { useConfig } from '../../stores/configBindings';
import { LockedNotice } from '../common/LockedNotice';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../shell/ui/tabs';
import { GrantsTab } from './GrantsTab';
import { RolesTab } from './RolesTab';

const strong = 'font-semibold text-amber-300';

/** The permission management view: roles and their keys, and each user's exceptions. */
export function PermissionsView() {
  const { user: operator, can, perms } = useAuth();
  const rolesState = useRoles();
  useConfig(); // store names follow the configuration
  if (!can(PERM.SYSTEM_AUTH)) return <LockedNotice text="你没有权限管理的权限" />;
  const roles = rolesState.roles.length > 0 ? rolesState.roles : BUILTIN_ROLES;

  return (
    <div className="space-y-4" data-testid="permissions-view">
      <div className="flex gap-3 rounded-xl border border-amber-500/25 bg-amber-500/5 px-4 py-3 text-sm" data-testid="grant-rule">
        <ShieldCheck className="mt-0.5 size-5 shrink-0 text-amber-400" aria-hidden />
        <div className="space-y-1">
          <p className="leading-relaxed">
            <span className="font-semibold">分级授权规则：</span>你只能把<span className={strong}>自己拥有的权限</span>授予别人， 只能管理
            <span className={strong}>级别低于自己</span>、<span className={strong}>同一门店</span>的账号。 超出范围的权限点会显示为锁定状态，无法勾选。
          </p>
          <p className="text-xs text-muted-foreground" data-testid="operator-line">
            当前登录：{operator?.name}（{roleLevel(operator?.role ?? '')} 级）· 你自己的有效权限 {perms.size} 项
          </p>
        </div>
      </div>
      <Tabs defaultValue="roles">
        <TabsList>
          <TabsTrigger value="roles">角色与权限</TabsTrigger>
          <TabsTrigger value="users">用户授权</TabsTrigger>
        </TabsList>
        <TabsContent value="roles">
          <RolesTab roles={roles} />
        </TabsContent>
        <TabsContent value="users">
          <GrantsTab />
        </TabsContent>
      </Tabs>
    </div>
  );
}
