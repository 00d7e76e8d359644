// "电费单": the five figures, the rule spelt out, and the bills a page at a time; "明细" opens one
// bill at a time.

import { FileText } from 'lucide-react';
import { PERM } from '../../../auth/permissions';
import { memo, type ReactNode, useState } from 'react';
import { amountFen, fenToYuan, formatMoney, isZeroAmount } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Badge, type BadgeTone } from '../../../views/common/Badge';
import { Card, CardHeader } from '../../../views/common/Card';
import { ShowMore, usePaging } from '../../../views/common/ShowMore';
import { localToday } from '../electricity';
import { runwayDays } from './electricViewModel';
import { ReconcileDialog } from './ReconcileDialog';
import type { Bill, ElectricDerived } from './useElectric';

/** Bills drawn per page; the first frame draws fewer and the rest follows at once. */
export const BILL_PAGE = 40;
const FIRST = 12;

const STATUS_TONE: Record<string, BadgeTone> = { 已抵扣: 'green', 欠费: 'red', 已取消: 'muted' };

export function FigureCard({ label, value, sub, extra, highlight, testId }: { label: string; value: string; sub: string; extra?: ReactNode; highlight?: boolean; testId: string }) {
  return (
    <Card className={cn('px-4 py-3', highlight && 'border-red-500/40 bg-red-500/5')} data-testid={testId}>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className={cn('mt-1 text-xl font-semibold tabular-nums', highlight && 'text-red-300')} data-testid={`${testId}-value`}>
        {value}
      </p>
      <p className="mt-0.5 text-[11px] text-muted-foreground">{sub}</p>
      {extra}
    </Card>
  );
}

/** "1234.5": a dial value or a usage with at most two decimals. */
export const plain = (n: number) => String(Number(n.toFixed(2)));

export function BillsTab({ view, can }: { view: ElectricDerived; can: (key: string) => boolean }) {
  const { stats, bills, current } = view;
  const [openId, setOpenId] = useState<string | null>(null);
  const [tracing, setTracing] = useState(false);
  const paging = usePaging(BILL_PAGE, FIRST);
  const balance = current ? (view.balances[current.id] ?? 0) : null;
  const runway = current && balance !== null ? runwayDays(bills, current.id, balance, localToday()) : null;

  return (
    <div className="space-y-4">
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-5">
        <FigureCard
          label="预付余额"
          value={balance === null ? '—' : formatMoney(balance)}
          sub="抄表时自动抵扣"
          testId="card-balance"
          extra={
            <>
              {view.meters.length > 1 && current ? <p className="mt-0.5 truncate text-[11px] text-muted-foreground">{current.name}</p> : null}
              {current && can(PERM.FINANCE_VIEW) ? (
                <button type="button" className="mt-1 text-[11px] text-sky-300 hover:underline" onClick={() => setTracing(true)}>
                  对账
                </button>
              ) : null}
              {runway !== null ? (
                <p className={cn('mt-0.5 text-[11px]', runway < 7 ? 'text-amber-300' : 'text-muted-foreground')} data-testid="card-runway">{`预计可用 ${runway} 天`}</p>
              ) : null}
            </>
          }
        />
        <FigureCard label="欠费" value={formatMoney(stats.owedAmount)} sub={`${stats.owedCount} 笔待扣`} highlight={stats.owedCount > 0} testId="card-owed" />
        <FigureCard label="用电成本" value={formatMoney(stats.total)} sub={`${stats.count} 笔 · 按用电量折算`} testId="card-cost" />
        <FigureCard label="已扣清" value={formatMoney(stats.settledAmount)} sub={`${stats.settledCount} 笔 · 其中抵扣 ${formatMoney(stats.deductedAmount)}`} testId="card-settled" />
        <FigureCard label="累计用电" value={`${(stats.totalUsage / 10000).toFixed(2)} 万度`} sub={`${stats.totalUsage.toLocaleString('zh-CN', { maximumFractionDigits: 2 })} 度`} testId="card-usage" />
      </div>
      <p className="rounded-lg border border-sky-500/20 bg-sky-500/5 px-3 py-2 text-xs leading-relaxed text-muted-foreground" data-testid="electric-rule">
        钱只从「充值」进表：抄表时自动从余额扣，扣得动就结清，扣不动就记欠费。 欠费不用手动补缴——下次充值会自动按先欠先还补上。 余额扣的是充值时已经入过账的钱，抄表时不重复记账。
      </p>
      <Card>
        <CardHeader title="电费单" subtitle="抄表自动扣余额，扣不动记为欠费，下次充值自动补" icon={<FileText className="size-4" />} />
        <div className="p-4">
          {bills.length === 0 ? (
            <p className="py-10 text-center text-sm text-muted-foreground">还没有电费单，先去抄表</p>
          ) : (
            <ul className="space-y-2" data-testid="bill-list">
              {bills.slice(0, paging.shown).map((b) => (
                <BillRow key={b.id} bill={b} meter={view.names.get(b.meterId) ?? b.meterId} open={openId === b.id} onToggle={setOpenId} />
              ))}
            </ul>
          )}
          <ShowMore rest={bills.length - paging.shown} unit="张" onMore={paging.more} />
        </div>
      </Card>
      {tracing && current ? <ReconcileDialog view={view} meter={current} onClose={() => setTracing(false)} /> : null}
    </div>
  );
}

