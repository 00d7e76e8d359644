// The "资产负债简表" sub-tab: cash at the end of the range, receivables and payables as they stand
// now, and the net assets.

import { ArrowDownLeft, ArrowUpRight, Landmark, Scale, Wallet } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '../../../shell/ui/cn';
import { Badge } from '../../../views/common/Badge';
import { Card, CardHeader } from '../../../views/common/Card';
import type { BalanceSheet } from '../../statements/statements';
import { cell, money, moneyCell, signed, StatCard, tone } from './reportParts';

export interface BalanceStatementProps {
  sheet: BalanceSheet;
  /** Cash can be read (the ledger and the accounts have loaded). */
  cashKnown: boolean;
  receivableKnown: boolean;
  payableKnown: boolean;
}

export function BalanceStatement({ sheet, cashKnown, receivableKnown, payableKnown }: BalanceStatementProps) {
  const assetsKnown = cashKnown && receivableKnown;
  const netKnown = assetsKnown && payableKnown;
  const row = (testId: string, label: ReactNode, amount: string, className?: string) => (
    <tr data-testid={testId} className={className}>
      <td className={cell}>{label}</td>
      <td className={moneyCell}>{amount}</td>
    </tr>
  );
  const heading = (label: string) => (
    <tr className="bg-muted/40 font-semibold">
      <td className={cell} colSpan={2}>
        {label}
      </td>
    </tr>
  );
  return (
    <div className="space-y-4" data-testid="report-balance">
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
        <StatCard testId="card-cash" title="现金及存款" icon={<Wallet className="size-4" aria-hidden />} value={money(sheet.cash, cashKnown)} />
        <StatCard testId="card-receivable" title="应收账款" icon={<ArrowDownLeft className="size-4" aria-hidden />} value={money(sheet.receivable, receivableKnown)} />
        <StatCard testId="card-payable" title="应付账款" icon={<ArrowUpRight className="size-4" aria-hidden />} value={money(sheet.payable, payableKnown)} />
        <StatCard testId="card-net-assets" title="净资产" icon={<Scale className="size-4" aria-hidden />} value={signed(sheet.netAssets, netKnown)} valueClass={tone(sheet.netAssets, netKnown)} />
      </div>
      <Card data-testid="balance-table-card">
        <CardHeader icon={<Landmark className="size-4" aria-hidden />} title="资产负债简表" subtitle="现金 = 账户期初 + 区间净流量；应收应付 = 往来敞口（截至当前）" />
        <div className="overflow-x-auto">
          <table className="w-full text-sm" data-testid="balance-table">
            <thead className="text-xs text-muted-foreground">
              <tr className="border-b">
                <th className={cn(cell, 'text-left font-medium')}>项目</th>
                <th className={cn(moneyCell, 'font-medium')}>金额</th>
              </tr>
            </thead>
            <tbody className="divide-y">
              {heading('一、资产')}
              {sheet.accounts.map((line) => (
                <tr key={line.account} data-testid="balance-account" data-account={line.account} className={line.counted ? undefined : 'text-muted-foreground'}>
                  <td className={cn(cell, 'pl-10')}>
                    {line.name}
                    {line.counted ? null : (
                      <Badge tone="muted" className="ml-2">
                        不计入资产合计
                      </Badge>
                    )}
                  </td>
                  <td className={moneyCell}>{money(line.balance, cashKnown)}</td>
                </tr>
              ))}
              {row('balance-receivable', <span className="pl-6">应收账款</span>, money(sheet.receivable, receivableKnown))}
              {row('balance-assets', '资产合计', money(sheet.totalAssets, assetsKnown), 'font-semibold')}
              {heading('二、负债')}
              {row('balance-payable', <span className="pl-6">应付账款</span>, money(sheet.payable, payableKnown))}
              {row('balance-liabilities', '负债合计', money(sheet.payable, payableKnown), 'font-semibold')}
              {row('balance-equity', '三、所有者权益（净资产）', signed(sheet.netAssets, netKnown), cn('bg-muted/40 font-semibold', tone(sheet.netAssets, netKnown)))}
            </tbody>
          </table>
        </div>
      </Card>
    </div>
  );
}
