// "进货统计": suppliers ranked by purchase amount with their share, and the goods ranking. Opening
// a row of the goods ranking shows the goods' recent unit prices.

import { useState } from 'react';
import { formatMoney, percentHalfUp, sumFen, toFen } from '../../../shell/money';
import { Card, CardHeader } from '../../../views/common/Card';
import { usePurchaseDerived } from '../purchasingBindings';

export function StatsTab() {
  const { derived } = usePurchaseDerived();
  const { bySupplier, byItem, prices, names } = derived;
  const [openItem, setOpenItem] = useState<string | null>(null);
  const whole = sumFen(bySupplier.map((r) => r.amount));
  const top = bySupplier.length > 0 ? (toFen(bySupplier[0].amount) ?? 0) : 0;

  return (
    <div className="grid gap-4 xl:grid-cols-2">
      <Card>
        <CardHeader title="供应商排行" subtitle="按进货金额排序" />
        <div className="p-4">
          {bySupplier.length === 0 ? (
            <p className="py-8 text-center text-sm text-muted-foreground">暂无数据</p>
          ) : (
            <ol className="space-y-3" data-testid="supplier-ranking">
              {bySupplier.map((r, i) => {
                const fen = toFen(r.amount) ?? 0;
                const share = percentHalfUp(fen, whole, 1) ?? 0;
                return (
                  <li key={r.supplierId} className="text-sm">
                    <div className="flex items-center gap-2">
                      <span className="w-5 text-xs text-muted-foreground tabular-nums">{i + 1}</span>
                      <span className="min-w-0 flex-1 truncate">{r.name}</span>
                      <span className="font-semibold tabular-nums">{formatMoney(r.amount)}</span>
                      <span className="w-20 text-right text-xs text-muted-foreground">{`占比 ${share.toFixed(1)}%`}</span>
                    </div>
                    <div className="mt-1 ml-7 h-1.5 rounded bg-muted">
                      <div className="h-1.5 rounded bg-primary" style={{ width: `${top > 0 ? (fen / top) * 100 : 0}%` }} />
                    </div>
                  </li>
                );
              })}
            </ol>
          )}
        </div>
      </Card>
      <Card>
        <CardHeader title="商品进货排行" subtitle="按进货金额排序" />
        <div className="p-4">
          {byItem.length === 0 ? (
            <p className="py-8 text-center text-sm text-muted-foreground">暂无数据</p>
          ) : (
            <table className="w-full text-sm" data-testid="item-ranking">
              <thead className="text-xs text-muted-foreground">
                <tr>
                  <th className="py-1 text-left font-medium">商品</th>
                  <th className="py-1 text-right font-medium">总数量</th>
                  <th className="py-1 text-right font-medium">总金额</th>
                </tr>
              </thead>
              <tbody>
                {byItem.slice(0, 12).map((r) => (
                  <ItemRow key={r.name} name={r.name} qty={r.qty} amount={r.amount} open={openItem === r.name} onToggle={() => setOpenItem(openItem === r.name ? null : r.name)} history={prices.get(r.name.trim()) ?? []} names={names} />
                ))}
              </tbody>
            </table>
          )}
        </div>
      </Card>
    </div>
  );
}

function ItemRow({
  name,
  qty,
  amount,
  open,
  onToggle,
  history,
  names,
}: {
  name: string;
  qty: number;
  amount: number;
  open: boolean;
  onToggle: () => void;
  history: ReadonlyArray<{ date: string; code: string; supplierId: string; price: number }>;
  names: Map<string, string>;
}) {
  return (
    <>
      <tr className="cursor-pointer border-t border-border/40 hover:bg-accent/40" onClick={onToggle} aria-expanded={open}>
        <td className="py-1.5">{name}</td>
        <td className="py-1.5 text-right tabular-nums">{qty}</td>
        <td className="py-1.5 text-right font-medium tabular-nums">{formatMoney(amount)}</td>
      </tr>
      {open ? (
        <tr>
          <td colSpan={3} className="pb-2">
            <ul className="rounded-md bg-muted/30 px-3 py-2 text-xs text-muted-foreground" data-testid="item-price-history">
              {history.slice(0, 5).map((h, i) => (
                <li key={i} className="flex gap-3">
                  <span className="tabular-nums">{h.date}</span>
                  <span className="font-mono">{h.code}</span>
                  <span className="flex-1 truncate">{names.get(h.supplierId) ?? h.supplierId}</span>
                  <span className="tabular-nums">{formatMoney(h.price)}</span>
                </li>
              ))}
            </ul>
          </td>
        </tr>
      ) : null}
    </>
  );
}
