// What the finance view hands to each of its tabs.

import type { DateRange } from '../../shell/dateRange';

export interface FinanceTabProps {
  /** The shared date range of the header's range picker. */
  range: DateRange;
  /** Whether the signed-in user holds a permission key (PERM.FINANCE_EDIT …). */
  can: (key: string) => boolean;
  /** False while the data service cannot be reached: summary money figures then show "—". */
  online: boolean;
  /** Opens a view, or another tab of this view ("finance", "records"). */
  onNavigate: (view: string, tab?: string) => void;
}

/** The tab keys in order, with their labels. */
export const FINANCE_TABS = [
  { key: 'overview', label: '财务概览' },
  { key: 'records', label: '收支明细' },
  { key: 'expense', label: '支出分类' },
  { key: 'accounts', label: '账户管理' },
  { key: 'settlement', label: '应收应付' },
  { key: 'reports', label: '财务报表' },
] as const;

export type FinanceTabKey = (typeof FINANCE_TABS)[number]['key'];
