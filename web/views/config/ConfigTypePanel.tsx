import { LoaderCircle, Pencil, Plus, Power, PowerOff, Trash } from 'lucide-react';
import { useState } from 'react';
import { type ConfigItem, type ConfigTypeMeta, deleteConfig, toggleConfig } from '../../stores/config';
import { Button } from '../../shell/ui/button';
import { cn } from '../../shell/ui/cn';
import { Dialog, DialogContent } from '../../shell/ui/dialog';
import { Badge } from '../common/Badge';
import { Card } from '../common/Card';
import { IconAction } from '../common/IconAction';
import { ConfigItemDialog } from './ConfigItemDialog';
import { groupExpenseItems, shiftHoursText, shiftTimeText } from './itemForm';
import { TypeIcon } from './typeIcons';
import { errorText } from '../common/errorText';

export type Flash = (ok: boolean, text: string) => void;

export interface ConfigTypePanelProps {
  meta: ConfigTypeMeta;
  /** Every configuration item (all types). */
  items: readonly ConfigItem[];
  loaded: boolean;
  canEdit: boolean;
  flash: Flash;
}

type Editing = { item: ConfigItem | null } | null;

function ItemRow({ item, parentName, canEdit, onEdit, onToggle, onDelete }: {
  item: ConfigItem;
  parentName: string | null;
  canEdit: boolean;
  onEdit: () => void;
  onToggle: () => void;
  onDelete: () => void;
}) {
  const hours = item.type === 'shift' ? shiftHoursText(item) : null;
  const desc = typeof item.extra.desc === 'string' ? item.extra.desc : '';
  return (
    <li data-config-item={item.name} className={cn('flex items-center gap-3 rounded-lg border px-3 py-2', !item.enabled && 'opacity-55')}>
      {item.type === 'shift' && typeof item.extra.color === 'string' ? (
        <span className="size-3 shrink-0 rounded-full" style={{ background: item.extra.color }} aria-hidden />
      ) : null}
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-1.5">
          <span className="text-sm font-medium">{item.name}</span>
          {parentName ? <Badge tone="blue">{parentName}</Badge> : null}
          {item.type === 'shift' ? <Badge className="font-mono">{shiftTimeText(item)}</Badge> : null}
          {hours ? <Badge tone="green">{hours}</Badge> : null}
          {item.builtin ? <Badge tone="muted">内置</Badge> : null}
          {item.enabled ? null : <Badge tone="amber">已停用</Badge>}
        </div>
        {desc ? <p className="mt-0.5 text-xs text-muted-foreground">{desc}</p> : null}
      </div>
      {canEdit ? (
        <div className="flex shrink-0 items-center gap-0.5">
          <IconAction icon={Pencil} label="编辑" onClick={onEdit} />
          <IconAction icon={item.enabled ? PowerOff : Power} label={item.enabled ? '停用' : '启用'} tip={item.enabled ? '停用（保留历史数据关联）' : '启用'} onClick={onToggle} />
          <IconAction icon={Trash} label="删除" danger onClick={onDelete} />
        </div>
      ) : null}
    </li>
  );
}

