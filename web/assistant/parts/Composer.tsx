import { ImagePlus, Loader2, SendHorizontal } from 'lucide-react';
import { type ClipboardEvent, type KeyboardEvent, useRef } from 'react';
import { Tooltip } from '../../shell/ui/tooltip';
import type { AssistantState } from '../useAssistant';

type ComposerProps = Pick<AssistantState, 'input' | 'setInput' | 'busy' | 'pending' | 'addFiles' | 'removePending' | 'send'>;

/** The pictures waiting to be sent, each removable; "未落盘" marks one the host could not save. */
function PendingPictures({ pending, removePending }: Pick<ComposerProps, 'pending' | 'removePending'>) {
  if (pending.length === 0) return null;
  return (
    <div data-testid="assistant-pending" className="flex flex-wrap gap-2 border-t px-3 pt-2">
      {pending.map((picture, index) => (
        <div key={index} className="relative size-14 shrink-0" data-testid="pending-picture" title={picture.name}>
          <img src={picture.dataUrl} alt={picture.name} className="size-14 rounded-md border object-cover" />
          {picture.path ? null : (
            <span className="absolute bottom-0 left-0 right-0 rounded-b-md bg-amber-500/90 text-center text-[10px] leading-4 text-white">未落盘</span>
          )}
          <Tooltip content="移除">
            <button
              type="button"
              aria-label="移除"
              onClick={() => removePending(index)}
              className="absolute -right-1.5 -top-1.5 flex size-5 items-center justify-center rounded-full border bg-card text-xs shadow hover:bg-destructive hover:text-destructive-foreground"
            >
              ×
            </button>
          </Tooltip>
        </div>
      ))}
    </div>
  );
}

export function Composer({ input, setInput, busy, pending, addFiles, removePending, send }: ComposerProps) {
  const picker = useRef<HTMLInputElement>(null);
  const empty = input.trim() === '' && pending.length === 0;

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = [...event.clipboardData.items]
      .filter((item) => item.kind === 'file' && item.type.startsWith('image/'))
      .map((item) => item.getAsFile())
      .filter((file): file is File => file !== null);
    if (files.length === 0) return;
    event.preventDefault();
    void addFiles(files);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <div className="shrink-0">
      <PendingPictures pending={pending} removePending={removePending} />
      <div className="flex items-end gap-2 p-3">
        <input
          ref={picker}
          type="file"
          accept="image/*"
          multiple
          hidden
          data-testid="assistant-picker"
          onChange={(event) => {
            const files = [...(event.target.files ?? [])];
            event.target.value = '';
            void addFiles(files);
          }}
        />
        <Tooltip content="添加图片">
          <button
            type="button"
            aria-label="添加图片"
            onClick={() => picker.current?.click()}
            className="flex size-9 shrink-0 items-center justify-center rounded-md border text-muted-foreground hover:bg-accent hover:text-foreground"
          >
            <ImagePlus className="size-4" aria-hidden />
          </button>
        </Tooltip>
        <textarea
          data-testid="assistant-input"
          aria-label="向 AI 助手提问"
          rows={2}
          value={input}
          disabled={busy}
          placeholder={busy ? '执行中…' : '描述改动，或 Ctrl+V 粘贴截图'}
          onChange={(event) => setInput(event.target.value)}
          onPaste={onPaste}
          onKeyDown={onKeyDown}
          className="field-sizing-content max-h-32 min-h-[3.25rem] min-w-0 flex-1 resize-none rounded-md border bg-background px-3 py-2 text-sm outline-none focus:ring-2 focus:ring-ring/40 disabled:opacity-60"
        />
        <button
          type="button"
          aria-label="发送"
          title="发送"
          data-testid="assistant-send"
          disabled={busy || empty}
          onClick={() => void send()}
          className="flex size-9 shrink-0 items-center justify-center rounded-md bg-primary text-primary-foreground hover:bg-primary/90 disabled:opacity-50"
        >
          {busy ? <Loader2 className="size-4 animate-spin" aria-hidden /> : <SendHorizontal className="size-4" aria-hidden />}
        </button>
      </div>
    </div>
  );
}
