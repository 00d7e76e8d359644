// The rows of the staff archive. Action buttons are plain titled buttons (no tooltip component per
// row); only the few "有账号" tags carry one.

import { Pencil, Trash } from 'lucide-react';
import { memo } from 'react';
import { formatMoney } from '../../../shell/money';
import { cn } from '../../../shell/ui/cn';
import { Tooltip } from '../../../shell/ui/tooltip';
import { Badge, type BadgeTone } from '../../../views/common/Badge';
import { RESIGNED, type Employee } from '../../employeeModel';

export interface ArchiveRowActions {
  onEdit: (employee: Employee) => void;
  onDelete: (employee: Employee) => void;
}

const STATUS_TONE: Record<string, BadgeTone> = { 在职: 'green', 试用: 'amber', 离职: 'muted' };

const th = 'px-3 py-2 text-left text-xs font-medium text-muted-foreground whitespace-nowrap';
const td = 'px-3 py-2.5 align-middle whitespace-nowrap';

export interface ArchiveTableProps {
  rows: readonly Employee[];
  storeName: (id: string) => string;
  /** Null for users who may only look. */
  actions: ArchiveRowActions | null;
}

export const ArchiveTable = memo(function ArchiveTable({ rows, storeName, actions }: ArchiveTableProps) {
  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm" data-testid="archive-table">
        <thead className="border-b">
          <tr>
            <th className={th}>工号</th>
            <th className={th}>姓名</th>
            <th className={th}>岗位</th>
            <th className={th}>部门</th>
            <th className={th}>门店</th>
            <th className={th}>入职日期</th>
            <th className={cn(th, 'text-right')}>基本工资</th>
            <th className={th}>联系方式</th>
            <th className={th}>状态</th>
            {actions ? <th className={cn(th, 'text-right')}>操作</th> : null}
          </tr>
        </thead>
        <tbody>
          {rows.map((e) => (
            <tr
              key={e.id}
              data-code={e.code}
              data-status={e.status}
              className={cn('border-b last:border-0 hover:bg-accent/30', e.status === RESIGNED && 'opacity-50')}
            >
              <td className={cn(td, 'font-mono text-xs')}>{e.code}</td>
              <td className={td}>
                <span className="inline-flex items-center gap-1.5 font-medium">
                  {e.name}
                  {e.userId ? (
                    <Tooltip content="已关联系统账号">
                      <span tabIndex={0} className="rounded outline-none focus-visible:ring-1 focus-visible:ring-ring">
                        <Badge tone="blue">有账号</Badge>
                      </span>
                    </Tooltip>
                  ) : null}
                </span>
              </td>
              <td className={td}>{e.post}</td>
              <td className={cn(td, 'text-muted-foreground')}>{e.dept || '—'}</td>
              <td className={td}>{storeName(e.store)}</td>
              <td className={cn(td, 'tabular-nums text-muted-foreground')}>{e.hireDate || '—'}</td>
              <td className={cn(td, 'text-right tabular-nums')}>{e.baseSalary ? formatMoney(e.baseSalary) : '—'}</td>
              <td className={cn(td, 'tabular-nums')}>{e.phone || '—'}</td>
              <td className={td}>
                <Badge tone={STATUS_TONE[e.status] ?? 'neutral'}>{e.status}</Badge>
              </td>
              {actions ? (
                <td className={cn(td, 'text-right')}>
                  <span className="inline-flex gap-1">
                    <button
                      type="button"
                      title={`编辑「${e.name}」`}
                      onClick={() => actions.onEdit(e)}
                      className="inline-flex h-7 items-center gap-1 rounded-md px-2 text-xs text-muted-foreground hover:bg-accent hover:text-foreground"
                    >
                      <Pencil className="size-3.5" aria-hidden />
                      编辑
                    </button>
                    <button
                      type="button"
                      title={`删除「${e.name}」`}
                      onClick={() => actions.onDelete(e)}
                      className="inline-flex h-7 items-center gap-1 rounded-md px-2 text-xs text-red-400 hover:bg-red-500/10 hover:text-red-300"
                    >
                      <Trash className="size-3.5" aria-hidden />
                      删除
                    </button>
                  </span>
                </td>
              ) : null}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
});
