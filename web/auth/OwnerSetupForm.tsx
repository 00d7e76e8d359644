import { LoaderCircle } from 'lucide-react';
import { type FormEvent, useState } from 'react';
import { Button } from '../shell/ui/button';
import { createUser } from './users';
import { listStores } from './userModel';

export const OWNER_FORM_MSG = {
  noAccount: '请填写登录账号',
  noName: '请填写姓名',
  shortPassword: '密码至少 6 位',
  mismatch: '两次输入的密码不一致',
} as const;

const field =
  'h-9 w-full rounded-md border border-input bg-transparent px-3 text-sm outline-none focus:border-ring placeholder:text-muted-foreground';

/** First run: creates the owner account, then reloads the page so that it can sign in. */
export function OwnerSetupForm() {
  const [account, setAccount] = useState('admin');
  const [name, setName] = useState('');
  const [password, setPassword] = useState('');
  const [again, setAgain] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const problem = !account.trim()
      ? OWNER_FORM_MSG.noAccount
      : !name.trim()
        ? OWNER_FORM_MSG.noName
        : password.length < 6
          ? OWNER_FORM_MSG.shortPassword
          : password !== again
            ? OWNER_FORM_MSG.mismatch
            : '';
    setError(problem);
    if (problem) return;
    setBusy(true);
    const result = await createUser({
      username: account.trim(),
      name: name.trim(),
      role: 'owner',
      store: listStores()[0]?.id ?? 's1',
      password,
    });
    if (!result.ok) {
      setError(result.error || '创建失败');
      setBusy(false);
      return;
    }
    window.location.reload();
  };

  return (
    <form onSubmit={submit} className="space-y-2" data-testid="owner-setup-form">
      <input className={field} value={account} onChange={(e) => setAccount(e.target.value)} placeholder="登录账号（如 admin）" />
      <input className={field} value={name} onChange={(e) => setName(e.target.value)} placeholder="姓名（如：张老板）" />
      <input className={field} type="password" value={password} onChange={(e) => setPassword(e.target.value)} placeholder="密码（至少 6 位）" />
      <input className={field} type="password" value={again} onChange={(e) => setAgain(e.target.value)} placeholder="再输一次密码" />
      {error ? (
        <p className="text-xs text-red-400" role="alert">
          {error}
        </p>
      ) : null}
      <Button type="submit" className="w-full" disabled={busy}>
        {busy ? <LoaderCircle className="size-4 animate-spin" aria-label="创建中" /> : '创建并开始使用'}
      </Button>
      <p className="text-center text-xs text-muted-foreground">将创建「老板」角色账号，拥有全部权限。</p>
    </form>
  );
}
