// "股东档案": the table of shareholders with their ratio, capital, dividends and outstanding draws.

import { formatMoney } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { Badge } from '../../../views/common/Badge';
import { Card, CardHeader } from '../../../views/common/Card';
import { capitalOf, ratioOf, type Shareholder } from '../shareholders';
import type { ShareholderDerived } from '../shareholderBindings';
import { Empty, num, pct, Table, td, th } from './parts';

export interface ProfileActions {
  onEdit: (h: Shareholder) => void;
  onRatio: (h: Shareholder) => void;
  onToggle: (h: Shareholder) => void;
  onDelete: (h: Shareholder) => void;
}

export function ProfileTab({ holders, d, edit, actions }: { holders: Shareholder[]; d: ShareholderDerived; edit: boolean; actions: ProfileActions }) {
  return (
    <Card>
      <CardHeader title="股东档案" subtitle="持股比例可随时调整，每次调整会保留生效日期（可追溯）" />
      {holders.length === 0 ? (
        <Empty>暂无股东档案，点右上角「新增股东」</Empty>
      ) : (
        <Table
          testId="profile-table"
          head={
            <>
              <th className={th}>姓名</th>
              <th className={`${th} text-right`}>持股比例</th>
              <th className={`${th} text-right`}>出资额</th>
              <th className={`${th} text-right`}>已分红</th>
              <th className={`${th} text-right`}>未还预支</th>
              <th className={th}>加入日期</th>
              <th className={th}>联系方式</th>
              <th className={th}>状态</th>
              {edit ? <th className={th}>操作</th> : null}
            </>
          }
        >
          {holders.map((h) => {
            const f = d.figuresOf(h.id);
            const capital = capitalOf(h);
            return (
              <tr key={h.id} className={cn(!h.enabled && 'opacity-55')}>
                <td className={cn(td, 'font-medium')}>{h.name}</td>
                <td className={cn(td, num)}>{h.ratios.length ? pct(ratioOf(h)) : <span className="text-muted-foreground">未设置</span>}</td>
                <td className={cn(td, num)}>{capital ? formatMoney(capital) : '—'}</td>
                <td className={cn(td, num)}>{formatMoney(f.distributions)}</td>
                <td className={cn(td, num, f.outstanding > 0 && 'text-red-300')}>{formatMoney(f.outstanding)}</td>
                <td className={td}>{h.joinDate || h.ratios[0]?.effectiveFrom || '—'}</td>
                <td className={td}>{h.phone || '—'}</td>
                <td className={td}>{h.enabled ? <Badge tone="green">在职</Badge> : <Badge tone="muted">已停用</Badge>}</td>
                {edit ? (
                  <td className={td}>
                    <span className="flex gap-1">
                      <Button size="sm" variant="ghost" onClick={() => actions.onEdit(h)}>
                        编辑
                      </Button>
                      <Button size="sm" variant="ghost" onClick={() => actions.onRatio(h)}>
                        设置持股比例
                      </Button>
                      <Button size="sm" variant="ghost" onClick={() => actions.onToggle(h)}>
                        {h.enabled ? '停用' : '启用'}
                      </Button>
                      <Button size="sm" variant="ghost" className="text-red-400" onClick={() => actions.onDelete(h)}>
                        删除
                      </Button>
                    </span>
                  </td>
                ) : null}
              </tr>
            );
          })}
        </Table>
      )}
    </Card>
  );
}
