import { useEffect, useState } from 'react';
import { getUsersState } from '../auth/users';
import { pendingByStore, subscribePending, type PendingStore } from '../sync/pending';
import { Popover, PopoverContent, PopoverTrigger } from './ui/popover';

const same = (a: PendingStore[], b: PendingStore[]) => JSON.stringify(a) === JSON.stringify(b);

function nameOf(id: string): string {
  return getUsersState().users.find((u) => u.id === id)?.name || id || '未登录时';
}

/** "{n} 项改动待同步" while any store holds changes the data service has not confirmed; lists them by store. */
export function PendingChanges() {
  const [stores, setStores] = useState<PendingStore[]>(() => pendingByStore());
  useEffect(() => {
    const recount = () =>
      setStores((was) => {
        const now = pendingByStore();
        return same(was, now) ? was : now;
      });
    recount(); // a write between the first render and the subscription
    return subscribePending(recount);
  }, []);
  const mine = stores.reduce((n, s) => n + s.mine, 0);
  const others = new Map<string, number>();
  for (const s of stores) for (const [id, n] of Object.entries(s.others)) others.set(id, (others.get(id) ?? 0) + n);
  const total = mine + [...others.values()].reduce((a, b) => a + b, 0);
  if (total === 0) return null;
  return (
    <Popover>
      <PopoverTrigger data-testid="pending-changes" className="rounded-md px-2 py-1 text-xs font-medium text-amber-400 hover:bg-amber-500/10">
        {total} 项改动待同步
      </PopoverTrigger>
      <PopoverContent align="end" className="w-72 text-xs" data-testid="pending-list">
        <p className="mb-2 text-muted-foreground">这些改动还在本机，数据服务确认后消失：</p>
        <ul className="space-y-1">
          {stores.map((s) => (
            <li key={s.store} className="flex justify-between gap-2">
              <span className="font-medium">{s.store}</span>
              <span className="text-muted-foreground">{Object.entries(s.kinds).map(([k, n]) => `${k} ${n}`).join(' · ')}</span>
            </li>
          ))}
        </ul>
        {others.size > 0 ? (
          <p className="mt-2 border-t pt-2 text-muted-foreground">
            等其本人登录后发送：{[...others].map(([id, n]) => `${nameOf(id)} ${n} 项`).join('，')}
          </p>
        ) : null}
      </PopoverContent>
    </Popover>
  );
}
