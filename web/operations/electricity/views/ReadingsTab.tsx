// "抄表记录": the searchable readings a page at a time (the count counts every match), and the
// deletion of a meter's latest reading together with its bill.

import { ClipboardList, Trash2 } from 'lucide-react';
import { useDeferredValue, useMemo, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { Card, CardHeader } from '../../../views/common/Card';
import { SearchInput } from '../../../views/common/fields';
import { ShowMore, usePaging } from '../../../views/common/ShowMore';
import { IconAction } from '../../../views/common/IconAction';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import { isBalanceBusy, removeReading } from '../electricity';
import { plain } from './BillsTab';
import type { ElectricDerived, Reading } from './useElectric';

/** Readings drawn per page. */
export const READING_PAGE = 50;
const FIRST = 15;

export function ReadingsTab({ view, can }: { view: ElectricDerived; can: (key: string) => boolean }) {
  const confirm = useConfirm();
  const { readings, names } = view;
  const [query, setQuery] = useState('');
  const paging = usePaging(READING_PAGE, FIRST);
  const [error, setError] = useState('');
  const deferredQuery = useDeferredValue(query);
  const mayDelete = can(PERM.ELECTRIC_READ);
  const busy = isBalanceBusy();

  const matching = useMemo(() => {
    const q = deferredQuery.trim().toLowerCase();
    if (!q) return readings;
    const haystack = view.haystack;
    return readings.filter((r) => (haystack.get(r.id) ?? '').includes(q));
  }, [readings, view, deferredQuery]);

  const onDelete = async (r: Reading) => {
    setError('');
    const meter = names.get(r.meterId) ?? r.meterId;
    const ok = await confirm({ title: '删除抄表记录', message: `删除 ${meter} ${r.date} 的抄表记录？\n对应的电费单会一并删除。`, confirmText: '删除', danger: true });
    if (!ok) return;
    const result = await removeReading(r.id);
    if (!result.ok) setError(errorText(result.error, '删除失败'));
  };

  return (
    <Card>
      <CardHeader
        title="抄表记录"
        subtitle={<span data-testid="reading-count">{`共 ${matching.length} 条`}</span>}
        icon={<ClipboardList className="size-4" />}
        actions={
          <SearchInput
            placeholder="搜索电表 / 日期 / 抄表人"
            aria-label="搜索电表 / 日期 / 抄表人"
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              paging.reset();
            }}
          />
        }
      />
      <div className="p-4">
        {error ? <ErrorBox className="mb-3">{error}</ErrorBox> : null}
        {matching.length === 0 ? (
          <p className="py-10 text-center text-sm text-muted-foreground">暂无抄表记录</p>
        ) : (
          <table className="w-full text-sm" data-testid="reading-table">
            <thead className="text-xs text-muted-foreground">
              <tr>
                <th className="py-1.5 text-left font-medium">日期</th>
                <th className="py-1.5 text-left font-medium">电表</th>
                <th className="py-1.5 text-right font-medium">读数</th>
                <th className="py-1.5 text-right font-medium">倍率</th>
                <th className="py-1.5 text-right font-medium">用电量</th>
                <th className="py-1.5 pl-4 text-left font-medium">抄表人</th>
                {mayDelete ? <th className="w-10" /> : null}
              </tr>
            </thead>
            <tbody>
              {matching.slice(0, paging.shown).map((r) => {
                const latest = view.latest.get(r.meterId);
                const isLatest = latest?.id === r.id;
                return (
                  <tr key={r.id} className="border-t border-border/40" data-testid="reading-row" data-date={r.date}>
                    <td className="py-1.5 tabular-nums">{r.date}</td>
                    <td className="py-1.5">{names.get(r.meterId) ?? r.meterId}</td>
                    <td className="py-1.5 text-right tabular-nums">{plain(r.value)}</td>
                    <td className="py-1.5 text-right text-muted-foreground">{`×${plain(r.ratio)}`}</td>
                    <td className="py-1.5 text-right tabular-nums">{`${plain(view.usages.get(r.id) ?? 0)} 度`}</td>
                    <td className="py-1.5 pl-4">{r.readBy || '—'}</td>
                    {mayDelete ? (
                      <td className="py-1 text-right">
                        <IconAction
                          icon={Trash2}
                          label="删除"
                          danger
                          disabled={!isLatest || busy}
                          tip={isLatest ? '删除' : `只能删除该电表最近一次抄表（${latest?.date ?? ''}）`}
                          onClick={() => void onDelete(r)}
                        />
                      </td>
                    ) : null}
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        <ShowMore rest={matching.length - paging.shown} unit="条" onMore={paging.more} />
      </div>
    </Card>
  );
}
