import { TriangleExclamationPoint } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import { PERM } from '../../auth/permissions';
import { CONFIG_TYPE_META } from '../../stores/config';
import { useConfig } from '../../stores/configBindings';
import { cn } from '../../shell/ui/cn';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../shell/ui/tabs';
import { LockedNotice } from '../common/LockedNotice';
import { ConfigTypePanel } from './ConfigTypePanel';
import { TypeIcon } from './typeIcons';

/** How the data service is started here, named in the notices about it. */
export const START_COMMAND = 'scripts/run';
export const FLASH_MS = 3600;

const code = 'rounded bg-black/30 px-1.5 py-0.5 font-mono text-[0.85em]';

interface FlashLine {
  ok: boolean;
  text: string;
}

/** The store configuration view: the venue's vocabularies, one tab per type. */
export function ConfigView() {
  const { can } = useAuth();
  const { items, loaded, offline } = useConfig();
  const [flash, setFlash] = useState<FlashLine | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const show = useCallback((ok: boolean, text: string) => {
    clearTimeout(timer.current);
    setFlash({ ok, text });
    timer.current = setTimeout(() => setFlash(null), FLASH_MS);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);

  if (!can(PERM.SYSTEM_CONFIG)) {
    return <LockedNotice text="你没有查看门店配置的权限" detail="门店配置属于老板的设置，请联系老板处理。" />;
  }

  return (
    <div className="space-y-4" data-testid="config-view">
      <div role="status" aria-live="polite" data-testid="config-flash" className="empty:hidden">
        {flash ? (
          <p className={cn('rounded-lg border px-3 py-2 text-sm', flash.ok ? 'border-emerald-500/30 bg-emerald-500/10 text-emerald-300' : 'border-red-500/30 bg-red-500/10 text-red-300')} data-ok={flash.ok}>
            {flash.text}
          </p>
        ) : null}
      </div>

      {offline ? (
        <div className="flex gap-2 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2.5 text-sm text-amber-100" data-testid="config-offline">
          <TriangleExclamationPoint className="mt-0.5 size-4 shrink-0 text-amber-400" aria-hidden />
          <p>
            数据服务未连接，配置读不到。请确认数据服务已经启动（在程序目录运行 <code className={code}>{START_COMMAND}</code>），再刷新本页。
          </p>
        </div>
      ) : null}

      <div className="rounded-xl border bg-card px-4 py-3 text-sm leading-relaxed" data-testid="config-intro">
        <h2 className="mb-1 font-semibold">门店配置</h2>
        <p className="text-muted-foreground">
          软件装完就带一套**网吧行业默认配置**，可以直接用；不合你店里的地方在这里改。 改动会写入数据库，刷新、换电脑都不丢。
          <br />
          已被业务数据引用的配置<strong className="text-foreground"> 不能删除 </strong>，只能<strong className="text-foreground"> 停用 </strong>（停用后不再出现在下拉里，历史记录仍能对上）。
        </p>
      </div>

      {/* Unreachable is not empty: the offline notice above says what to do then. */}
      {loaded && !offline && items.length === 0 ? (
        <div className="rounded-xl border border-dashed px-4 py-6 text-center text-sm text-muted-foreground" data-testid="config-empty">
          配置表是空的。重启一次数据服务（<code className={code}>{START_COMMAND}</code>）会自动导入网吧行业默认配置。
        </div>
      ) : null}

      <Tabs defaultValue={CONFIG_TYPE_META[0].type}>
        <TabsList className="h-auto flex-wrap">
          {CONFIG_TYPE_META.map((meta) => {
                      const count = items.filter((i) => i.type === meta.type).length;
            return (
              <TabsTrigger key={meta.type} value={meta.type} className="flex items-center gap-1.5">
                <TypeIcon type={meta.type} className="size-3.5" />
                {meta.label}
                <span className="rounded bg-secondary px-1 text-[10px] tabular-nums text-muted-foreground">{count}</span>
              </TabsTrigger>
            );
          })}
        </TabsList>
        {CONFIG_TYPE_META.map((meta) => (
          <TabsContent key={meta.type} value={meta.type}>
            <ConfigTypePanel meta={meta} items={items} loaded={loaded} canEdit={can(PERM.SYSTEM_CONFIG)} flash={show} />
          </TabsContent>
        ))}
      </Tabs>
    </div>
  );
}
