// "分红": the dividend trial over the current ratios, and the history of distributions.

import { memo, useDeferredValue } from 'react';
import { formatMoney, sumYuan } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Card, CardHeader } from '../../../views/common/Card';
import { Field, TextInput } from '../../../views/common/fields';
import { previewDistribution, ratioOf, type EquityEntry, type Shareholder } from '../shareholders';
import type { ShareholderDerived } from '../shareholderBindings';
import { Empty, num, parseAmount, pct, Table, td, th } from './parts';

export function DividendTab(props: {
  holders: Shareholder[];
  entries: EquityEntry[];
  d: ShareholderDerived;
  distributeRight: boolean;
  trial: string;
  onTrial: (text: string) => void;
  onDistribute: () => void;
}) {
  const { holders, entries, d, distributeRight, trial, onTrial, onDistribute } = props;
  const bold = 'font-semibold';
  const total = parseAmount(trial);
  const lines = total > 0 ? previewDistribution(total, holders) : [];
  // The history is drawn in a render React may interrupt, after the trial card.
  const history = useDeferredValue(entries, null);

  return (
    <div className="space-y-4">
      <Card>
        <CardHeader
          title="分红试算"
          subtitle={
            <>
              输入可分配利润，按当前持股比例算出每人应得。<b className="text-foreground">分红是利润分配，不计入支出。</b>
            </>
          }
        />
        <div className="space-y-4 p-4">
          <div className="flex flex-wrap items-end gap-3">
            <Field label="可分配利润（元）" className="w-64">
              <TextInput value={trial} onChange={(e) => onTrial(e.target.value)} placeholder="例如 896259.52" inputMode="decimal" aria-label="可分配利润（元）" />
            </Field>
            {distributeRight ? (
              <Button onClick={onDistribute} disabled={d.enabledCount === 0}>
                执行分红
              </Button>
            ) : null}
          </div>
          {total > 0 && d.enabledCount > 0 ? (
            <Table
              testId="trial-table"
              head={
                <>
                  <th className={th}>股东</th>
                  <th className={`${th} text-right`}>持股比例</th>
                  <th className={`${th} text-right`}>应得分红</th>
                </>
              }
            >
              {lines.map((l) => (
                <tr key={l.shareholderId}>
                  <td className={td}>{l.name}</td>
                  <td className={cn(td, num)}>{pct(l.ratio)}</td>
                  <td className={cn(td, num)}>{formatMoney(l.amount)}</td>
                </tr>
              ))}
              <tr className={bold}>
                <td className={td}>合计</td>
                <td className={cn(td, num)}>{pct(d.enabledRatio)}</td>
                <td className={cn(td, num)}>{formatMoney(sumYuan(lines.map((l) => l.amount)))}</td>
              </tr>
            </Table>
          ) : (
            <Empty>{d.enabledCount === 0 ? '还没有在职股东，先建档案并设置比例' : '输入可分配利润即可试算'}</Empty>
          )}
        </div>
      </Card>
      {history ? <History holders={holders} entries={history} d={d} /> : <Card className="h-32">{null}</Card>}
    </div>
  );
}

const History = memo(function History({ holders, entries, d }: { holders: Shareholder[]; entries: EquityEntry[]; d: ShareholderDerived }) {
  const paid = entries.filter((e) => e.kind === 'distribution');
  const paidSum = sumYuan(paid.map((e) => e.amount));
  const all = (pick: (id: string) => number) => sumYuan(holders.map((h) => pick(h.id)));
  const bold = 'font-semibold';
  return (
    <Card>
      <CardHeader title="分红历史" subtitle={`共 ${paid.length} 笔 · 累计 ${formatMoney(paidSum)}（分红不计入支出）`} />
      {paid.length === 0 ? (
        <Empty>还没有分红记录</Empty>
      ) : (
        <div className="space-y-4 p-4">
          <section>
            <h3 className="mb-2 text-xs font-medium text-muted-foreground">按股东汇总</h3>
            <Table
              testId="history-summary"
              head={
                <>
                  <th className={th}>股东</th>
                  <th className={`${th} text-right`}>持股比例</th>
                  <th className={`${th} text-right`}>累计已分红</th>
                  <th className={`${th} text-right`}>未还预支</th>
                </>
              }
            >
              {holders.map((h) => (
                <tr key={h.id} className={cn(!h.enabled && 'opacity-55')}>
                  <td className={td}>{h.name}</td>
                  <td className={cn(td, num)}>{pct(ratioOf(h))}</td>
                  <td className={cn(td, num)}>{formatMoney(d.figuresOf(h.id).distributions)}</td>
                  <td className={cn(td, num)}>{formatMoney(d.figuresOf(h.id).outstanding)}</td>
                </tr>
              ))}
              <tr className={bold}>
                <td className={td}>合计</td>
                <td className={cn(td, num)}>{pct(d.enabledRatio)}</td>
                <td className={cn(td, num)}>{formatMoney(paidSum)}</td>
                <td className={cn(td, num)}>{formatMoney(all((id) => d.figuresOf(id).outstanding))}</td>
              </tr>
            </Table>
          </section>
          <section>
            <h3 className="mb-2 text-xs font-medium text-muted-foreground">逐笔明细</h3>
            <Table
              testId="history-detail"
              head={
                <>
                  <th className={th}>日期</th>
                  <th className={th}>股东</th>
                  <th className={`${th} text-right`}>金额</th>
                  <th className={th}>备注</th>
                </>
              }
            >
              {paid.map((e) => (
                <tr key={e.id}>
                  <td className={td}>{e.date}</td>
                  <td className={td}>{d.names.get(e.shareholderId) ?? e.shareholderId}</td>
                  <td className={cn(td, num)}>{formatMoney(e.amount)}</td>
                  <td className={td}>{e.note || '—'}</td>
                </tr>
              ))}
              <tr className={bold}>
                <td className={td}>合计</td>
                <td className={td} />
                <td className={cn(td, num)}>{formatMoney(paidSum)}</td>
                <td className={td} />
              </tr>
            </Table>
          </section>
        </div>
      )}
    </Card>
  );
});
