import { LoaderCircle } from 'lucide-react';
import { type FormEvent, useState } from 'react';
import { changeOwnPassword, hasInitialPassword, markInitialPassword } from '../auth/session';
import { Field, TextInput } from '../views/common/fields';
import { ErrorBox } from '../views/common/Notice';
import { Button } from './ui/button';
import { Dialog, DialogContent } from './ui/dialog';

/**
 * The signed-in account changes its own password: the current one, the new one twice. With
 * `initial` it is the first owner's request to replace the generated password ("稍后修改"
 * puts it off until the next sign-in).
 */
export function ChangePasswordDialog({ initial = false, onClose }: { initial?: boolean; onClose: (changed: boolean) => void }) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [again, setAgain] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError('');
    const result = await changeOwnPassword(current, next, again);
    setBusy(false);
    if (result.ok) onClose(true);
    else setError(result.error);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose(false)}>
      <DialogContent
        data-testid="password-dialog"
        title={initial ? '请先修改初始密码' : '修改密码'}
        description={
          initial
            ? '你正在使用数据服务生成的初始密码登录。设置一个自己的密码后，初始密码文件会被删除。'
            : '修改后，这个账号在其他电脑上的登录会失效。'
        }
      >
        <form onSubmit={submit} className="mt-4 space-y-3">
          <Field label="当前密码">
            <TextInput type="password" value={current} onChange={(e) => setCurrent(e.target.value)} autoComplete="current-password" autoFocus />
          </Field>
          <Field label="新密码">
            <TextInput type="password" value={next} onChange={(e) => setNext(e.target.value)} placeholder="至少 6 位" autoComplete="new-password" />
          </Field>
          <Field label="确认新密码">
            <TextInput type="password" value={again} onChange={(e) => setAgain(e.target.value)} placeholder="再输入一次" autoComplete="new-password" />
          </Field>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={() => onClose(false)}>
              {initial ? '稍后修改' : '取消'}
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : null}
              修改密码
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}

/** Asks the first owner, signed in with the generated password, to replace it (once per sign-in). */
export function InitialPasswordPrompt() {
  const [open, setOpen] = useState(hasInitialPassword);
  if (!open) return null;
  return (
    <ChangePasswordDialog
      initial
      onClose={() => {
        markInitialPassword(false);
        setOpen(false);
      }}
    />
  );
}
