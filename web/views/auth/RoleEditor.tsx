import { Lock, Power, PowerOff, Save, Trash } from 'lucide-react';
import { useState } from 'react';
import { useAuth } from '../../auth/AuthProvider';
import type { Role } from '../../auth/permissions';
import { deleteRole, roleLevel, toggleRole, updateRole } from '../../auth/roles';
import { useConfirm } from '../../shell/ConfirmProvider';
import { Button } from '../../shell/ui/button';
import { Tooltip } from '../../shell/ui/tooltip';
import { Badge } from '../common/Badge';
import { Card } from '../common/Card';
import { Field, TextInput } from '../common/fields';
import { ErrorBox, SuccessBox } from '../common/Notice';
import { PermKeyGrid } from './PermKeyGrid';
import { draftChanged, draftOf, LACKING_GRANT_TIP, OWNER_LOCKED_TIP, type RoleDraft, roleEditability, roleSignature, toggleKey } from './roleEditing';
import { errorText } from '../common/errorText';

export interface RoleMessage {
  ok: boolean;
  text: string;
}

export interface RoleEditorProps {
  role: Role;
  onDeleted: () => void;
  /** The outcome of the last action; kept by the tab so that it outlives a deleted role. */
  message: RoleMessage | null;
  setMessage: (message: RoleMessage | null) => void;
}

/** Edits one role: its name, description and keys; enables, disables or deletes it. */
export function RoleEditor({ role, onDeleted, message, setMessage }: RoleEditorProps) {
  const { user: operator, perms: mine } = useAuth();
  const confirm = useConfirm();
  const operatorLevel = roleLevel(operator?.role ?? '');
  const { editable, levelReason } = roleEditability(operatorLevel, role);
  const isOwner = role.id === 'owner';

  const [draft, setDraft] = useState<RoleDraft>(() => draftOf(role));
  const [seen, setSeen] = useState(() => roleSignature(role));
  const [busy, setBusy] = useState(false);
  // The working copy starts afresh whenever the stored role changes.
  if (seen !== roleSignature(role)) {
    setSeen(roleSignature(role));
    setDraft(draftOf(role));
  }

  const changed = draftChanged(draft, role);
  const lockReason = (key: string): string | null => {
    if (isOwner) return OWNER_LOCKED_TIP;
    if (!editable) return levelReason;
    return mine.has(key) ? null : LACKING_GRANT_TIP;
  };

  const run = async (action: () => Promise<RoleMessage | null>) => {
    setMessage(null);
    setBusy(true);
    try {
      const outcome = await action();
      if (outcome) setMessage(outcome);
    } finally {
      setBusy(false);
    }
  };

  const toggle = () =>
    run(async () => {
      const enabling = !role.enabled;
      const yes = await confirm(
        enabling
          ? { title: '启用角色', message: `确定重新启用「${role.name}」吗？启用后可以分配给用户。`, confirmText: '启用' }
          : {
              title: '停用角色',
              message: `确定停用「${role.name}」吗？\n停用后不能再分配给新用户；已经在用这个角色的账号仍会保留。`,
              confirmText: '停用',
              danger: true,
            },
      );
      if (!yes) return null;
      const result = await toggleRole(role.id, enabling, operator?.id ?? null);
      if (!result.ok) return { ok: false, text: errorText(result.error, '操作失败') };
      return { ok: true, text: enabling ? '角色已启用' : '角色已停用' };
    });

  const remove = () =>
    run(async () => {
      const yes = await confirm({ title: '删除角色', message: `确定删除「${role.name}」吗？\n该操作不可撤销。`, confirmText: '删除', danger: true });
      if (!yes) return null;
      const result = await deleteRole(role.id, operator?.id ?? null);
      if (!result.ok) return { ok: false, text: errorText(result.error, '删除失败') };
      onDeleted();
      return { ok: true, text: '角色已删除' };
    });

  const save = () =>
    run(async () => {
      const name = draft.name.trim();
      const result = await updateRole(role.id, { name, desc: draft.desc, perms: draft.perms }, operator?.id ?? null);
      if (!result.ok) return { ok: false, text: errorText(result.error, '保存失败') };
      return { ok: true, text: `已保存「${name}」的权限（${draft.perms.length} 项）` };
    });

  const deleteButton = (
    <Button variant="outline" size="sm" className="text-red-400 hover:text-red-300" disabled={busy || role.builtin} onClick={() => void remove()}>
      <Trash className="size-3.5" aria-hidden />
      删除
    </Button>
  );

  return (
    <Card className="@container min-w-0 flex-1" data-testid="role-editor">
      <header className="flex flex-wrap items-start gap-3 border-b px-4 py-3">
        <div className="min-w-0 flex-1">
          <h2 className="flex items-center gap-2 text-sm font-semibold">
            权限配置
            {isOwner ? (
              <Badge tone="amber">
                <Lock className="size-3" aria-hidden />
                权限锁死
              </Badge>
            ) : null}
          </h2>
          <p className="mt-0.5 text-xs text-muted-foreground">
            {isOwner ? '老板角色拥有全部权限且不可修改 —— 否则没有人能把权限体系改回来' : '勾选这个角色能做哪些事；灰色带锁的是你没有的权限，不能授予下级'}
          </p>
        </div>
        <div className="text-right">
          <div className="text-xl font-semibold tabular-nums" data-testid="ticked-count">{draft.perms.length}</div>
          <div className="text-[11px] text-muted-foreground">已勾选权限</div>
        </div>
      </header>
      <div className="space-y-4 p-4">
        <div className="grid gap-3 @md:grid-cols-2">
          <Field label="角色名称">
            <TextInput value={draft.name} disabled={!editable} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
          </Field>
          <Field label="说明（给店员看的）">
            <TextInput value={draft.desc} disabled={!editable} onChange={(e) => setDraft({ ...draft, desc: e.target.value })} />
          </Field>
        </div>
        {levelReason ? (
          <p className="flex items-center gap-1.5 rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-xs text-amber-200" data-testid="level-note">
            <Lock className="size-3.5 shrink-0" aria-hidden />
            {levelReason}（当前登录 {operatorLevel} 级 · 「{role.name}」{role.level} 级）
          </p>
        ) : null}
        <PermKeyGrid ticked={draft.perms} onToggle={(key) => setDraft({ ...draft, perms: toggleKey(draft.perms, key) })} lockReason={lockReason} />
        {message ? message.ok ? <SuccessBox>{message.text}</SuccessBox> : <ErrorBox>{message.text}</ErrorBox> : null}
        <div className="flex flex-wrap justify-end gap-2 border-t pt-3">
          <Button variant="outline" size="sm" disabled={busy || isOwner} onClick={() => void toggle()}>
            {role.enabled ? <PowerOff className="size-3.5" aria-hidden /> : <Power className="size-3.5" aria-hidden />}
            {role.enabled ? '停用' : '启用'}
          </Button>
          {role.builtin ? (
            <Tooltip content="内置角色不能删除，可改为停用">
              <span tabIndex={0} className="inline-flex">
                {deleteButton}
              </span>
            </Tooltip>
          ) : (
            deleteButton
          )}
          <Button size="sm" disabled={busy || !changed || !editable} onClick={() => void save()}>
            <Save className="size-3.5" aria-hidden />
            保存
          </Button>
        </div>
      </div>
    </Card>
  );
}
