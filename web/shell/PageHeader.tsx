import { Bot, PanelLeft } from 'lucide-react';
import { isDesktop } from './bridge';
import { PendingChanges } from './PendingChanges';
import { WINDOW_BUTTONS_RESERVE_PX } from './TitleBar';
import { Tooltip } from './ui/tooltip';

export interface PageHeaderProps {
  title?: string;
  assistantOpen: boolean;
  onToggleAssistant: () => void;
  onToggleSidebar: () => void;
}

/** The bar above every view: sidebar toggle, the view title and the assistant button. */
export function PageHeader({ title = '数据总览', assistantOpen, onToggleAssistant, onToggleSidebar }: PageHeaderProps) {
  return (
    <header
      data-testid="page-header"
      className="flex h-12 shrink-0 items-center gap-2 border-b px-3"
      style={isDesktop ? { paddingRight: WINDOW_BUTTONS_RESERVE_PX } : undefined}
    >
      <button
        type="button"
        onClick={onToggleSidebar}
        aria-label="切换侧边栏"
        title="切换侧边栏"
        className="rounded-md p-1.5 text-muted-foreground hover:bg-accent hover:text-foreground"
      >
        <PanelLeft className="size-4" aria-hidden />
      </button>
      <div className="h-4 w-px bg-border" aria-hidden />
      <h1 className="min-w-0 flex-1 truncate text-sm font-semibold" data-testid="page-title">
        {title}
      </h1>
      <PendingChanges />
      {assistantOpen ? null : (
        <Tooltip content="打开 AI 助手" side="bottom">
          <button
            type="button"
            data-testid="assistant-button"
            onClick={onToggleAssistant}
            aria-label="打开 AI 助手"
            className="flex items-center gap-1.5 rounded-md border px-2.5 py-1 text-xs text-foreground/90 transition-colors hover:border-primary/50 hover:bg-primary/10"
          >
            <Bot className="size-4 text-primary" aria-hidden />
            <span className="hidden sm:inline">AI 助手</span>
          </button>
        </Tooltip>
      )}
    </header>
  );
}
