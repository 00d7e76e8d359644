// The finance view's "应收应付" tab: receivables and payables in one list.

import { ViewPlaceholder } from '../../views/placeholders/ViewPlaceholder';
import type { FinanceTabProps } from '../views/tabProps';

export function SettlementTab(_props: FinanceTabProps) {
  return <ViewPlaceholder title="应收应付" tab="settlement" />;
}
