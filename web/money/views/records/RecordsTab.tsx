import type { FinanceTabProps } from '../tabProps';

/** (Being built.) */
export function RecordsTab(_props: FinanceTabProps) {
  return <div data-testid="finance-tab-records" />;
}
