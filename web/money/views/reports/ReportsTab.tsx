// The finance view's reports tab: income statement, balance sheet and cash flow for the range.

import { ViewPlaceholder } from '../../../views/placeholders/ViewPlaceholder';

export function ReportsTab() {
  return <ViewPlaceholder title="财务报表" tab="reports" />;
}
