// The finance view ("财务信息"): a header with the shared range picker and the export button,
// six tabs, and the permission gates of the view and of two of its tabs.

import { Download } from 'lucide-react';
import type { ReactNode } from 'react';
import { useApiStatus } from '../../api/client';
import { PERM } from '../../auth/permissions';
import { RangePicker } from '../../shell/RangePicker';
import { useTimeRange } from '../../shell/TimeRangeProvider';
import { Button } from '../../shell/ui/button';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../shell/ui/tabs';
import { ReportsTab } from './reports/ReportsTab';
import { AccountsTab } from './accounts/AccountsTab';
import { SettlementTab } from '../settlement/SettlementTab';
import { ExpenseTab } from './expense/ExpenseTab';
import { OverviewTab } from './overview/OverviewTab';
import { RecordsTab } from './records/RecordsTab';
import { FINANCE_TABS, type FinanceTabKey, type FinanceTabProps } from './tabProps';

export const FINANCE_GATE_TEXT = {
  view: '你没有查看财务信息的权限',
  accounts: '你没有查看账户余额的权限',
  reports: '你没有查看财务报表的权限',
} as const;

export interface FinanceViewProps {
  /** The current tab key (held by the shell); an unknown key shows the overview. */
  tab: string;
  onTabChange: (tab: string) => void;
  onNavigate: (view: string, tab?: string) => void;
  can: (key: string) => boolean;
}

function FinanceGate({ text }: { text: string }) {
  return (
    <div data-testid="permission-gate" className="flex min-h-[320px] items-center justify-center text-sm text-muted-foreground">
      {text}
    </div>
  );
}

const isTabKey = (key: string): key is FinanceTabKey => FINANCE_TABS.some((t) => t.key === key);

/** The content of one tab, or the gate that stands in for it. */
function tabContent(key: FinanceTabKey, props: FinanceTabProps): ReactNode {
  const { can } = props;
  if (!can(PERM.FINANCE_VIEW)) return <FinanceGate text={FINANCE_GATE_TEXT.view} />;
  switch (key) {
    case 'overview':
      return <OverviewTab {...props} />;
    case 'records':
      return <RecordsTab {...props} />;
    case 'expense':
      return <ExpenseTab {...props} />;
    case 'accounts':
      return can(PERM.FINANCE_ACCOUNTS) ? <AccountsTab {...props} /> : <FinanceGate text={FINANCE_GATE_TEXT.accounts} />;
    case 'settlement':
      return <SettlementTab {...props} />;
    case 'reports':
      return can(PERM.FINANCE_REPORT) ? <ReportsTab {...props} /> : <FinanceGate text={FINANCE_GATE_TEXT.reports} />;
  }
}

export function FinanceView({ tab, onTabChange, onNavigate, can }: FinanceViewProps) {
  const { range } = useTimeRange();
  const { status } = useApiStatus();
  const current: FinanceTabKey = isTabKey(tab) ? tab : 'overview';
  const props: FinanceTabProps = { range, can, online: status !== 'offline', onNavigate };

  return (
    <div className="space-y-4" data-testid="finance-view" data-tab={current}>
      <header className="flex flex-wrap items-center gap-3">
        <div className="min-w-0 flex-1">
          <h2 className="text-lg font-semibold">财务信息</h2>
          <p className="text-xs text-muted-foreground">收支、账户与报表，按所选时间范围统计</p>
        </div>
        <RangePicker />
        <Button variant="outline" disabled data-testid="finance-export">
          <Download className="size-4" aria-hidden />
          导出财务数据
        </Button>
      </header>
      <Tabs value={current} onValueChange={onTabChange}>
        <TabsList className="h-auto flex-wrap" aria-label="财务信息">
          {FINANCE_TABS.map((t) => (
            <TabsTrigger key={t.key} value={t.key}>
              {t.label}
            </TabsTrigger>
          ))}
        </TabsList>
        {FINANCE_TABS.map((t) => (
          <TabsContent key={t.key} value={t.key}>
            {t.key === current ? tabContent(t.key, props) : null}
          </TabsContent>
        ))}
      </Tabs>
    </div>
  );
}
