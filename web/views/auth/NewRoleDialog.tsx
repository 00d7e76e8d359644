import { type FormEvent, useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import { addRole } from '../../auth/roles';
import { Button } from '../../shell/ui/button';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Field, TextInput } from '../common/fields';
import { ErrorBox } from '../common/Notice';
import { PermKeyGrid } from './PermKeyGrid';
import { LACKING_GRANT_TIP, toggleKey } from './roleEditing';
import { errorText } from '../common/errorText';

/** Creates a role whose keys stay within the operator's own. */
export function NewRoleDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (id: string) => void }) {
  const { user: operator, perms: mine } = useAuth();
  const [name, setName] = useState('');
  const [desc, setDesc] = useState('');
  const [perms, setPerms] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!name.trim()) return setError('请填写角色名称');
    if (perms.length === 0) return setError('至少要勾选一项权限');
    setBusy(true);
    setError('');
    const result = await addRole({ name: name.trim(), desc, perms, store: operator?.store ?? null, operatorId: operator?.id ?? null });
    setBusy(false);
    if (!result.ok) return setError(errorText(result.error, '新建失败'));
    onCreated(result.id);
    onClose();
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-w-3xl"
        data-testid="new-role-dialog"
        title="新建角色"
        description="新建角色的权限不能超过你自己 —— 灰色带锁的项你没有，不能授予"
      >
        <form onSubmit={submit} className="mt-4 space-y-3">
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="角色名称">
              <TextInput value={name} onChange={(e) => setName(e.target.value)} placeholder="如：值班主管" autoFocus />
            </Field>
            <Field label="说明">
              <TextInput value={desc} onChange={(e) => setDesc(e.target.value)} placeholder="如：夜班负责，能收银和看机位" />
            </Field>
          </div>
          <div className="max-h-[46vh] overflow-y-auto pr-1">
            <PermKeyGrid ticked={perms} onToggle={(key) => setPerms((p) => toggleKey(p, key))} lockReason={(key) => (mine.has(key) ? null : LACKING_GRANT_TIP)} />
          </div>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <footer className="flex items-center gap-2 border-t pt-3">
            <span className="mr-auto text-xs text-muted-foreground">已勾选 {perms.length} 项</span>
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              创建
            </Button>
          </footer>
        </form>
      </DialogContent>
    </Dialog>
  );
}
