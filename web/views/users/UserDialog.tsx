import { LoaderCircle } from 'lucide-react';
import { type FormEvent, useMemo, useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import type { Role } from '../../auth/permissions';
import { roleLevel } from '../../auth/roles';
import { createUser, updateUser } from '../../auth/users';
import { listStores, type User } from '../../auth/userModel';
import { useConfig } from '../../stores/configBindings';
import { Button } from '../../shell/ui/button';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Select } from '../../shell/ui/select';
import { Field, TextInput } from '../common/fields';
import { errorText } from '../common/errorText';
import { ErrorBox } from '../common/Notice';
import { roleChoices } from './userList';

export interface UserDialogProps {
  /** The user being edited; null to create one. */
  user: User | null;
  roles: readonly Role[];
  onClose: () => void;
}

/** Creates an account or edits one (the password is set only at creation). */
export function UserDialog({ user, roles, onClose }: UserDialogProps) {
  const { user: operator } = useAuth();
  const { items: configItems } = useConfig();
  // The store list follows the configuration; `configItems` keeps it fresh.
  const stores = useMemo(() => (configItems ? listStores() : []), [configItems]);
  const editing = user !== null;
  const choices = useMemo(
    () => roleChoices(roles, roleLevel(operator?.role ?? ''), user?.role),
    [roles, operator?.role, user?.role],
  );

  const [username, setUsername] = useState(user?.username ?? '');
  const [name, setName] = useState(user?.name ?? '');
  const [role, setRole] = useState(() => user?.role ?? 'cashier');
  const [store, setStore] = useState(() => user?.store ?? stores[0]?.id ?? 's1');
  const [phone, setPhone] = useState(user?.phone ?? '');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const chosenRole = roles.find((r) => r.id === role);
  const storeOptions = stores.some((s) => s.id === store) ? stores : [...stores, { id: store, name: store }];

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError('');
    const fields = { username, name, role, store, phone };
    const result = editing
      ? await updateUser(user.id, fields, operator?.id ?? null)
      : await createUser({ ...fields, password, operatorId: operator?.id ?? null });
    setBusy(false);
    if (result.ok) onClose();
    else setError(errorText(result.error, editing ? '保存失败' : '创建失败'));
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-lg"
        data-testid="user-dialog"
        title={editing ? '编辑用户' : '新增用户'}
        description={editing ? `账号：${user.username}` : '创建一个新的后台账号'}
      >
        <form onSubmit={submit} className="mt-4 space-y-3">
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="账号">
              <TextInput value={username} onChange={(e) => setUsername(e.target.value)} placeholder="3-20 位字母、数字或下划线" autoComplete="off" />
            </Field>
            <Field label="姓名">
              <TextInput value={name} onChange={(e) => setName(e.target.value)} placeholder="真实姓名" />
            </Field>
            <Field label="角色">
              <Select aria-label="选择角色" value={role} onValueChange={setRole} options={choices.map((c) => ({ value: c.id, label: c.name }))} />
            </Field>
            <Field label="门店">
              <Select aria-label="选择门店" value={store} onValueChange={setStore} options={storeOptions.map((s) => ({ value: s.id, label: s.name }))} />
            </Field>
            <Field label="手机号（可选）">
              <TextInput value={phone} onChange={(e) => setPhone(e.target.value)} placeholder="用于联系，如 13800000000" inputMode="tel" />
            </Field>
            {editing ? null : (
              <Field label="初始密码">
                <TextInput type="password" value={password} onChange={(e) => setPassword(e.target.value)} placeholder="至少 6 位" autoComplete="new-password" />
              </Field>
            )}
          </div>
          {chosenRole ? (
            <p className="rounded-lg bg-secondary/60 px-3 py-2 text-xs text-muted-foreground" data-testid="role-summary">
              <span className="font-medium text-foreground">{chosenRole.name}</span>：{chosenRole.desc}（{chosenRole.perms.length} 项权限）
            </p>
          ) : null}
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : null}
              {editing ? '保存' : '创建'}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
