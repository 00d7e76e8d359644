// The electricity screen ("电费管理"): bills, readings, statistics and meter settings as tabs, with
// the reading and top-up actions beside the tabs.

import { Gauge, RotateCcw, Wallet } from 'lucide-react';
import { useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { Button } from '../../../shell/ui/button';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../../shell/ui/tabs';
import { Badge } from '../../../views/common/Badge';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { hasLocalChanges, isBalanceBusy, localToday, resetAll } from '../electricity';
import { BillsTab } from './BillsTab';
import { unreadToday } from './electricViewModel';
import { MetersTab } from './MetersTab';
import { ReadingDialog } from './ReadingDialog';
import { ReadingsTab } from './ReadingsTab';
import { StatsTab } from './StatsTab';
import { TopUpDialog } from './TopUpDialog';
import { useElectric } from './useElectric';

export interface ElectricViewProps {
  /** The tab the navigation asks for ("bills", "readings", "stats", "meters"). */
  initialTab?: string;
  onTabChange?: (tab: string) => void;
  can: (key: string) => boolean;
}

const TABS = ['bills', 'readings', 'stats', 'meters'] as const;

export function ElectricView({ initialTab, onTabChange, can }: ElectricViewProps) {
  const confirm = useConfirm();
  const view = useElectric();
  const [own, setOwn] = useState<string>('bills');
  const asked = initialTab ?? own;
  const tab = (TABS as readonly string[]).includes(asked) ? asked : 'bills';
  const [dialog, setDialog] = useState<'reading' | 'topup' | null>(null);
  const [error, setError] = useState('');
  const busy = isBalanceBusy();
  const unread = unreadToday(view.meters, view.readings, localToday());

  const changeTab = (next: string) => {
    setOwn(next);
    onTabChange?.(next);
  };

  const onReset = async () => {
    setError('');
    const ok = await confirm({ title: '恢复初始数据', message: '将清除本机的所有电表、抄表与电费单改动。', confirmText: '恢复', danger: true });
    if (!ok) return;
    const result = await resetAll();
    if (result && !result.ok) setError(errorText(result.error, '恢复失败'));
  };

  return (
    <div className="space-y-4" data-testid="electric-view" data-tab={tab}>
      <header>
        <h2 className="text-lg font-semibold">电费管理</h2>
        <p className="text-xs text-muted-foreground">电费单、抄表记录、用电统计、电表设置</p>
      </header>
      <Tabs value={tab} onValueChange={changeTab}>
        <div className="flex flex-wrap items-center gap-2">
          <TabsList aria-label="电费管理">
            <TabsTrigger value="bills">电费单</TabsTrigger>
            <TabsTrigger value="readings">抄表记录</TabsTrigger>
            <TabsTrigger value="stats">用电统计</TabsTrigger>
            <TabsTrigger value="meters">电表设置</TabsTrigger>
          </TabsList>
          <div className="ml-auto flex items-center gap-2" data-testid="electric-actions">
            {can(PERM.ELECTRIC_CONFIG) && hasLocalChanges() ? (
              <Button size="icon" variant="ghost" title="恢复初始数据" aria-label="恢复初始数据" disabled={busy} onClick={() => void onReset()}>
                <RotateCcw className="size-4" />
              </Button>
            ) : null}
            {can(PERM.ELECTRIC_READ) && view.current ? (
              unread.length > 0 ? (
                <Button
                  size="sm"
                  variant="outline"
                  disabled={busy}
                  onClick={() => {
                    setError('');
                    setDialog('reading');
                  }}
                >
                  <Gauge className="size-4" />
                  抄表
                </Button>
              ) : (
                <Badge tone="green" className="h-8 px-3 text-xs">
                  今日已抄表
                </Badge>
              )
            ) : null}
            {can(PERM.ELECTRIC_PAY) && view.current ? (
              <Button
                size="sm"
                disabled={busy}
                onClick={() => {
                  setError('');
                  setDialog('topup');
                }}
              >
                <Wallet className="size-4" />
                充值
              </Button>
            ) : null}
          </div>
        </div>
        {error ? <ErrorBox className="mt-3">{error}</ErrorBox> : null}
        <TabsContent value="bills">
          <BillsTab view={view} can={can} />
        </TabsContent>
        <TabsContent value="readings">
          <ReadingsTab view={view} can={can} />
        </TabsContent>
        <TabsContent value="stats">
          <StatsTab view={view} />
        </TabsContent>
        <TabsContent value="meters">
          <MetersTab view={view} can={can} />
        </TabsContent>
      </Tabs>
      {dialog === 'reading' ? <ReadingDialog view={view} preferred={unread} onClose={() => setDialog(null)} /> : null}
      {dialog === 'topup' ? <TopUpDialog view={view} onClose={() => setDialog(null)} /> : null}
    </div>
  );
}
