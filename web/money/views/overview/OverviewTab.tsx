// The finance overview ("财务概览"): the period's cards against the previous period, unpaid
// bills of other modules, the trend, the expense structure, the monthly profit and the latest
// records. Figures come from one derivation per snapshot and range.

import { useMemo, useSyncExternalStore } from 'react';
import { useTimeRange } from '../../../shell/TimeRangeProvider';
import { useFinanceSnapshot } from '../../ledgerBindings';
import { getOverviewSourceFigures, subscribeOverviewSources } from '../../overviewSources';
import type { FinanceTabProps } from '../tabProps';
import { IncomeCards, PeriodCards, UnpaidPanel } from './OverviewCards';
import { overviewFigures } from './overviewFigures';
import { MonthlyPanel, RecentPanel, StructurePanel, TrendPanel } from './OverviewPanels';

export function OverviewTab({ range, online, onNavigate }: FinanceTabProps) {
  const snapshot = useFinanceSnapshot();
  const { setPreset } = useTimeRange();
  const sources = useSyncExternalStore(subscribeOverviewSources, getOverviewSourceFigures, getOverviewSourceFigures);
  const { from, to } = range;
  const { ledger, range: figures } = useMemo(() => overviewFigures(snapshot, from, to), [snapshot, from, to]);

  return (
    <div className="space-y-4" data-testid="finance-tab-overview">
      <PeriodCards figures={figures} sources={sources} online={online} />
      <UnpaidPanel sources={sources} online={online} onOpen={() => onNavigate('finance', 'settlement')} />
      <div className="grid gap-4 lg:grid-cols-3">
        <TrendPanel trend={figures.trend} range={range} online={online} onPreset={setPreset} />
        <StructurePanel categories={figures.topCategories} online={online} onMore={() => onNavigate('finance', 'expense')} />
      </div>
      <div className="grid gap-4 lg:grid-cols-3">
        <MonthlyPanel rows={ledger.monthly} online={online} />
        <RecentPanel records={ledger.recent} onMore={() => onNavigate('finance', 'records')} />
      </div>
      {figures.income > 0 ? <IncomeCards figures={figures} sources={sources} online={online} /> : null}
    </div>
  );
}
