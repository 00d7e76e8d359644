// "电表设置": one card per meter with its controls and the meter dialog, and under the cards the
// balance ledger "余额流水" with the revocation of top-ups.

import { Pencil, Plus, Power, PowerOff, Settings2, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { Badge } from '../../../views/common/Badge';
import { Card, CardHeader } from '../../../views/common/Card';
import { IconAction } from '../../../views/common/IconAction';
import { ErrorBox, SuccessBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { addMeter, ELECTRIC_MSG, removeMeter, setMeterActive, updateMeter } from '../electricity';
import { BalanceLedger } from './BalanceLedger';
import { plain } from './BillsTab';
import type { MeterInput } from './electricViewModel';
import { MeterDialog } from './MeterDialog';
import type { ElectricDerived, Meter } from './useElectric';

export type Notice = { ok: boolean; text: string } | null;

/** A result line that goes away after 5.2 seconds. */
export function useNotice(): [Notice, (n: Notice) => void] {
  const [notice, setNotice] = useState<Notice>(null);
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), 5200);
    return () => clearTimeout(timer);
  }, [notice]);
  return [notice, setNotice];
}

export function NoticeLine({ notice }: { notice: Notice }) {
  if (!notice) return null;
  return notice.ok ? <SuccessBox>{notice.text}</SuccessBox> : <ErrorBox>{notice.text}</ErrorBox>;
}

export function MetersTab({ view, can }: { view: ElectricDerived; can: (key: string) => boolean }) {
  const confirm = useConfirm();
  const config = can(PERM.ELECTRIC_CONFIG);
  const [editing, setEditing] = useState<Meter | 'new' | null>(null);
  const [notice, setNotice] = useNotice();
  const counts = (id: string) => view.counts.get(id) ?? { readings: 0, bills: 0, entries: 0 };

  const onToggle = (m: Meter) => {
    const result = setMeterActive(m.id, !m.active);
    setNotice(result.ok ? { ok: true, text: m.active ? `已停用「${m.name}」` : `已启用「${m.name}」` } : { ok: false, text: errorText(result.error, '操作失败') });
  };

  const onDelete = async (m: Meter) => {
    const c = counts(m.id);
    if (c.readings + c.bills > 0) {
      setNotice({ ok: false, text: `「${m.name}」下有 ${c.readings} 期抄表记录和 ${c.bills} 张电费单，不能删除；如不再使用请改为停用` });
      return;
    }
    if (c.entries > 0) {
      setNotice({ ok: false, text: ELECTRIC_MSG.meterHasEntries(c.entries) });
      return;
    }
    const ok = await confirm({
      title: '删除电表',
      message: `确定删除「${m.name}」吗？该电表没有抄表记录、没有电费单、没有余额流水，删除后不可恢复。\n\n若这只是一块不再使用的表，也可以直接「停用」——停用后历史全保留。`,
      confirmText: '确认删除',
      cancelText: '取消',
      danger: true,
    });
    if (!ok) return;
    const result = await removeMeter(m.id);
    setNotice(result.ok ? { ok: true, text: `已删除电表「${m.name}」` } : { ok: false, text: errorText(result.error, '删除失败') });
  };

  const onSave = (input: MeterInput) => {
    if (editing === 'new') addMeter({ ...input, active: true, openingBalance: 0 });
    else if (editing) updateMeter(editing.id, input);
    setEditing(null);
  };

  return (
    <div className="space-y-4">
      <NoticeLine notice={notice} />
      <Card>
        <CardHeader
          title="电表设置"
          subtitle="配置倍率与单价，抄表时自动带出。有抄表或电费单的电表不能删除，请改为停用。"
          icon={<Settings2 className="size-4" />}
          actions={
            config ? (
              <Button size="sm" onClick={() => setEditing('new')}>
                <Plus className="size-4" />
                新增电表
              </Button>
            ) : null
          }
        />
        <div className="p-4">
          {view.meters.length === 0 ? (
            <p className="py-10 text-center text-sm text-muted-foreground">还没有电表，点右上角「新增电表」</p>
          ) : (
            <ul className="grid gap-3 md:grid-cols-2 xl:grid-cols-3" data-testid="meter-list">
              {view.meters.map((m) => {
                const c = counts(m.id);
                const used = c.readings + c.bills > 0;
                return (
                  <li key={m.id} data-testid="meter-card" data-meter={m.name} className="rounded-lg border bg-background/40 p-3">
                    <div className="flex items-start gap-2">
                      <div className="min-w-0 flex-1">
                        <p className="flex items-center gap-2 truncate text-sm font-medium">
                          {m.name}
                          {m.active ? null : <Badge tone="muted">已停用</Badge>}
                        </p>
                        <p className="mt-0.5 truncate text-xs text-muted-foreground">{m.location || '—'}</p>
                      </div>
                      {config ? (
                        <span className="flex gap-1">
                          <IconAction icon={Pencil} label="编辑电表" onClick={() => setEditing(m)} />
                          <IconAction icon={m.active ? PowerOff : Power} label={m.active ? '停用电表' : '启用电表'} tip={m.active ? '停用电表（保留全部历史）' : '启用电表'} onClick={() => onToggle(m)} />
                          <span className={used ? 'opacity-40' : undefined}>
                            <IconAction icon={Trash2} label="删除电表" danger tip={used ? '有抄表/电费单，不能删除（请改为停用）' : '删除电表'} onClick={() => void onDelete(m)} />
                          </span>
                        </span>
                      ) : null}
                    </div>
                    <dl className="mt-3 grid grid-cols-3 gap-2 text-xs">
                      <div>
                        <dt className="text-muted-foreground">倍率</dt>
                        <dd className="mt-0.5 flex items-center gap-1 font-medium tabular-nums">
                          {`×${plain(m.ratio)}`}
                          {m.ratio > 1 ? <Badge tone="blue">互感器</Badge> : null}
                        </dd>
                      </div>
                      <div>
                        <dt className="text-muted-foreground">单价</dt>
                        <dd className="mt-0.5 font-medium tabular-nums">{`${m.price} 元/度`}</dd>
                      </div>
                      <div>
                        <dt className="text-muted-foreground">余额</dt>
                        <dd className="mt-0.5 font-medium tabular-nums" data-testid="meter-balance">
                          {formatMoney(view.balances[m.id] ?? 0)}
                        </dd>
                      </div>
                    </dl>
                    <p className="mt-2 truncate text-[11px] text-muted-foreground">{`表号 ${m.serial || '—'}${m.note ? ` · ${m.note}` : ''}`}</p>
                    <p className="mt-0.5 text-[11px] text-muted-foreground" data-testid="meter-counts">{`${c.readings} 期抄表 · ${c.bills} 张电费单`}</p>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </Card>
      <BalanceLedger view={view} can={can} onNotice={setNotice} />
      {editing ? <MeterDialog meter={editing === 'new' ? null : editing} onSave={onSave} onClose={() => setEditing(null)} /> : null}
    </div>
  );
}
