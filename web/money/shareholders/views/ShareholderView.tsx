// The shareholders screen ("股东管理"): overview, profiles, the equity ledger and dividends, with
// the forms, the dividend and the transfer list. Editing needs SHAREHOLDER_EDIT, executing a
// dividend (and marking its transfers done) SHAREHOLDER_DISTRIBUTE.

import { LoaderCircle, Plus } from 'lucide-react';
import { useEffect, useState } from 'react';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '../../../shell/ui/tabs';
import { ErrorBox } from '../../../views/common/Notice';
import { errorText } from '../../../views/common/errorText';
import {
  deleteEquityEntry,
  deleteShareholder,
  isBalanced,
  kindMeta,
  loadPayouts,
  loadShareholders,
  markPayoutPaid,
  ratioText,
  toggleShareholder,
  type EquityKind,
  type Shareholder,
} from '../shareholders';
import { usePayouts, useShareholders } from '../shareholderBindings';
import { DistributeDialog, TransferDialog, type TransferList } from './DividendDialogs';
import { DividendTab } from './DividendTab';
import { LedgerTab } from './LedgerTab';
import { OverviewTab } from './OverviewTab';
import { ProfileTab } from './ProfileTab';
import { EntryForm, HolderForm, RatioForm } from './ShareholderForms';

export interface ShareholderViewProps {
  initialTab?: string;
  onTabChange?: (tab: string) => void;
  can: (key: string) => boolean;
}

const TABS = ['overview', 'profile', 'ledger', 'dividend'] as const;

type Open =
  | { kind: 'holder'; holder: Shareholder | null }
  | { kind: 'ratio'; holder: Shareholder }
  | { kind: 'entry'; shareholderId?: string; entryKind?: EquityKind }
  | { kind: 'distribute' }
  | { kind: 'transfer'; list: TransferList }
  | null;