/** One configuration type: its items, and adding, editing, toggling and deleting them. */
export function ConfigTypePanel({ meta, items, loaded, canEdit, flash }: ConfigTypePanelProps) {
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<ConfigItem | null>(null);
  const own = items.filter((i) => i.type === meta.type);
  const categories = items.filter((i) => i.type === 'expense_category');
  const nameOf = (id: string | null) => (id ? items.find((i) => i.id === id)?.name ?? null : null);

  const toggle = async (item: ConfigItem) => {
    const result = await toggleConfig(item.id, !item.enabled);
    if (result.ok) flash(true, item.enabled ? `已停用「${item.name}」` : `已启用「${item.name}」`);
    else flash(false, errorText(result.error, '操作失败'));
  };

  const remove = async (item: ConfigItem) => {
    setDeleting(null);
    const result = await deleteConfig(item.id);
    if (result.ok) flash(true, `已删除「${item.name}」`);
    else flash(false, errorText(result.error, '删除失败'));
  };

  const row = (item: ConfigItem, parentName: string | null) => (
    <ItemRow
      key={item.id}
      item={item}
      parentName={parentName}
      canEdit={canEdit}
      onEdit={() => setEditing({ item })}
      onToggle={() => void toggle(item)}
      onDelete={() => setDeleting(item)}
    />
  );

  let body;
  if (!loaded) {
    body = (
      <p className="flex items-center justify-center gap-2 py-10 text-sm text-muted-foreground">
        <LoaderCircle className="size-4 animate-spin" aria-hidden />
        正在加载配置…
      </p>
    );
  } else if (own.length === 0) {
    body = (
      <p className="py-10 text-center text-sm text-muted-foreground">
        还没有{meta.label}
        {canEdit ? `，点右上角「新增${meta.label}」添加一个` : ''}
      </p>
    );
  } else if (meta.type === 'expense_item') {
    const { groups, orphans } = groupExpenseItems(categories, own);
    body = (
      <div className="space-y-4">
        {groups.map(({ category, items: children }) => (
          <section key={category.id} data-expense-group={category.name}>
            <header className="mb-2 flex items-center gap-2 text-xs">
              <span className={cn('font-semibold', !category.enabled && 'text-muted-foreground')}>{category.name}</span>
              <span className="h-px flex-1 bg-border" />
              <span className="text-muted-foreground">{children.length} 项</span>
            </header>
            {children.length === 0 ? <p className="px-1 text-xs text-muted-foreground/70">该大类下暂无子项</p> : <ul className="space-y-1.5">{children.map((i) => row(i, null))}</ul>}
          </section>
        ))}
        {orphans.length > 0 ? (
          <section data-expense-group="未归类子项">
            <header className="mb-2 flex items-center gap-2 text-xs">
              <span className="font-semibold text-amber-400">未归类子项</span>
              <span className="h-px flex-1 bg-amber-500/30" />
              <span className="text-muted-foreground">{orphans.length} 项</span>
            </header>
            <ul className="space-y-1.5">{orphans.map((i) => row(i, null))}</ul>
          </section>
        ) : null}
      </div>
    );
  } else {
    body = <ul className="space-y-1.5">{own.map((i) => row(i, nameOf(i.parentId)))}</ul>;
  }

  return (
    <Card data-testid={`config-panel-${meta.type}`}>
      <header className="flex items-center gap-3 border-b px-4 py-3">
        <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-primary/10 text-primary">
          <TypeIcon type={meta.type} className="size-4" />
        </span>
        <div className="min-w-0 flex-1">
          <h2 className="text-sm font-semibold">{meta.label}</h2>
          <p className="text-xs text-muted-foreground">{meta.desc}</p>
        </div>
        {canEdit ? (
          <Button size="sm" onClick={() => setEditing({ item: null })}>
            <Plus className="size-3.5" aria-hidden />
            新增{meta.label}
          </Button>
        ) : null}
      </header>
      <div className="p-4">{body}</div>

      {editing ? (
        <ConfigItemDialog
          meta={meta}
          type={meta.type}
          item={editing.item}
          categories={categories.filter((c) => c.enabled)}
          onClose={() => setEditing(null)}
          onSaved={(name) => flash(true, editing.item ? '已保存' : `已新增「${name}」`)}
        />
      ) : null}
      <Dialog open={deleting !== null} onOpenChange={(open) => !open && setDeleting(null)}>
        {deleting ? (
          <DialogContent
            className="max-w-sm"
            data-testid="config-delete-dialog"
            title={`删除${meta.label}`}
            description={
              <>
                确定删除「{deleting.name}」吗？
                <br />
                <span className="text-amber-400">若该配置已被业务数据引用，系统会拒绝删除并提示改为停用。</span>
              </>
            }
          >
            <div className="mt-5 flex justify-end gap-2">
              <Button variant="outline" onClick={() => setDeleting(null)}>
                取消
              </Button>
              <Button variant="destructive" onClick={() => void remove(deleting)}>
                确认删除
              </Button>
            </div>
          </DialogContent>
        ) : null}
      </Dialog>
    </Card>
  );
}
