import type { FinanceTabProps } from '../tabProps';

/** (Being built.) */
export function AccountsTab(_props: FinanceTabProps) {
  return <div data-testid="finance-tab-accounts" />;
}
