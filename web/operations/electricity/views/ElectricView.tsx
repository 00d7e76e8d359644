// The electricity screen: bills, readings, statistics and meter settings.

import { ViewPlaceholder } from '../../../views/placeholders/ViewPlaceholder';

export interface ElectricViewProps {
  initialTab?: string;
  onTabChange?: (tab: string) => void;
  can: (key: string) => boolean;
}

export function ElectricView({ initialTab, onTabChange }: ElectricViewProps) {
  return <ViewPlaceholder title="电费管理" initialTab={initialTab} onTabChange={onTabChange} />;
}
