import { Boxes, Briefcase, Clock, Coins, type LucideIcon, Network, Receipt, Ruler, Store, Wallet } from 'lucide-react';
import { createElement } from 'react';

export const CONFIG_TYPE_ICONS: Readonly<Record<string, LucideIcon>> = {
  store: Store,
  income_item: Coins,
  expense_category: Wallet,
  expense_item: Receipt,
  post: Briefcase,
  dept: Network,
  shift: Clock,
  goods_category: Boxes,
  goods_unit: Ruler,
};

/** The icon of a configuration type. */
export function TypeIcon({ type, className }: { type: string; className?: string }) {
  return createElement(CONFIG_TYPE_ICONS[type] ?? Boxes, { className, 'aria-hidden': true });
}
