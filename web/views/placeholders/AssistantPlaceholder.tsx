import { Bot, X } from 'lucide-react';

export interface AssistantPanelProps {
  open: boolean;
  onClose: () => void;
}

/** Stands in for the assistant panel until it is built; it takes the panel's props. */
export function AssistantPlaceholder({ open, onClose }: AssistantPanelProps) {
  if (!open) return null;
  return (
    <aside data-testid="assistant-panel" className="flex w-80 shrink-0 flex-col border-l bg-card animate-page-in">
      <div className="flex h-12 items-center gap-2 border-b px-3">
        <Bot className="size-4 text-primary" aria-hidden />
        <span className="flex-1 text-sm font-medium">AI 助手</span>
        <button type="button" onClick={onClose} title="关闭" aria-label="关闭 AI 助手" className="rounded-md p-1 text-muted-foreground hover:bg-accent hover:text-foreground">
          <X className="size-4" aria-hidden />
        </button>
      </div>
      <div className="flex flex-1 items-center justify-center p-6 text-center text-sm text-muted-foreground">AI 助手即将上线</div>
    </aside>
  );
}