export function ShareholderView({ initialTab, onTabChange, can }: ShareholderViewProps) {
  const confirm = useConfirm();
  const { snap, d } = useShareholders();
  const { records } = usePayouts();
  // The shell keeps the tab (remembered per view); without a callback the screen keeps its own.
  const [ownTab, setOwnTab] = useState(initialTab ?? 'overview');
  const asked = onTabChange ? initialTab : ownTab;
  const tab = (TABS as readonly string[]).includes(asked ?? '') ? asked! : 'overview';
  const [open, setOpen] = useState<Open>(null);
  const [actionError, setActionError] = useState('');
  const [trial, setTrial] = useState('');
  const [busyRecord, setBusyRecord] = useState('');
  const edit = can(PERM.SHAREHOLDER_EDIT);
  const distributeRight = can(PERM.SHAREHOLDER_DISTRIBUTE);
  const { shareholders: holders, entries } = snap;

  useEffect(() => {
    void loadShareholders();
    void loadPayouts();
  }, []);

  const changeTab = (next: string) => (onTabChange ? onTabChange(next) : setOwnTab(next));

  const act = async (run: () => Promise<{ ok: boolean; error?: string }>, fallback: string) => {
    setActionError('');
    const result = await run();
    if (!result.ok) setActionError(errorText(result.error, fallback));
  };

  const onDeleteHolder = async (h: Shareholder) => {
    const ok = await confirm({ title: `删除股东「${h.name}」？`, message: '只有没有任何往来流水的股东才能删除。如有流水请改为「停用」。', confirmText: '删除', danger: true });
    if (ok) await act(() => deleteShareholder(h.id), '删除失败');
  };

  if (!snap.loaded) {
    return (
      <div className="flex min-h-[240px] items-center justify-center gap-2 text-sm text-muted-foreground" data-testid="shareholder-loading">
        <LoaderCircle className="size-4 animate-spin" aria-hidden /> 加载股东数据…
      </div>
    );
  }

  const warnRatio = holders.length > 0 && !isBalanced(d.enabledRatio);
  return (
    <div className="space-y-4" data-testid="shareholder-view" data-tab={tab}>
      <header className="flex flex-wrap items-center gap-3">
        <div className="flex-1">
          <h2 className="text-lg font-semibold">股东管理</h2>
          <p className="text-xs text-muted-foreground">持股比例、股东往来与分红——所有者权益，不计入财务支出</p>
        </div>
        {edit ? (
          <Button onClick={() => setOpen({ kind: 'holder', holder: null })}>
            <Plus className="size-4" />
            新增股东
          </Button>
        ) : null}
      </header>
      {warnRatio ? <ErrorBox>{`在职股东持股合计 ${ratioText(d.enabledRatio)}%，不是 100% —— 请核对比例`}</ErrorBox> : null}
      {snap.error ? (
        <p role="alert" className="rounded-lg border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-300" data-testid="shareholder-load-error">
          {errorText(snap.error, '加载失败')}
        </p>
      ) : null}
      {actionError ? <ErrorBox>{actionError}</ErrorBox> : null}
      <Tabs value={tab} onValueChange={changeTab}>
        <TabsList aria-label="股东管理">
          <TabsTrigger value="overview">股东总览</TabsTrigger>
          <TabsTrigger value="profile">股东档案</TabsTrigger>
          <TabsTrigger value="ledger">往来台账</TabsTrigger>
          <TabsTrigger value="dividend">分红</TabsTrigger>
        </TabsList>
        <TabsContent value="overview">
          <OverviewTab
            holders={holders}
            d={d}
            edit={edit}
            actions={{
              onRatio: (holder) => setOpen({ kind: 'ratio', holder }),
              onEntry: (shareholderId, entryKind) => setOpen({ kind: 'entry', shareholderId, entryKind }),
            }}
          />
        </TabsContent>
        <TabsContent value="profile">
          <ProfileTab
            holders={holders}
            d={d}
            edit={edit}
            actions={{
              onEdit: (holder) => setOpen({ kind: 'holder', holder }),
              onRatio: (holder) => setOpen({ kind: 'ratio', holder }),
              onToggle: (h) => void act(() => toggleShareholder(h.id), '操作失败'),
              onDelete: (h) => void onDeleteHolder(h),
            }}
          />
        </TabsContent>
        <TabsContent value="ledger">
          <LedgerTab
            entries={entries}
            records={records}
            d={d}
            edit={edit}
            distributeRight={distributeRight}
            busyRecord={busyRecord}
            actions={{
              onEntry: (entryKind) => setOpen({ kind: 'entry', entryKind }),
              onDelete: async (e) => {
                const label = kindMeta(e.kind)?.label ?? e.kind;
                const ok = await confirm({ title: '删除这条流水？', message: `${e.date} · ${label} · ${formatMoney(e.amount)}`, confirmText: '删除', danger: true });
                if (ok) await act(() => deleteEquityEntry(e.id), '删除失败');
              },
              onPaid: async (r) => {
                setBusyRecord(r.id);
                await act(() => markPayoutPaid(r.id), '操作失败');
                setBusyRecord('');
              },
            }}
          />
        </TabsContent>
        <TabsContent value="dividend">
          <DividendTab holders={holders} entries={entries} d={d} distributeRight={distributeRight} trial={trial} onTrial={setTrial} onDistribute={() => setOpen({ kind: 'distribute' })} />
        </TabsContent>
      </Tabs>
      {open?.kind === 'holder' ? <HolderForm holder={open.holder} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'ratio' ? <RatioForm holder={open.holder} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'entry' ? <EntryForm holders={holders} preset={{ shareholderId: open.shareholderId, kind: open.entryKind }} onClose={() => setOpen(null)} /> : null}
      {open?.kind === 'distribute' ? (
        <DistributeDialog holders={holders} initialTotal={trial} onClose={() => setOpen(null)} onTransfer={(list) => setOpen({ kind: 'transfer', list })} />
      ) : null}
      {open?.kind === 'transfer' ? <TransferDialog list={open.list} onClose={() => setOpen(null)} /> : null}
    </div>
  );
}
