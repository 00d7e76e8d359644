// The shareholders screen: overview, profiles, the equity ledger and dividends.

import { ViewPlaceholder } from '../../../views/placeholders/ViewPlaceholder';

export interface ShareholderViewProps {
  initialTab?: string;
  onTabChange?: (tab: string) => void;
  can: (key: string) => boolean;
}

export function ShareholderView({ initialTab, onTabChange }: ShareholderViewProps) {
  return <ViewPlaceholder title="股东管理" initialTab={initialTab} onTabChange={onTabChange} />;
}
