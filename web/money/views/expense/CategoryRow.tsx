import { ChevronDown, ChevronRight, Gamepad2, Landmark, type LucideIcon, Package, Users, Wrench, Zap } from 'lucide-react';
import { cn } from '../../../shell/ui/cn';
import { formatPlain } from '../../../shell/money';
import { Badge } from '../../../views/common/Badge';
import type { CategoryMeta } from '../../categories';
import { type CategoryBreakdown, changeText, shareText } from './expenseData';
import { detailColumnsOf } from './itemDetail';

const CATEGORY_ICONS: Record<CategoryMeta['iconName'], LucideIcon> = {
  zap: Zap,
  users: Users,
  package: Package,
  wrench: Wrench,
  gamepad: Gamepad2,
  landmark: Landmark,
};

export interface CategoryRowProps {
  category: CategoryBreakdown;
  expanded: boolean;
  onToggle: () => void;
  /** Opens the detail table of a minor item. */
  onOpenItem: (item: string) => void;
}

/** One major category: its figures, and when expanded its minor items. */
export function CategoryRow({ category, expanded, onToggle, onOpenItem }: CategoryRowProps) {
  const { meta, total, change, share, items } = category;
  const Icon = CATEGORY_ICONS[meta.iconName];
  const Chevron = expanded ? ChevronDown : ChevronRight;
  return (
    <li data-category={meta.name} data-expanded={expanded}>
      <button type="button" aria-expanded={expanded} onClick={onToggle} className="flex w-full items-center gap-3 px-4 py-3 text-left transition-colors hover:bg-accent/40">
        <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
          <Icon className="size-4" aria-hidden />
        </span>
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-2">
            <span className="text-sm font-medium">{meta.name}</span>
            {change !== 0 ? (
              <Badge tone={change > 0 ? 'red' : 'green'} className="tabular-nums">
                <span data-testid="category-change">{changeText(change)}</span>
              </Badge>
            ) : null}
          </span>
          <span className="mt-0.5 block truncate text-xs text-muted-foreground">
            {meta.desc} · 占比 {shareText(share)}
          </span>
        </span>
        <span className="shrink-0 text-right">
          <span className="block text-sm font-semibold text-red-400 tabular-nums" data-testid="category-total">
            -{formatPlain(total)}
          </span>
          <span className="block text-xs text-muted-foreground">{items.length} 个子项</span>
        </span>
        <Chevron className="size-4 shrink-0 text-muted-foreground" aria-hidden />
      </button>
      {expanded && items.length > 0 ? (
        <ul className="space-y-1 border-t bg-secondary/20 px-4 py-2 pl-16" data-testid="category-items">
          {items.map((item) => {
            const hasTable = detailColumnsOf(item.name) !== undefined;
            const body = (
              <>
                <span className="min-w-0 flex-1 truncate">{item.name}</span>
                <span className="relative hidden h-1.5 w-24 overflow-hidden rounded-full bg-secondary sm:block" aria-hidden>
                  <span className="absolute inset-y-0 left-0 rounded-full bg-red-400/70" style={{ width: `${item.share}%` }} />
                </span>
                <span className="w-12 text-right text-xs text-muted-foreground tabular-nums">{shareText(item.share, 0)}</span>
                <span className="w-28 text-right font-medium text-red-400 tabular-nums">-{formatPlain(item.total)}</span>
              </>
            );
            const rowClass = 'flex w-full items-center gap-3 rounded-md px-2 py-1.5 text-left text-sm';
            return (
              <li key={item.name} data-item={item.name}>
                {hasTable ? (
                  <button type="button" title={`查看${item.name}明细表`} onClick={() => onOpenItem(item.name)} className={cn(rowClass, 'transition-colors hover:bg-accent')}>
                    {body}
                  </button>
                ) : (
                  <div title="暂无明细" aria-disabled className={cn(rowClass, 'opacity-50')}>
                    {body}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      ) : null}
    </li>
  );
}
