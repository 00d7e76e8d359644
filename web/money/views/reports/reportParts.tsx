// Pieces shared by the three statements (the figure card also by the overview, settlement and
// revenue views): the figure card, the empty line, the money texts and
// the table cells that open the records behind a figure.

import type { ReactNode } from 'react';
import { OFFLINE_PLACEHOLDER } from '../../../api/client';
import { formatMoney } from '../../../shell/money';
import { cn } from '../../../shell/ui/cn';
import { Card } from '../../../views/common/Card';

/** "¥1,234.50", or "—" when the figure cannot be read. */
export const money = (yuan: number | null, known = true) => (known && yuan !== null ? formatMoney(yuan) : OFFLINE_PLACEHOLDER);

/** "+¥80.00" above 0, "-¥80.00" below, "¥0.00" at 0; "—" when unknown. */
export function signed(yuan: number | null, known = true): string {
  if (!known || yuan === null) return OFFLINE_PLACEHOLDER;
  const text = formatMoney(Math.abs(yuan));
  return yuan > 0 ? `+${text}` : yuan < 0 ? `-${text}` : text;
}

/** Green at or above 0, red below; nothing while unknown. */
export const tone = (value: number | null, known = true) => (known && value !== null ? (value >= 0 ? 'text-emerald-300' : 'text-red-300') : undefined);

export const percent = (value: number) => `${value.toFixed(1)}%`;

export interface StatCardProps {
  testId: string;
  title: string;
  icon: ReactNode;
  value: string;
  valueClass?: string;
  /** Beside the title (a change badge). */
  badge?: ReactNode;
  /** The small line under the value; none when left out. */
  caption?: ReactNode;
}

/** A figure card: icon, title and badge, the value, and a caption (the money views' cards). */
export function StatCard({ testId, title, icon, value, valueClass, badge, caption }: StatCardProps) {
  return (
    <Card className="p-4" data-testid={testId}>
      <div className="flex items-center gap-2">
        <span className="flex size-7 items-center justify-center rounded-lg bg-primary/10 text-primary">{icon}</span>
        <p className="flex-1 text-xs text-muted-foreground">{title}</p>
        {badge}
      </div>
      <p className={cn('mt-2 text-2xl font-semibold tabular-nums', valueClass)} data-testid="stat-value">
        {value}
      </p>
      {caption === undefined ? null : (
        <p className="mt-1 text-xs text-muted-foreground" data-testid="stat-caption">
          {caption}
        </p>
      )}
    </Card>
  );
}

export function Empty({ text }: { text: string }) {
  return <p className="py-12 text-center text-sm text-muted-foreground">{text}</p>;
}

/** A label that opens the records behind its row's figure. */
export function TraceButton({ label, onOpen, className }: { label: string; onOpen?: () => void; className?: string }) {
  if (!onOpen) return <span className={className}>{label}</span>;
  return (
    <button type="button" onClick={onOpen} title={`查看「${label}」的记录`} className={cn('text-left hover:underline focus-visible:underline', className)}>
      {label}
    </button>
  );
}

export const cell = 'px-4 py-2 whitespace-nowrap';
export const moneyCell = cn(cell, 'text-right tabular-nums');
