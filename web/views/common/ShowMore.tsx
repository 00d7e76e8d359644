// Long lists drawn a page at a time: how many rows are drawn, and the "显示更多" button under them.

import { useDeferredValue, useState } from 'react';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';

/**
 * The rows a paged list draws: one page, the first frame only `first` of them and the rest right
 * after; `more` adds a page, `reset` goes back to one (a new search).
 */
export function usePaging(page: number, first: number): { shown: number; more: () => void; reset: () => void } {
  const [shown, setShown] = useState(page);
  const drawn = useDeferredValue(shown, first);
  return { shown: drawn, more: () => setShown(drawn + page), reset: () => setShown(page) };
}

/** "显示更多（还有 {rest} {unit}）" under a list while `rest` of its rows are not drawn. */
export function ShowMore({ rest, unit, onMore, className }: { rest: number; unit: string; onMore: () => void; className?: string }) {
  if (rest <= 0) return null;
  return (
    <div className={cn('mt-3 flex justify-center', className)}>
      <Button variant="outline" size="sm" onClick={onMore}>
        {`显示更多（还有 ${rest} ${unit}）`}
      </Button>
    </div>
  );
}
