import { Construction } from 'lucide-react';

export interface ViewPlaceholderProps {
  title: string;
  /** The tab asked for (finance `tab`, the other views' `initialTab`). */
  tab?: string;
  initialTab?: string;
  onTabChange?: (tab: string) => void;
  onNavigate?: (view: string, tab?: string) => void;
}

/** Stands in for a screen that has not been built yet; it takes the props the screen will take. */
export function ViewPlaceholder({ title, tab, initialTab }: ViewPlaceholderProps) {
  const shown = tab ?? initialTab;
  return (
    <div data-testid="view-placeholder" className="flex min-h-[320px] flex-col items-center justify-center gap-3 text-center">
      <span className="flex size-12 items-center justify-center rounded-xl bg-secondary text-muted-foreground">
        <Construction className="size-6" aria-hidden />
      </span>
      <h2 className="text-base font-semibold">{title}</h2>
      <p className="text-sm text-muted-foreground">此页面正在建设中</p>
      {shown ? <p className="font-mono text-xs text-muted-foreground/70" data-testid="placeholder-tab">{shown}</p> : null}
    </div>
  );
}
