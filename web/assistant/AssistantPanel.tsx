import { Bot, FolderCog, PanelRightClose, Trash2 } from 'lucide-react';
import { type DragEvent, type ReactNode, useEffect, useRef, useState } from 'react';
import { isDesktop } from '../shell/bridge';
import { WINDOW_BUTTONS_RESERVE_PX } from '../shell/TitleBar';
import { cn } from '../shell/ui/cn';
import { Tooltip } from '../shell/ui/tooltip';
import { Composer } from './parts/Composer';
import { EmptyConversation, MessageBubble } from './parts/MessageList';
import { ProgressStrip } from './parts/ProgressStrip';
import { WorkdirSettings } from './parts/WorkdirSettings';
import { useAssistant } from './useAssistant';

export interface AssistantPanelProps {
  open: boolean;
  onClose: () => void;
}

function AvailabilityBadge({ available }: { available: boolean | null }) {
  const [text, tone] =
    available === null
      ? ['检测中', 'bg-muted text-muted-foreground']
      : available
        ? ['已连接', 'bg-emerald-500/15 text-emerald-600 dark:text-emerald-400']
        : ['不可用', 'bg-destructive/15 text-destructive'];
  return (
    <span data-testid="assistant-status" className={cn('rounded px-1.5 py-0.5 text-[10px] font-medium leading-none', tone)}>
      {text}
    </span>
  );
}

function HeaderButton({ label, onClick, active, children }: { label: string; onClick: () => void; active?: boolean; children: ReactNode }) {
  return (
    <Tooltip content={label} side="bottom">
      <button
        type="button"
        aria-label={label}
        aria-pressed={active}
        onClick={onClick}
        className={cn('rounded-md p-1.5 text-muted-foreground hover:bg-accent hover:text-foreground', active && 'bg-accent text-foreground')}
      >
        {children}
      </button>
    </Tooltip>
  );
}

/**
 * The assistant column at the right of the signed-in layout. It stays mounted while a user is
 * signed in, so the conversation survives closing and reopening it.
 */
export function AssistantPanel({ open, onClose }: AssistantPanelProps) {
  const assistant = useAssistant();
  const { messages, busy, available, ping, dragging, setDragging, addFiles } = assistant;
  const [settingsOpen, setSettingsOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = area.current;
    el?.scrollTo?.({ top: el.scrollHeight, behavior: 'smooth' });
  }, [messages]);

  const onDragOver = (event: DragEvent) => {
    event.preventDefault();
    if (!dragging) setDragging(true);
  };
  const onDragLeave = (event: DragEvent) => {
    // Moving between the panel's own children is not leaving it.
    if (event.relatedTarget instanceof Node && event.currentTarget.contains(event.relatedTarget)) return;
    setDragging(false);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    void addFiles([...event.dataTransfer.files]);
  };

  return (
    <aside
      data-testid="assistant-panel"
      data-open={open}
      aria-label="AI 助手"
      aria-hidden={!open}
      className={cn('relative flex shrink-0 flex-col overflow-hidden bg-card transition-[width] duration-200 ease-out', open && 'border-l')}
      style={{ width: open ? '30rem' : 0 }}
      onDragOver={open ? onDragOver : undefined}
      onDragLeave={open ? onDragLeave : undefined}
      onDrop={open ? onDrop : undefined}
    >
      {open ? (
        <>
          {busy ? <ProgressStrip /> : null}
          <div
            data-testid="assistant-header"
            className="flex h-12 shrink-0 items-center gap-2 border-b px-3"
            style={isDesktop ? { paddingRight: WINDOW_BUTTONS_RESERVE_PX } : undefined}
          >
            <Bot className="size-4 text-primary" aria-hidden />
            <span className="text-sm font-medium">AI 助手</span>
            <AvailabilityBadge available={available} />
            <span className="flex-1" />
            {isDesktop ? (
              <HeaderButton label="工作目录" active={settingsOpen} onClick={() => setSettingsOpen((v) => !v)}>
                <FolderCog className="size-4" aria-hidden />
              </HeaderButton>
            ) : null}
            <HeaderButton label="清空对话" onClick={assistant.clearMessages}>
              <Trash2 className="size-4" aria-hidden />
            </HeaderButton>
            <HeaderButton label="收起面板" onClick={onClose}>
              <PanelRightClose className="size-4" aria-hidden />
            </HeaderButton>
          </div>
          {settingsOpen && isDesktop ? <WorkdirSettings busy={busy} /> : null}
          <div className="relative min-h-0 flex-1">
            <div ref={area} data-testid="assistant-messages" className="h-full overflow-y-auto">
            {messages.length === 0 ? (
              <EmptyConversation available={available} ping={ping} />
            ) : (
              <div className="space-y-4 p-3">
                {messages.map((message, index) => (
                  <MessageBubble key={index} message={message} />
                ))}
              </div>
            )}
            </div>
            {dragging ? (
              <div
                data-testid="assistant-drop"
                className="pointer-events-none absolute inset-0 flex items-center justify-center border-2 border-dashed border-primary bg-primary/10 text-sm font-medium text-primary"
              >
                松开以添加图片
              </div>
            ) : null}
          </div>
          <Composer {...assistant} />
        </>
      ) : null}
    </aside>
  );
}
