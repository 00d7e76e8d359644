import { Bot, Check, Loader2, X } from 'lucide-react';
import { type Message, PICTURE_ONLY_TEXT } from '../conversation';
import type { PingAnswer } from '../useAssistant';

const HELP_TEXT = '排查：确认已安装 DSH（终端执行 dsh --version）， 或设置环境变量 DSH_BIN 指向 dsh.cmd 的完整路径。';

/** What the empty conversation shows: why the agent cannot be used, or how to start. */
export function EmptyConversation({ available, ping }: { available: boolean | null; ping: PingAnswer | null }) {
  if (available === false) {
    return (
      <div data-testid="assistant-unavailable" className="space-y-3 p-4 text-sm">
        <p className="font-medium text-destructive">AI 助手不可用</p>
        <div className="space-y-1 rounded-md border border-destructive/30 bg-destructive/10 p-3 text-xs">
          <p className="break-all">{ping?.error || '无法调用 dsh 命令'}</p>
          {ping?.path ? <p className="break-all text-muted-foreground">路径：{ping.path}</p> : null}
        </div>
        <p className="text-xs leading-relaxed text-muted-foreground">{HELP_TEXT}</p>
      </div>
    );
  }
  return (
    <div data-testid="assistant-hints" className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center text-sm text-muted-foreground">
      <Bot className="size-8 text-primary/70" aria-hidden />
      <p>描述你要改什么，或直接粘贴截图</p>
      <p className="text-xs">Ctrl+V 粘贴 · 拖入图片 · 点 + 选文件</p>
    </div>
  );
}

function AgentStatusLine({ status }: { status: Message['status'] }) {
  if (status === 'running') {
    return (
      <span className="flex items-center gap-1 text-primary">
        <Loader2 className="size-3 animate-spin" aria-hidden />
        执行中
      </span>
    );
  }
  if (status === 'error') {
    return (
      <span className="flex items-center gap-1 text-destructive">
        <X className="size-3" aria-hidden />
        出错
      </span>
    );
  }
  return (
    <span className="flex items-center gap-1 text-emerald-500">
      <Check className="size-3" aria-hidden />
      完成
    </span>
  );
}

export function MessageBubble({ message }: { message: Message }) {
  if (message.role === 'user') {
    return (
      <div data-testid="assistant-message" data-role="user" className="flex flex-col items-end gap-1.5">
        {message.images && message.images.length > 0 ? (
          <div className="flex flex-wrap justify-end gap-1.5">
            {message.images.map((src, i) => (
              <img key={i} src={src} alt="附件" className="max-h-40 max-w-full rounded-md border object-contain" />
            ))}
          </div>
        ) : null}
        {message.text !== PICTURE_ONLY_TEXT ? (
          <div className="max-w-[85%] rounded-lg bg-primary px-3 py-2 text-sm whitespace-pre-wrap break-words text-primary-foreground">
            {message.text}
          </div>
        ) : null}
      </div>
    );
  }
  if (message.role === 'system') {
    return (
      <div data-testid="assistant-message" data-role="system" className="rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-xs break-words text-amber-600 dark:text-amber-300">
        {message.text}
      </div>
    );
  }
  return (
    <div data-testid="assistant-message" data-role="agent" data-status={message.status} className="flex gap-2">
      <Bot className="mt-0.5 size-5 shrink-0 text-primary" aria-hidden />
      <div className="min-w-0 flex-1 space-y-1">
        <div className="text-sm whitespace-pre-wrap break-words" data-testid="agent-text">
          {message.text === '' ? <span className="text-muted-foreground">思考中…</span> : message.text}
        </div>
        <div className="text-xs">
          <AgentStatusLine status={message.status} />
        </div>
      </div>
    </div>
  );
}
