// The staff screen ("员工管理"): the archive, the month schedule, payroll and approvals as tabs,
// each behind its own error boundary. Payroll shows only to those who may see salaries
// (STAFF_PAYROLL or STAFF_APPROVE), approvals only to those who may apply or approve.

import { useState } from 'react';
import { PERM } from '../../auth/permissions';
import { ErrorBoundary } from '../../shell/ErrorBoundary';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../shell/ui/tabs';
import { ApprovalsTab } from './approvals/ApprovalsTab';
import { ArchiveTab } from './archive/ArchiveTab';
import { PayrollTab } from './payroll/PayrollTab';
import { ScheduleTab } from './schedule/ScheduleTab';

export const STAFF_TABS = [
  { key: 'profile', label: '员工档案' },
  { key: 'schedule', label: '排班表' },
  { key: 'payroll', label: '工资表' },
  { key: 'approval', label: '审批' },
] as const;

export type StaffTabKey = (typeof STAFF_TABS)[number]['key'];

export interface StaffViewProps {
  /** The tab the navigation asks for; an unknown or hidden tab shows the archive. */
  initialTab: string;
  onTabChange: (tab: string) => void;
  can: (key: string) => boolean;
}

/** The tabs this user may see, in order. */
export function visibleStaffTabs(can: (key: string) => boolean) {
  return STAFF_TABS.filter((t) => {
    if (t.key === 'payroll') return can(PERM.STAFF_PAYROLL) || can(PERM.STAFF_APPROVE);
    if (t.key === 'approval') return can(PERM.STAFF_APPROVE) || can(PERM.STAFF_APPLY);
    return true;
  });
}

function tabContent(key: StaffTabKey, can: (key: string) => boolean) {
  switch (key) {
    case 'profile':
      return <ArchiveTab can={can} />;
    case 'schedule':
      return <ScheduleTab can={can} />;
    case 'payroll':
      return <PayrollTab can={can} />;
    case 'approval':
      return <ApprovalsTab can={can} />;
  }
}

export function StaffView({ initialTab, onTabChange, can }: StaffViewProps) {
  const tabs = visibleStaffTabs(can);
  // The navigation may ask for another tab while the screen is open (the sidebar's sub-items).
  const [asked, setAsked] = useState(initialTab);
  const [tab, setTab] = useState(initialTab);
  if (asked !== initialTab) {
    setAsked(initialTab);
    setTab(initialTab);
  }
  const current: StaffTabKey = tabs.find((t) => t.key === tab)?.key ?? 'profile';

  const change = (next: string) => {
    setTab(next);
    onTabChange(next);
  };

  return (
    <div className="space-y-4" data-testid="staff-view" data-tab={current}>
      <header>
        <h2 className="text-lg font-semibold">员工管理</h2>
        <p className="text-xs text-muted-foreground">档案、排班、工资、审批</p>
      </header>
      <Tabs value={current} onValueChange={change}>
        <TabsList aria-label="员工管理">
          {tabs.map((t) => (
            <TabsTrigger key={t.key} value={t.key}>
              {t.label}
            </TabsTrigger>
          ))}
        </TabsList>
        {tabs.map((t) => (
          <TabsContent key={t.key} value={t.key}>
            {t.key === current ? <ErrorBoundary label={t.label}>{tabContent(t.key, can)}</ErrorBoundary> : null}
          </TabsContent>
        ))}
      </Tabs>
    </div>
  );
}
