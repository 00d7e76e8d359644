// The expense categories tab's figures: the range's expenses by major category and minor item,
// each category against the previous period, and the range's records indexed by item for the
// detail tables. One pass over the ledger per snapshot and range; every sum in integer fen.

import { type CategoryMeta, CATEGORY_META } from '../../categories';
import type { FinanceRecord } from '../../record';
import { previousPeriod } from '../../../shell/dateRange';
import { amountFen, fenToYuan, percentHalfUp } from '../../../shell/money';

export interface ItemTotal {
  name: string;
  /** Yuan. */
  total: number;
  /** Share of the category's total in percent, no decimals. */
  share: number;
}

export interface CategoryBreakdown {
  meta: CategoryMeta;
  /** The range's total in yuan. */
  total: number;
  /** The previous period's total in yuan. */
  previous: number;
  /** (total − previous) ÷ previous × 100, one decimal; 0 when the previous total is 0. */
  change: number;
  /** Share of the range's expense total in percent, one decimal. */
  share: number;
  /** The category's total in fen (bar proportions). */
  fen: number;
  /** Minor items with a total above 0, in table order. */
  items: ItemTotal[];
}

export interface ExpenseBreakdown {
  /** S: every expense record of the range, in yuan. */
  total: number;
  /** Categories with a total above 0, in table order. */
  categories: CategoryBreakdown[];
  /** The range's records of either kind, by item, in ledger order. */
  byItem: ReadonlyMap<string, readonly FinanceRecord[]>;
}

const fenOf = (r: FinanceRecord) => amountFen(r.amount);

interface Tally {
  fen: number;
  previousFen: number;
  items: Map<string, number>;
}

/** The tab's figures for one range (`from` ≤ date ≤ `to`, compared as text). */
export function deriveExpenses(records: readonly FinanceRecord[], range: { from: string; to: string }): ExpenseBreakdown {
  const previous = previousPeriod(range);
  const tallies = new Map<string, Tally>();
  for (const meta of CATEGORY_META) tallies.set(meta.name, { fen: 0, previousFen: 0, items: new Map(meta.children.map((c) => [c, 0])) });
  const byItem = new Map<string, FinanceRecord[]>();
  let totalFen = 0;

  for (const r of records) {
    if (r.date >= range.from && r.date <= range.to) {
      const list = byItem.get(r.item);
      if (list) list.push(r);
      else byItem.set(r.item, [r]);
      if (r.kind !== 'expense') continue;
      const fen = fenOf(r);
      totalFen += fen;
      const tally = r.category ? tallies.get(r.category) : undefined;
      if (!tally) continue;
      tally.fen += fen;
      const item = tally.items.get(r.item);
      // An item outside the category's table counts for the category only.
      if (item !== undefined) tally.items.set(r.item, item + fen);
    } else if (r.kind === 'expense' && r.date >= previous.from && r.date <= previous.to) {
      const tally = r.category ? tallies.get(r.category) : undefined;
      if (tally) tally.previousFen += fenOf(r);
    }
  }

  const categories: CategoryBreakdown[] = [];
  for (const meta of CATEGORY_META) {
    const tally = tallies.get(meta.name)!;
    if (tally.fen === 0) continue;
    const items: ItemTotal[] = [];
    for (const [name, fen] of tally.items) {
      if (fen > 0) items.push({ name, total: fenToYuan(fen), share: percentHalfUp(fen, tally.fen, 0) ?? 0 });
    }
    categories.push({
      meta,
      total: fenToYuan(tally.fen),
      previous: fenToYuan(tally.previousFen),
      change: tally.previousFen > 0 ? (percentHalfUp(tally.fen - tally.previousFen, tally.previousFen, 1) ?? 0) : 0,
      share: percentHalfUp(tally.fen, totalFen, 1) ?? 0,
      fen: tally.fen,
      items,
    });
  }
  return { total: fenToYuan(totalFen), categories, byItem };
}

/** A change badge's text: "+12.5%", "-3.0%". */
export function changeText(change: number): string {
  return `${change >= 0 ? '+' : ''}${change.toFixed(1)}%`;
}

/** A share in percent with the given decimals: "42.0%". */
export function shareText(share: number, decimals = 1): string {
  return `${share.toFixed(decimals)}%`;
}
