import { LoaderCircle, Monitor, TriangleExclamationPoint } from 'lucide-react';
import { type FormEvent, useEffect, useState } from 'react';
import { checkApiRaw, getApiBase } from '../api/client';
import { Button } from '../shell/ui/button';
import { useAuth } from './AuthProvider';
import { OwnerSetupForm } from './OwnerSetupForm';
import { ServerAddressForm } from './ServerAddressForm';
import { useUsers } from './usersBindings';
import { SERVICE_UNIT_COMMAND, SERVICE_UNIT_HINT } from '../shell/serviceStartHint';

type Connection = 'checking' | 'online' | 'offline';

const field =
  'h-10 w-full rounded-md border border-input bg-transparent px-3 text-sm outline-none transition-colors focus:border-ring placeholder:text-muted-foreground';

/** The sign-in page: connection state, the sign-in form, and the first-run and address panels. */
export function LoginPage() {
  const { login } = useAuth();
  const users = useUsers();
  const [connection, setConnection] = useState<Connection>('checking');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [addressOpen, setAddressOpen] = useState(false);

  useEffect(() => {
    let alive = true;
    checkApiRaw()
      .then((online) => alive && setConnection(online ? 'online' : 'offline'))
      .catch(() => alive && setConnection('offline'));
    return () => {
      alive = false;
    };
  }, []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !username || !password) return;
    setError('');
    setBusy(true);
    try {
      const result = await login(username, password);
      if (!result.ok) setError(result.error || '登录失败');
    } catch {
      setError('登录失败');
    } finally {
      setBusy(false);
    }
  };

  const unreachable = connection === 'offline' || users.apiFailed;

  return (
    <div className="flex h-full items-center justify-center overflow-auto p-6" data-testid="login-page">
      <section className="w-full max-w-sm animate-page-in rounded-xl border bg-card p-6 shadow-2xl">
        <header className="mb-6 flex flex-col items-center gap-3 text-center">
          <div className="flex size-12 items-center justify-center rounded-xl bg-gradient-to-br from-[#e8386d] to-[#ff7a9c] text-white shadow-lg shadow-primary/20">
            <Monitor className="size-6" aria-hidden />
          </div>
          <div>
            <h1 className="text-lg font-semibold">诺维电竞仪表盘</h1>
            <p className="mt-1 text-sm text-muted-foreground">请登录后使用</p>
          </div>
        </header>

        <form onSubmit={submit} className="space-y-3">
          <input
            className={field}
            value={username}
            onChange={(e) => setUsername(e.target.value)}
            placeholder="账号"
            autoComplete="username"
            autoFocus
          />
          <input
            className={field}
            type="password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            placeholder="密码"
            autoComplete="current-password"
          />
          <p className="min-h-4 text-xs text-red-400" role="alert" data-testid="login-error">
            {error}
          </p>
          <Button type="submit" className="h-10 w-full" disabled={!username || !password || busy}>
            {busy ? <LoaderCircle className="size-4 animate-spin" aria-label="登录中" /> : '登录'}
          </Button>
        </form>

        {unreachable ? (
          <div className="mt-5 rounded-lg border border-amber-500/30 bg-amber-500/10 p-3 text-xs text-amber-100" data-testid="login-offline">
            <div className="flex gap-2">
              <TriangleExclamationPoint className="mt-0.5 size-4 shrink-0 text-amber-400" aria-hidden />
              <p className="leading-relaxed">
                连不上数据服务：<span className="font-mono text-amber-200">{getApiBase()}</span>
                <br />
                请检查网络，或点下方「服务器设置」修改地址。 仍可用本机缓存过的账号尝试登录。
                <br />
                {SERVICE_UNIT_HINT} <span className="font-mono text-amber-200">{SERVICE_UNIT_COMMAND}</span>
              </p>
            </div>
            <div className="mt-2 flex justify-end">
              <Button variant="outline" size="sm" onClick={() => setAddressOpen((open) => !open)}>
                {addressOpen ? '收起' : '服务器设置'}
              </Button>
            </div>
            {addressOpen ? <ServerAddressForm /> : null}
          </div>
        ) : connection === 'checking' ? (
          <p className="mt-5 flex items-center justify-center gap-2 text-xs text-muted-foreground" data-testid="login-checking">
            <LoaderCircle className="size-3.5 animate-spin" aria-hidden />
            正在连接服务器…
          </p>
        ) : connection === 'online' && users.apiLoaded && users.users.length === 0 ? (
          <div className="mt-5 rounded-lg border bg-background/50 p-4" data-testid="owner-setup">
            <h2 className="mb-3 text-sm font-medium">首次使用：请先创建老板账号</h2>
            <OwnerSetupForm />
          </div>
        ) : null}
      </section>
    </div>
  );
}
