import { LoaderCircle } from 'lucide-react';
import { type FormEvent, useState } from 'react';
import { resetPassword } from '../../auth/users';
import type { User } from '../../auth/userModel';
import { Button } from '../../shell/ui/button';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Field, TextInput } from '../common/fields';
import { ErrorBox } from '../common/Notice';
import { errorText } from '../common/errorText';

/** Sets a new password for an account, typed twice. */
export function ResetPasswordDialog({ user, onClose }: { user: User; onClose: () => void }) {
  const [password, setPassword] = useState('');
  const [again, setAgain] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (password.length < 6) return setError('密码至少 6 位');
    if (password !== again) return setError('两次输入的密码不一致');
    setBusy(true);
    setError('');
    const result = await resetPassword(user.id, password);
    setBusy(false);
    if (result.ok) onClose();
    else setError(errorText(result.error, '重置失败'));
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent data-testid="reset-dialog" title="重置密码" description={`为「${user.name}（${user.username}）」设置新密码`}>
        <form onSubmit={submit} className="mt-4 space-y-3">
          <Field label="新密码">
            <TextInput type="password" value={password} onChange={(e) => setPassword(e.target.value)} placeholder="至少 6 位" autoComplete="new-password" autoFocus />
          </Field>
          <Field label="确认新密码">
            <TextInput type="password" value={again} onChange={(e) => setAgain(e.target.value)} placeholder="再输入一次" autoComplete="new-password" />
          </Field>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? <LoaderCircle className="size-4 animate-spin" aria-hidden /> : null}
              重置
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
