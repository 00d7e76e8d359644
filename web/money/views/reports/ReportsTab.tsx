// The finance view's "财务报表" tab: the income statement, the short balance sheet and the cash
// flow of the shared range, on three sub-tabs. Statements are derived once per ledger snapshot,
// accounts list and range; the receivables and payables follow the settlement stores.

import { useMemo, useState } from 'react';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../../shell/ui/tabs';
import { useAccountsSnapshot } from '../../accountsBindings';
import { useFinanceSnapshot } from '../../ledgerBindings';
import { balanceSheet, statementsOf } from '../../statements/statements';
import { traceOfAccount, traceOfRow } from '../../statements/trace';
import type { FinanceTabProps } from '../tabProps';
import { BalanceStatement } from './BalanceStatement';
import { CashFlowStatement } from './CashFlowStatement';
import { useExposure } from './exposure';
import { ProfitStatement } from './ProfitStatement';
import { TracePanel, type Trace } from './TracePanel';

export const REPORT_TABS = [
  { key: 'profit', label: '利润表' },
  { key: 'balance', label: '资产负债简表' },
  { key: 'cashflow', label: '现金流量概览' },
] as const;

type ReportKey = (typeof REPORT_TABS)[number]['key'];

export function ReportsTab({ range, online }: FinanceTabProps) {
  const snapshot = useFinanceSnapshot();
  const { accounts, loaded: accountsLoaded } = useAccountsSnapshot();
  const exposure = useExposure();
  const [tab, setTab] = useState<ReportKey>('profit');
  const [trace, setTrace] = useState<Trace | null>(null);
  const { from, to } = range;
  const { income, cashFlow } = useMemo(() => statementsOf(snapshot, accounts, from, to), [snapshot, accounts, from, to]);
  const sheet = useMemo(() => balanceSheet(cashFlow, { receivable: exposure.receivable ?? 0, payable: exposure.payable ?? 0 }), [cashFlow, exposure]);
  const cashKnown = online && accountsLoaded;

  return (
    <div data-testid="finance-tab-reports">
      <Tabs value={tab} onValueChange={(key) => setTab(key as ReportKey)}>
        <TabsList aria-label="财务报表">
          {REPORT_TABS.map((t) => (
            <TabsTrigger key={t.key} value={t.key}>
              {t.label}
            </TabsTrigger>
          ))}
        </TabsList>
        <TabsContent value="profit">
          {tab === 'profit' ? (
            <ProfitStatement
              statement={income}
              monthly={cashFlow.monthly}
              range={range}
              known={online}
              onTrace={(row) => setTrace({ title: row.depth === 1 ? `${row.category} · ${row.label}` : row.label, target: traceOfRow(row) })}
            />
          ) : null}
        </TabsContent>
        <TabsContent value="balance">
          {tab === 'balance' ? (
            <BalanceStatement sheet={sheet} cashKnown={cashKnown} receivableKnown={online && exposure.receivable !== null} payableKnown={online && exposure.payable !== null} />
          ) : null}
        </TabsContent>
        <TabsContent value="cashflow">
          {tab === 'cashflow' ? (
            <CashFlowStatement statement={cashFlow} range={range} known={cashKnown} ledgerKnown={online} onTrace={(row) => setTrace({ title: row.accountName, target: traceOfAccount(row) })} />
          ) : null}
        </TabsContent>
      </Tabs>
      {trace ? <TracePanel trace={trace} records={snapshot.records} accounts={accounts} from={from} to={to} rangeLabel={range.label} onClose={() => setTrace(null)} /> : null}
    </div>
  );
}
