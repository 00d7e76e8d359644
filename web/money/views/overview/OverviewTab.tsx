import type { FinanceTabProps } from '../tabProps';

/** (Being built.) */
export function OverviewTab(_props: FinanceTabProps) {
  return <div data-testid="finance-tab-overview" />;
}
