import { ChevronsUpDown, KeyRound, LogOut, UserCog } from 'lucide-react';
import { useState } from 'react';
import { PERM } from '../auth/permissions';
import { useAuth } from '../auth/AuthProvider';
import { roleName } from '../auth/roles';
import { storeName } from '../auth/userModel';
import { ChangePasswordDialog } from './ChangePasswordDialog';
import { useConfirm } from './ConfirmProvider';
import { Menu, MenuContent, MenuItem, MenuLabel, MenuSeparator, MenuTrigger } from './ui/menu';

function UserCard({ name, detail }: { name: string; detail: string }) {
  return (
    <>
      <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-secondary text-sm font-semibold">
        {name ? Array.from(name)[0] : '?'}
      </span>
      <span className="min-w-0 flex-1 text-left">
        <span className="block truncate text-sm font-medium">{name || '未登录'}</span>
        <span className="block truncate text-xs text-muted-foreground">{detail}</span>
      </span>
    </>
  );
}

/** The sidebar's footer menu: who is signed in, the account settings and signing out. */
export function UserMenu({ onNavigate }: { onNavigate: (view: string) => void }) {
  const { user, can, logout } = useAuth();
  const confirm = useConfirm();
  const [changing, setChanging] = useState(false);
  const name = user?.name ?? '';
  const role = user ? roleName(user.role) : '';
  const detail = user ? `${role} · ${storeName(user.store)}` : '';

  const signOut = async () => {
    const yes = await confirm({
      title: '退出登录',
      message: `当前账号：${name}（${role}）\n退出后需要重新输入密码。`,
      confirmText: '退出登录',
      danger: true,
    });
    if (yes) logout();
  };

  return (
    <>
    {changing ? <ChangePasswordDialog onClose={() => setChanging(false)} /> : null}
    <Menu>
      <MenuTrigger
        data-testid="user-menu"
        className="flex w-full items-center gap-2.5 rounded-lg p-2 outline-none hover:bg-sidebar-accent data-[state=open]:bg-sidebar-accent"
      >
        <UserCard name={name} detail={detail} />
        <ChevronsUpDown className="size-4 shrink-0 text-muted-foreground" aria-hidden />
      </MenuTrigger>
      <MenuContent side="top" align="start" className="w-60">
        <MenuLabel className="flex items-center gap-2.5 text-foreground">
          <UserCard name={name} detail={detail} />
        </MenuLabel>
        <MenuSeparator />
        {can(PERM.USER_MANAGE) ? (
          <MenuItem onSelect={() => onNavigate('users')}>
            <UserCog className="size-4" aria-hidden />
            账户设置
          </MenuItem>
        ) : null}
        {user ? (
          <MenuItem onSelect={() => setChanging(true)}>
            <KeyRound className="size-4" aria-hidden />
            修改密码
          </MenuItem>
        ) : null}
        <MenuItem danger onSelect={() => void signOut()}>
          <LogOut className="size-4" aria-hidden />
          退出登录
        </MenuItem>
      </MenuContent>
    </Menu>
    </>
  );
}
