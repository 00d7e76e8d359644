import { useEffect, useState } from 'react';
import { prepareWorkdir, savedWorkdir, saveWorkdir } from '../workdir';

type Note = { ok: boolean; text: string } | null;

/** Where the agent works: the host's data folder, or a folder the user types in. */
export function WorkdirSettings({ busy }: { busy: boolean }) {
  const [value, setValue] = useState(savedWorkdir);
  const [defaultPath, setDefaultPath] = useState('');
  const [note, setNote] = useState<Note>(null);
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    let alive = true;
    void prepareWorkdir('').then((answer) => {
      if (alive) setDefaultPath(answer.path);
    });
    return () => {
      alive = false;
    };
  }, []);

  const apply = async (path: string) => {
    setChecking(true);
    const answer = await prepareWorkdir(path.trim());
    setChecking(false);
    if (!answer.ok) {
      setNote({ ok: false, text: answer.error ?? '工作目录不可用' });
      return;
    }
    saveWorkdir(path);
    setValue(path.trim());
    setNote({ ok: true, text: answer.path ? `已保存，Agent 将在 ${answer.path} 中工作` : '已保存' });
  };

  return (
    <div data-testid="assistant-workdir" className="shrink-0 space-y-2 border-b bg-muted/40 px-3 py-2 text-xs">
      <label className="block font-medium" htmlFor="assistant-workdir-input">
        Agent 工作目录
      </label>
      <div className="flex gap-2">
        <input
          id="assistant-workdir-input"
          value={value}
          placeholder={defaultPath ? `默认：${defaultPath}` : '默认：程序数据目录'}
          onChange={(event) => {
            setValue(event.target.value);
            setNote(null);
          }}
          className="h-8 min-w-0 flex-1 rounded-md border bg-background px-2 outline-none focus:ring-2 focus:ring-ring/40"
        />
        <button
          type="button"
          disabled={checking || busy}
          onClick={() => void apply(value)}
          className="h-8 rounded-md bg-primary px-3 text-primary-foreground hover:bg-primary/90 disabled:opacity-50"
        >
          保存
        </button>
        <button
          type="button"
          disabled={checking || busy}
          onClick={() => void apply('')}
          className="h-8 rounded-md border px-3 hover:bg-accent disabled:opacity-50"
        >
          恢复默认
        </button>
      </div>
      <p className="text-muted-foreground">不存在的文件夹会自动创建；留空则使用程序数据目录。</p>
      {note ? (
        <p role={note.ok ? 'status' : 'alert'} className={note.ok ? 'text-emerald-600 dark:text-emerald-400' : 'text-destructive'}>
          {note.text}
        </p>
      ) : null}
    </div>
  );
}
