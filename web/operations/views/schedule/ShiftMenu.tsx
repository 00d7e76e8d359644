// The pop-up menu of a schedule cell: every shift type and, after a divider, "清空". It sits just
// below the cell, centred on it and 128 px wide, and follows the cell when the page or the grid
// scrolls. Closing on an outside press, Escape and a change of month is the tab's business.

import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { cn } from '../../../shell/ui/cn';
import { firstChar, type ShiftType } from '../../scheduleModel';
import { ShiftChip } from './ShiftChip';

export const MENU_WIDTH = 128;

export interface ShiftMenuProps {
  /** The cell the menu belongs to. */
  anchor: HTMLElement;
  types: readonly ShiftType[];
  current: string | undefined;
  onChoose: (shift: string | null) => void;
}

function place(anchor: HTMLElement): { top: number; left: number } {
  const rect = anchor.getBoundingClientRect();
  const left = rect.left + rect.width / 2 - MENU_WIDTH / 2;
  const max = document.documentElement.clientWidth - MENU_WIDTH - 4;
  return { top: rect.bottom + 4, left: Math.max(4, Math.min(left, max)) };
}

export function ShiftMenu({ anchor, types, current, onChoose }: ShiftMenuProps) {
  const [at, setAt] = useState(() => place(anchor));
  const menu = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const follow = () => setAt(place(anchor));
    follow();
    window.addEventListener('scroll', follow, true);
    window.addEventListener('resize', follow);
    return () => {
      window.removeEventListener('scroll', follow, true);
      window.removeEventListener('resize', follow);
    };
  }, [anchor]);

  // The current type (else the first) takes the focus, so that the keys work at once.
  useLayoutEffect(() => {
    const items = menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]');
    const currentItem = menu.current?.querySelector<HTMLElement>('[data-current="true"]');
    (currentItem ?? items?.[0])?.focus({ preventScroll: true });
  }, [anchor]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = (at + (event.key === 'ArrowDown' ? 1 : -1) + items.length) % items.length;
    items[next]?.focus();
  };

  const item = 'flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm outline-none hover:bg-accent focus-visible:bg-accent';

  return createPortal(
    <div
      ref={menu}
      role="menu"
      aria-label="选择班次"
      data-testid="shift-menu"
      onKeyDown={onKeyDown}
      style={{ top: at.top, left: at.left, width: MENU_WIDTH }}
      className="fixed z-50 rounded-lg border bg-popover p-1 text-popover-foreground shadow-xl animate-fade-in"
    >
      {types.map((type) => (
        <button
          key={type.id}
          type="button"
          role="menuitem"
          data-shift={type.id}
          data-current={type.id === current ? 'true' : undefined}
          onClick={() => onChoose(type.id)}
          className={cn(item, type.id === current && 'bg-primary/15 font-medium text-primary')}
        >
          <ShiftChip id={type.id} text={firstChar(type.name)} className="size-5 text-[11px]" />
          <span className="min-w-0 flex-1 truncate">{type.name}</span>
          <span className="text-xs text-muted-foreground tabular-nums">{type.hours}h</span>
        </button>
      ))}
      <div role="separator" className="my-1 h-px bg-border" />
      <button type="button" role="menuitem" data-shift="" onClick={() => onChoose(null)} className={cn(item, 'text-muted-foreground')}>
        <span className="flex size-5 items-center justify-center text-base leading-none" aria-hidden>
          ×
        </span>
        <span>清空</span>
      </button>
    </div>,
    document.body,
  );
}
