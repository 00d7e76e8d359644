// The staff archive ("员工档案"): summary cards, the searchable and filterable employee table, and
// for users with STAFF_MANAGE the employee dialog and deletion (the data service refuses to delete
// someone with schedule cells or payslips; the tab checks back and says so).

import { Plus, Search, UsersRound } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { storeName as nameOfStore } from '../../../auth/userModel';
import { PERM } from '../../../auth/permissions';
import { useConfirm } from '../../../shell/ConfirmProvider';
import { fenToYuan, formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Select } from '../../../shell/ui/select';
import { Card, CardHeader } from '../../../views/common/Card';
import { SearchInput } from '../../../views/common/fields';
import type { Employee } from '../../employeeModel';
import { deleteEmployee, employeesIdle, getEmployee, reloadEmployees } from '../../employees';
import { useEmployees, useStaffLists } from '../../employeesBindings';
import { ArchiveTable, type ArchiveRowActions } from './ArchiveTable';
import { ALL_POSTS, archiveCards, archiveRows, postChoices, type StatusFilter } from './archiveData';
import { EmployeeDialog } from './EmployeeDialog';

/** How long a notice after an action stays. */
export const NOTICE_MS = 3600;
/** How long after a deletion the tab reads the archive again to see whether it was refused. */
export const DELETE_CHECK_MS = 600;

const STATUS_OPTIONS = [
  { value: 'all', label: '全部' },
  { value: '在职', label: '在职' },
  { value: '试用', label: '试用' },
  { value: '离职', label: '离职' },
];

interface NoticeLine {
  ok: boolean;
  text: string;
}