const BillRow = memo(function BillRow({ bill: b, meter, open, onToggle }: { bill: Bill; meter: string; open: boolean; onToggle: (id: string | null) => void }) {
  const settled = isZeroAmount(b.dueAmount);
  const partly = !settled && b.deducted > 0.005;
  return (
    <li className="rounded-lg border bg-background/40 px-3 py-2.5" data-testid="bill-row" data-code={b.code} data-status={b.status}>
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-sm">
        <span className="font-mono text-xs">{b.code}</span>
        <Badge tone={STATUS_TONE[b.status] ?? 'neutral'}>{b.status}</Badge>
        <span className="text-xs text-muted-foreground tabular-nums">{b.date}</span>
        <span className="text-xs">{meter}</span>
        <span className="text-xs text-muted-foreground tabular-nums">{`${plain(b.prevValue)} → ${plain(b.currValue)}`}</span>
        <span className="text-xs text-muted-foreground">{`倍率 ×${plain(b.ratio)}`}</span>
        <span className="text-xs tabular-nums">{`${plain(b.usage)} 度`}</span>
        <span className="ml-auto text-right">
          <span className="block font-semibold tabular-nums" data-testid="bill-amount">
            {formatMoney(b.amount)}
          </span>
          <span className={cn('block text-[11px]', settled ? 'text-emerald-300' : 'text-red-300')} data-testid="bill-state">
            {settled ? '余额已扣清' : partly ? `已扣 ${formatMoney(b.deducted)} · 欠 ${formatMoney(b.dueAmount)}` : `欠费 ${formatMoney(b.dueAmount)}`}
          </span>
        </span>
        <Button size="sm" variant="ghost" aria-expanded={open} onClick={() => onToggle(open ? null : b.id)}>
          {open ? '收起' : '明细'}
        </Button>
      </div>
      {open ? <BillDetails bill={b} settled={settled} /> : null}
    </li>
  );
});

function Line({ label, children, strong }: { label: string; children: ReactNode; strong?: boolean }) {
  return (
    <div className="flex items-baseline justify-between gap-3">
      <dt className="text-muted-foreground">{label}</dt>
      <dd className={cn('text-right tabular-nums', strong && 'font-semibold')}>{children}</dd>
    </div>
  );
}

function BillDetails({ bill: b, settled }: { bill: Bill; settled: boolean }) {
  const diff = fenToYuan(amountFen(b.currValue) - amountFen(b.prevValue));
  return (
    <div className="mt-2 grid gap-3 rounded-md bg-muted/30 px-3 py-2 text-xs sm:grid-cols-2" data-testid="bill-details">
      <dl className="space-y-1">
        <Line label="上期读数">{plain(b.prevValue)}</Line>
        <Line label="本期读数">{plain(b.currValue)}</Line>
        <Line label="表盘差值">{plain(diff)}</Line>
        <Line label="互感器倍率">
          {`× ${plain(b.ratio)}`}
          <span className="ml-1 text-muted-foreground">{b.ratio === 1 ? '直读表' : '互感器表'}</span>
        </Line>
        <Line label="实际用电量">{`${plain(b.usage)} 度`}</Line>
        <Line label="单价">{`${b.price} 元/度`}</Line>
        <Line label="本期电费" strong>
          {formatMoney(b.amount)}
        </Line>
        {b.deducted > 0.005 ? (
          <Line label="余额已扣">
            <span className="mr-1 text-muted-foreground">（充值时已入账，此处不重复记）</span>
            {`−${formatMoney(b.deducted)}`}
          </Line>
        ) : null}
        {settled ? (
          <Line label="结清" strong>
            ¥0.00
          </Line>
        ) : (
          <Line label="仍欠" strong>
            <span className="text-red-300">{formatMoney(b.dueAmount)}</span>
          </Line>
        )}
      </dl>
      <div className="space-y-1 text-muted-foreground">
        {b.note ? <p>{`备注：${b.note}`}</p> : null}
        <p>{`抄表人：${b.createdBy || '—'}`}</p>
        <p className={settled ? 'text-emerald-300' : 'text-red-300'} data-testid="bill-verdict">
          {settled ? `余额已扣清${b.clearedAt ? ` · ${b.clearedAt}` : ''}` : `欠 ${formatMoney(b.dueAmount)} · 下次充值会自动补上`}
        </p>
      </div>
    </div>
  );
}
