import { type FormEvent, useState } from 'react';
import { getApiBase, resetApiBase, setApiBase } from '../api/client';
import { Button } from '../shell/ui/button';

export const SERVER_FORM_MSG = {
  testing: '正在测试连接…',
  success: '连接成功，正在刷新…',
  odd: '地址已保存，但服务响应异常；仍将刷新应用该地址',
  failed: '⚠️ 测试连接失败（地址已保存）。请核对 IP/端口/网络后刷新重试。',
  reset: '已恢复默认地址，刷新后生效',
} as const;

function reloadAfter(ms: number): void {
  setTimeout(() => window.location.reload(), ms);
}

/** Changes the data-service address: saves it, tests its health resource and reloads the page. */
export function ServerAddressForm() {
  const [address, setAddress] = useState(() => getApiBase());
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    const saved = setApiBase(address);
    if (!saved.ok) {
      setMessage(saved.error || '保存失败');
      return;
    }
    setBusy(true);
    setMessage(SERVER_FORM_MSG.testing);
    try {
      const response = await fetch(`${saved.base.replace(/\/api$/i, '')}/api/health`, { cache: 'no-store' });
      const answer: unknown = await response.json();
      if (answer && typeof answer === 'object' && (answer as { ok?: unknown }).ok === true) {
        setMessage(SERVER_FORM_MSG.success);
        reloadAfter(600);
      } else {
        setMessage(SERVER_FORM_MSG.odd);
        reloadAfter(1200);
      }
    } catch {
      setMessage(SERVER_FORM_MSG.failed);
      setBusy(false);
    }
  };

  const restore = () => {
    resetApiBase();
    setMessage(SERVER_FORM_MSG.reset);
    reloadAfter(800);
  };

  return (
    <form onSubmit={save} className="mt-3 space-y-2" data-testid="server-address-form">
      <label htmlFor="server-address" className="block text-xs text-muted-foreground">
        服务器地址（可填 <span className="font-mono">IP:端口</span>，会自动补 http:// 与 /api）
      </label>
      <input
        id="server-address"
        value={address}
        onChange={(e) => setAddress(e.target.value)}
        placeholder="例如 192.168.1.20:8911"
        spellCheck={false}
        className="h-9 w-full rounded-md border border-input bg-transparent px-3 font-mono text-sm outline-none focus:border-ring"
      />
      <div className="flex gap-2">
        <Button type="submit" size="sm" disabled={busy}>
          保存并测试
        </Button>
        <Button variant="outline" size="sm" onClick={restore} disabled={busy}>
          恢复默认
        </Button>
      </div>
      {message ? (
        <p className="text-xs text-muted-foreground" role="status">
          {message}
        </p>
      ) : null}
    </form>
  );
}
