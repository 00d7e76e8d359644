// The purchasing screen ("进货管理"): orders, suppliers and statistics as tabs.

import { ViewPlaceholder } from '../../../views/placeholders/ViewPlaceholder';

export interface PurchaseViewProps {
  /** The tab the navigation asks for ("list", "suppliers", "stats"). */
  initialTab: string;
  onTabChange: (tab: string) => void;
  can: (key: string) => boolean;
}

export function PurchaseView({ initialTab }: PurchaseViewProps) {
  return <ViewPlaceholder title="进货管理" initialTab={initialTab} />;
}
