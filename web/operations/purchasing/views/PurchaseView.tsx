// The purchasing screen ("进货管理"): orders, suppliers and statistics as tabs.

import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../../shell/ui/tabs';
import { OrdersTab } from './OrdersTab';
import { StatsTab } from './StatsTab';
import { SuppliersTab } from './SuppliersTab';

export interface PurchaseViewProps {
  /** The tab the navigation asks for ("list", "suppliers", "stats"). */
  initialTab: string;
  onTabChange: (tab: string) => void;
  can: (key: string) => boolean;
}

const TABS = ['list', 'suppliers', 'stats'] as const;

export function PurchaseView({ initialTab, onTabChange, can }: PurchaseViewProps) {
  const tab = (TABS as readonly string[]).includes(initialTab) ? initialTab : 'list';
  return (
    <div className="space-y-4" data-testid="purchase-view" data-tab={tab}>
      <header>
        <h2 className="text-lg font-semibold">进货管理</h2>
        <p className="text-xs text-muted-foreground">进货单、供应商、进货统计</p>
      </header>
      <Tabs value={tab} onValueChange={onTabChange}>
        <TabsList aria-label="进货管理">
          <TabsTrigger value="list">进货单</TabsTrigger>
          <TabsTrigger value="suppliers">供应商</TabsTrigger>
          <TabsTrigger value="stats">进货统计</TabsTrigger>
        </TabsList>
        <TabsContent value="list">
          <OrdersTab can={can} />
        </TabsContent>
        <TabsContent value="suppliers">
          <SuppliersTab can={can} />
        </TabsContent>
        <TabsContent value="stats">
          <StatsTab />
        </TabsContent>
      </Tabs>
    </div>
  );
}
