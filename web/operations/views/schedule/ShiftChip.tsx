// A shift's first character in the style of its id: morning green, middle blue, night violet,
// rest grey, every other id neutral. Classes are joined plainly: a month draws some 1,800 chips.

import { shiftTone, type ShiftTone } from '../../scheduleModel';

export const TONE_CLASSES: Record<ShiftTone, string> = {
  morning: 'border-emerald-500/40 bg-emerald-500/15 text-emerald-300',
  middle: 'border-sky-500/40 bg-sky-500/15 text-sky-300',
  night: 'border-violet-500/40 bg-violet-500/15 text-violet-300',
  rest: 'border-zinc-500/40 bg-zinc-500/15 text-zinc-400',
  neutral: 'border-border bg-secondary text-secondary-foreground',
};

export function ShiftChip({ id, text, className }: { id: string; text: string; className?: string }) {
  return (
    <span
      data-tone={shiftTone(id)}
      className={`inline-flex shrink-0 items-center justify-center rounded-md border leading-none font-semibold ${TONE_CLASSES[shiftTone(id)]} ${className ?? ''}`}
    >
      {text}
    </span>
  );
}
