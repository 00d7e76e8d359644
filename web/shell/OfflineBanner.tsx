import { LoaderCircle, RefreshCw, ShieldCheck, TriangleExclamationPoint, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { API_ORIGIN, retryConnection, useApiStatus } from '../api/client';
import { Tooltip } from './ui/tooltip';
import { SERVICE_UNIT_COMMAND, SERVICE_UNIT_HINT } from './serviceStartHint';

const RETRY_SETTLE_MS = 400;

/** Shown while the data service is down, until dismissed; the next outage shows it again. */
export function OfflineBanner() {
  const { offline } = useApiStatus();
  const [dismissed, setDismissed] = useState(false);
  const [checking, setChecking] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  // A dismissal lasts for this outage only.
  const [wasOffline, setWasOffline] = useState(offline);
  if (wasOffline !== offline) {
    setWasOffline(offline);
    if (!offline) setDismissed(false);
  }

  useEffect(() => () => clearTimeout(timer.current), []);

  if (!offline || dismissed) return null;

  const retry = async () => {
    if (checking) return;
    setChecking(true);
    try {
      await retryConnection();
    } finally {
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setChecking(false), RETRY_SETTLE_MS);
    }
  };

  const mono = 'rounded bg-black/30 px-1.5 py-0.5 font-mono text-[0.8em] text-amber-100';
  return (
    <div
      role="alert"
      data-testid="service-offline-banner"
      className="animate-banner-in flex items-start gap-3 border-b border-amber-500/40 bg-amber-500/10 px-4 py-2.5 text-sm text-amber-100"
    >
      <TriangleExclamationPoint className="mt-0.5 size-4 shrink-0 text-amber-400" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-x-3 gap-y-1">
          <span className="font-medium text-amber-300">数据服务未连接（{API_ORIGIN.replace(/^https?:\/\//i, '')}）</span>
          <span className="flex items-center gap-1 text-emerald-400">
            <ShieldCheck className="size-3.5" aria-hidden />
            你的数据安全，没有丢失
          </span>
        </div>
        <p className="mt-1 text-xs leading-relaxed text-amber-100/80">
          界面上的 <span className="font-semibold text-amber-400">—</span> 表示「暂时读不到」， 不是「金额变成 0」。请启动数据服务：
          <span className={mono}>双击 启动数据服务.bat</span>（不确定就先双击 <span className="font-mono">检查数据服务.bat</span> 看状态）
          <br />
          {SERVICE_UNIT_HINT} <span className="font-mono">{SERVICE_UNIT_COMMAND}</span>
        </p>
      </div>
      <button
        type="button"
        data-testid="service-retry-button"
        onClick={() => void retry()}
        disabled={checking}
        className="flex shrink-0 items-center gap-1.5 rounded-md border border-amber-500/40 px-2.5 py-1 text-xs text-amber-100 transition-colors hover:bg-amber-500/20 disabled:opacity-70"
      >
        {checking ? <LoaderCircle className="size-3.5 animate-spin" aria-hidden /> : <RefreshCw className="size-3.5" aria-hidden />}
        {checking ? '检测中' : '重试'}
      </button>
      <Tooltip content="暂时隐藏（服务恢复前不再提示）">
        <button
          type="button"
          data-testid="service-banner-dismiss"
          aria-label="暂时隐藏（服务恢复前不再提示）"
          onClick={() => setDismissed(true)}
          className="shrink-0 rounded-md p-1 text-amber-200/70 transition-colors hover:bg-amber-500/20 hover:text-amber-100"
        >
          <X className="size-4" aria-hidden />
        </button>
      </Tooltip>
    </div>
  );
}
