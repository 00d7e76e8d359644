import { Copy, Minus, Square, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { closeWindow, isDesktop, isWindowMaximized, minimizeWindow, startWindowDrag, toggleMaximizeWindow } from './bridge';
import { cn } from './ui/cn';

/** Width kept free at the right of the page header: the three window buttons and a gap before them. */
export const WINDOW_BUTTONS_RESERVE_PX = 3 * 44 + 12;

/** Height of the drag strip at the top of the window. */
export const DRAG_STRIP_PX = 28;

const INTERACTIVE = 'button, a, input, select, textarea, [role="button"], [role="menuitem"]';

/** A press in the strip that is not on a control of the page beneath it. */
function inStrip(event: MouseEvent): boolean {
  const target = event.target instanceof Element ? event.target : null;
  return event.clientY <= DRAG_STRIP_PX && !target?.closest(INTERACTIVE);
}

/** The frameless window's own title bar: a drag strip and the three window buttons (desktop host only). */
export function TitleBar() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (!isDesktop) return;
    let alive = true;
    void isWindowMaximized().then((answer) => {
      if (alive && typeof answer === 'boolean') setMaximized(answer);
    });
    // The strip lets clicks through to the page beneath, so the presses are read on the window:
    // controls under the strip keep working, the rest of the strip moves the window.
    const onDown = (event: MouseEvent) => {
      if (event.button === 0 && event.detail < 2 && inStrip(event)) startWindowDrag();
    };
    const onDouble = (event: MouseEvent) => {
      if (!inStrip(event)) return;
      void toggleMaximizeWindow().then((next) => {
        if (alive && typeof next === 'boolean') setMaximized(next);
      });
    };
    window.addEventListener('mousedown', onDown);
    window.addEventListener('dblclick', onDouble);
    return () => {
      alive = false;
      window.removeEventListener('mousedown', onDown);
      window.removeEventListener('dblclick', onDouble);
    };
  }, []);

  if (!isDesktop) return null;

  const toggle = async () => {
    const next = await toggleMaximizeWindow();
    if (typeof next === 'boolean') setMaximized(next);
  };

  const button = 'flex h-8 w-11 items-center justify-center text-muted-foreground transition-colors hover:text-foreground';
  return (
    <>
      <div data-testid="title-bar" aria-hidden className="pointer-events-none fixed inset-x-0 top-0 z-40 h-7 select-none" />
      <div className="fixed top-0 right-0 z-[60] flex">
        <button type="button" className={cn(button, 'hover:bg-accent')} title="最小化" aria-label="最小化" onClick={() => void minimizeWindow()}>
          <Minus className="size-4" />
        </button>
        <button
          type="button"
          className={cn(button, 'hover:bg-accent')}
          title={maximized ? '还原' : '最大化'}
          aria-label={maximized ? '还原' : '最大化'}
          onClick={() => void toggle()}
        >
          {maximized ? <Copy className="size-3.5" /> : <Square className="size-3.5" />}
        </button>
        <button type="button" className={cn(button, 'hover:bg-destructive hover:text-white')} title="关闭" aria-label="关闭" onClick={() => void closeWindow()}>
          <X className="size-4" />
        </button>
      </div>
    </>
  );
}
