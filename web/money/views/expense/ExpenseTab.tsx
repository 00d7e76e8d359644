import type { FinanceTabProps } from '../tabProps';

/** (Being built.) */
export function ExpenseTab(_props: FinanceTabProps) {
  return <div data-testid="finance-tab-expense" />;
}
