// The expense categories tab ("支出分类"): the range's expenses by major category against the
// previous period, each category's minor items, and the detail table of one item.

import { ChartPie } from 'lucide-react';
import { useMemo, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import { formatPlain } from '../../../shell/money';
import { Card, CardHeader } from '../../../views/common/Card';
import { useAccounts } from '../../accountsBindings';
import { useFinanceSnapshot } from '../../ledgerBindings';
import type { FinanceTabProps } from '../tabProps';
import { CategoryRow } from './CategoryRow';
import { type CategoryBreakdown, deriveExpenses, shareText } from './expenseData';
import { ItemDetailDialog } from './ItemDetailDialog';

/** Bar colours of the categories, taken in turn. */
const BAR_COLOURS = ['bg-chart-1', 'bg-chart-2', 'bg-chart-3', 'bg-chart-4', 'bg-chart-5', 'bg-lime-400'] as const;
const colourOf = (index: number) => BAR_COLOURS[index % BAR_COLOURS.length];

const EMPTY: readonly never[] = [];

export function ExpenseTab({ range, can, online }: FinanceTabProps) {
  const { records } = useFinanceSnapshot();
  const accounts = useAccounts();
  const { from, to } = range;
  const breakdown = useMemo(() => deriveExpenses(records, { from, to }), [records, from, to]);
  const [expanded, setExpanded] = useState<string | null>('fixed');
  const [detailItem, setDetailItem] = useState<string | null>(null);
  const { categories, total } = breakdown;

  return (
    <div className="space-y-4" data-testid="finance-tab-expense">
      <div className="grid gap-4 md:grid-cols-[minmax(0,1fr)_minmax(0,2fr)]">
        <Card className="p-4" data-testid="expense-total-card">
          <p className="text-xs text-muted-foreground">区间支出合计</p>
          <p className="mt-1 text-2xl font-semibold text-red-400 tabular-nums" data-testid="expense-total">
            {online ? `-${formatPlain(total)}` : OFFLINE_PLACEHOLDER}
          </p>
          <p className="mt-1 text-xs text-muted-foreground">
            {range.label} · 共 {categories.length} 个分类
          </p>
        </Card>
        <Card className="p-4" data-testid="expense-share-card">
          <p className="text-xs text-muted-foreground">各分类占比</p>
          {!online ? (
            <p className="mt-1 text-2xl font-semibold">{OFFLINE_PLACEHOLDER}</p>
          ) : total === 0 ? (
            <p className="mt-3 text-sm text-muted-foreground">该区间暂无支出</p>
          ) : (
            <ShareBar categories={categories} />
          )}
        </Card>
      </div>

      <Card data-testid="expense-category-list">
        <CardHeader icon={<ChartPie className="size-4" aria-hidden />} title="支出分类" subtitle={`${range.label} · 点击子项查看明细表`} />
        {categories.length === 0 ? (
          <p className="py-12 text-center text-sm text-muted-foreground">该区间暂无支出记录</p>
        ) : (
          <ul className="divide-y">
            {categories.map((category) => (
              <CategoryRow
                key={category.meta.id}
                category={category}
                expanded={expanded === category.meta.id}
                onToggle={() => setExpanded((open) => (open === category.meta.id ? null : category.meta.id))}
                onOpenItem={setDetailItem}
              />
            ))}
          </ul>
        )}
      </Card>

      {detailItem ? (
        <ItemDetailDialog
          item={detailItem}
          records={breakdown.byItem.get(detailItem) ?? EMPTY}
          rangeLabel={range.label}
          accounts={accounts}
          canEdit={can(PERM.FINANCE_EDIT)}
          onClose={() => setDetailItem(null)}
        />
      ) : null}
    </div>
  );
}

/** One bar divided by the categories' shares, with a legend of names and shares. */
function ShareBar({ categories }: { categories: readonly CategoryBreakdown[] }) {
  return (
    <div className="mt-3 space-y-3" data-testid="expense-share-bar">
      <div className="flex h-3 w-full overflow-hidden rounded-full bg-secondary">
        {categories.map((c, index) => (
          // Widths from the exact fen totals: the bar always adds up to the whole.
          <span key={c.meta.id} className={`h-full ${colourOf(index)}`} style={{ flexGrow: c.fen, flexBasis: 0 }} title={`${c.meta.name} ${shareText(c.share)}`} />
        ))}
      </div>
      <ul className="flex flex-wrap gap-x-4 gap-y-1.5 text-xs">
        {categories.map((c, index) => (
          <li key={c.meta.id} className="inline-flex items-center gap-1.5" data-legend={c.meta.name}>
            <span className={`size-2.5 rounded-sm ${colourOf(index)}`} aria-hidden />
            <span>{c.meta.name}</span>
            <span className="text-muted-foreground tabular-nums">{shareText(c.share)}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