type DialogState = { employee: Employee | null } | null;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function ArchiveTab({ can }: { can: (key: string) => boolean }) {
  const { employees, loaded, offline } = useEmployees();
  const lists = useStaffLists();
  const confirm = useConfirm();
  const canManage = can(PERM.STAFF_MANAGE);

  const [query, setQuery] = useState('');
  const [post, setPost] = useState(ALL_POSTS);
  const [status, setStatus] = useState<StatusFilter>('在职');
  const [dialog, setDialog] = useState<DialogState>(null);
  const [notice, setNotice] = useState<NoticeLine | null>(null);

  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const alive = useRef(true);
  const show = useCallback((ok: boolean, text: string) => {
    if (!alive.current) return;
    clearTimeout(timer.current);
    setNotice({ ok, text });
    timer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const cards = useMemo(() => archiveCards(employees), [employees]);
  const rows = useMemo(() => archiveRows(employees, lists.posts, { query, post, status }), [employees, lists.posts, query, post, status]);
  const postOptions = useMemo(
    () => [{ value: ALL_POSTS, label: '全部岗位' }, ...postChoices(employees, lists.posts).map((p) => ({ value: p, label: p }))],
    [employees, lists.posts],
  );
  const storeName = useCallback((id: string) => lists.stores.find((s) => s.id === id)?.name ?? nameOfStore(id), [lists.stores]);

  const remove = useCallback(
    async (e: Employee) => {
      const yes = await confirm({
        title: `删除员工「${e.name}」`,
        message: `工号 ${e.code} · ${e.post} · ${storeName(e.store)}\n\n删除后不可恢复。\n若他有排班或工资单，系统会拒绝删除（请改为「离职」保留历史）。`,
        confirmText: '删除',
        danger: true,
      });
      if (!yes) return;
      deleteEmployee(e.id);
      show(true, `已删除「${e.name}」，正在核对…`);
      await sleep(DELETE_CHECK_MS);
      // The data service's verdict on the deletion may still be on its way: let it land first.
      await Promise.race([employeesIdle(), sleep(4000)]);
      const result = await reloadEmployees();
      if (!result.ok) console.warn('[staff] 删除后回读失败:', result.error);
      if (getEmployee(e.id)) show(false, `「${e.name}」还有排班或工资单，不能删除。请改为「离职」以保留历史记录。`);
      else show(true, `已删除「${e.name}」`);
    },
    [confirm, show, storeName],
  );

  const actions = useMemo<ArchiveRowActions | null>(
    () => (canManage ? { onEdit: (employee) => setDialog({ employee }), onDelete: (employee) => void remove(employee) } : null),
    [canManage, remove],
  );

  // Figures that cannot be read while the data service is down show "—", never a partial count.
  const known = loaded && !offline;
  const figure = (value: string | number) => (known ? String(value) : '—');

  return (
    <div className="space-y-4" data-testid="staff-archive">
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
        <SummaryCard testId="archive-total" title="员工总数" value={figure(cards.total)} caption={`在职 ${figure(cards.employed)} · 离职 ${figure(cards.resigned)}`} />
        <SummaryCard testId="archive-salary" title="月度基本工资总额" value={known ? formatMoney(fenToYuan(cards.salaryFen)) : '—'} caption="不含提成与补贴" />
        <SummaryCard testId="archive-posts" title="岗位数" value={figure(cards.posts)} caption="按实际在册统计" />
        <SummaryCard testId="archive-accounts" title="有系统账号" value={figure(cards.withAccount)} caption={`${figure(cards.withoutAccount)} 人无账号`} />
      </div>

      <div role="status" aria-live="polite" data-testid="archive-notice" className="empty:hidden">
        {notice ? (
          <p
            className={cn(
              'rounded-lg border px-3 py-2 text-sm',
              notice.ok ? 'border-emerald-500/30 bg-emerald-500/10 text-emerald-300' : 'border-red-500/30 bg-red-500/10 text-red-300',
            )}
            data-ok={notice.ok}
          >
            {notice.text}
          </p>
        ) : null}
      </div>

      <Card data-testid="archive-list">
        <CardHeader
          icon={<UsersRound className="size-4" aria-hidden />}
          title="员工档案"
          subtitle={<span data-testid="archive-count">共 {rows.length} 人</span>}
          actions={
            <>
              <label className="relative">
                <span className="sr-only">搜索员工</span>
                <Search className="pointer-events-none absolute top-1/2 left-2.5 size-3.5 -translate-y-1/2 text-muted-foreground" aria-hidden />
                <SearchInput value={query} onChange={(e) => setQuery(e.target.value)} placeholder="搜索姓名 / 工号" className="w-48 pl-8" />
              </label>
              <Select aria-label="岗位筛选" value={post} onValueChange={setPost} options={postOptions} className="h-8 w-32 text-xs" />
              <Select aria-label="状态筛选" value={status} onValueChange={(v) => setStatus(v as StatusFilter)} options={STATUS_OPTIONS} className="h-8 w-24 text-xs" />
              {canManage ? (
                <Button size="sm" onClick={() => setDialog({ employee: null })}>
                  <Plus className="size-4" aria-hidden />
                  新增员工
                </Button>
              ) : null}
            </>
          }
        />
        {rows.length === 0 ? (
          <p className="py-12 text-center text-sm text-muted-foreground" data-testid="archive-empty">
            {loaded ? '没有匹配的员工' : '正在从数据服务加载员工档案…'}
          </p>
        ) : (
          <ArchiveTable rows={rows} storeName={storeName} actions={actions} />
        )}
      </Card>

      {dialog ? <EmployeeDialog employee={dialog.employee} lists={lists} onClose={() => setDialog(null)} onSaved={(text) => show(true, text)} /> : null}
    </div>
  );
}

function SummaryCard({ testId, title, value, caption }: { testId: string; title: string; value: string; caption: string }) {
  return (
    <Card className="p-4" data-testid={testId}>
      <p className="text-xs text-muted-foreground">{title}</p>
      <p className="mt-1 text-2xl font-semibold tabular-nums" data-testid={`${testId}-value`}>
        {value}
      </p>
      <p className="mt-1 text-xs text-muted-foreground">{caption}</p>
    </Card>
  );
}
