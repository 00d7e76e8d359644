// "执行分红" (the dividend with its preview and the optional transfer list) and "分红转账清单".

import { useEffect, useState } from 'react';
import { formatMoney, sumYuan } from '../../../shell/money';
import { todayText } from '../../../shell/dateRange';
import { Button } from '../../../shell/ui/button';
import { DatePicker } from '../../../shell/ui/DatePicker';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Field, TextInput } from '../../../views/common/fields';
import { errorText } from '../../../views/common/errorText';
import {
  channelLabel,
  copyText,
  distribute,
  getPayoutSnapshot,
  loadPayouts,
  previewDistribution,
  splitFits,
  SPLIT_TOO_SMALL,
  submitPayoutBatch,
  transferItems,
  transferListText,
  type Shareholder,
  type TransferItem,
} from '../shareholders';
import { FormDialog, num, parseAmount, pct, td, th } from './parts';

export interface TransferList {
  items: TransferItem[];
  date: string;
}

export function PreviewTable({ holders, total }: { holders: Shareholder[]; total: number }) {
  const lines = previewDistribution(total, holders);
  return (
    <div className="rounded-lg border" data-testid="dividend-preview">
      <p className="border-b px-3 py-2 text-xs text-muted-foreground">将按以下比例分配：</p>
      <ul className="divide-y text-sm">
        {lines.map((l) => (
          <li key={l.shareholderId} className="flex justify-between px-3 py-1.5">
            <span>{`${l.name} · ${pct(l.ratio)}`}</span>
            <span className="tabular-nums">{formatMoney(l.amount)}</span>
          </li>
        ))}
        <li className="flex justify-between px-3 py-1.5 font-semibold">
          <span>合计</span>
          <span className="tabular-nums">{formatMoney(sumYuan(lines.map((l) => l.amount)))}</span>
        </li>
      </ul>
      {splitFits(lines) ? null : <p className="border-t px-3 py-2 text-xs text-red-400">{SPLIT_TOO_SMALL}</p>}
    </div>
  );
}

export function DistributeDialog({ holders, initialTotal, onClose, onTransfer }: { holders: Shareholder[]; initialTotal: string; onClose: () => void; onTransfer: (list: TransferList) => void }) {
  const [total, setTotal] = useState(initialTotal);
  const [date, setDate] = useState(todayText());
  const [note, setNote] = useState('');
  const [withList, setWithList] = useState(true);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [booked, setBooked] = useState(false);
  const amount = parseAmount(total);

  useEffect(() => {
    void loadPayouts();
  }, []);

  const confirm = async () => {
    setError('');
    if (booked) {
      onClose();
      return;
    }
    if (!(amount > 0)) {
      setError('分红总额必须大于 0');
      return;
    }
    setBusy(true);
    const done = await distribute({ total: amount, date, note: note.trim() || undefined });
    if (!done.ok) {
      setBusy(false);
      setError(errorText(done.error, '分红失败'));
      return;
    }
    const answer = done.result ?? {};
    const answerDate = typeof answer.date === 'string' && answer.date ? answer.date : date;
    if (!withList) {
      setBusy(false);
      onClose();
      return;
    }
    // The transfers are what the data service booked: its entries' shareholders and amounts.
    await loadPayouts();
    const items = transferItems(Array.isArray(answer.entries) ? answer.entries : [], getPayoutSnapshot().accounts);
    const sent = await submitPayoutBatch({
      scene: 'dividend',
      date: answerDate,
      items: items.map((i) => ({
        ownerKind: 'shareholder',
        ownerId: i.ownerId,
        ownerName: i.name,
        amount: i.amount,
        channel: i.channel,
        ...(i.accountNo ? { accountNo: i.accountNo } : {}),
        ...(i.accountName ? { accountName: i.accountName } : {}),
        ...(note.trim() ? { note: note.trim() } : {}),
      })),
    });
    setBusy(false);
    if (!sent.ok) {
      setBooked(true);
      setError(`分红已完成，但转账清单生成失败：${sent.error || '未知错误'}`);
      return;
    }
    onTransfer({ items, date: answerDate });
  };

  return (
    <FormDialog title="执行分红" testId="distribute-dialog" error={error} busy={busy} confirmText={booked ? '关闭' : '确认分红'} onConfirm={() => void confirm()} onClose={onClose} wide>
      <p className="rounded-md border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-xs text-amber-200">
        分红是<b>利润分配</b>，会记入股东台账并减少权益，<b>不计入财务支出</b>。
      </p>
      <Field label="分红总额（元）*">
        <TextInput value={total} onChange={(e) => setTotal(e.target.value)} placeholder="如 100000" inputMode="decimal" aria-label="分红总额（元）" disabled={booked} autoFocus />
      </Field>
      <div className="grid gap-3 sm:grid-cols-2">
        <Field label="分红日期">
          <DatePicker value={date} onChange={setDate} aria-label="分红日期" disabled={booked} />
        </Field>
        <Field label="备注">
          <TextInput value={note} onChange={(e) => setNote(e.target.value)} placeholder="选填" aria-label="备注" disabled={booked} />
        </Field>
      </div>
      {amount > 0 ? <PreviewTable holders={holders} total={amount} /> : null}
      <label className="flex items-start gap-2 text-sm">
        <input type="checkbox" className="mt-1" checked={withList} onChange={(e) => setWithList(e.target.checked)} disabled={booked} aria-label="分红后生成转账清单" />
        <span>
          分红后生成<b>转账清单</b>
          <span className="block text-xs text-muted-foreground">按每人金额生成清单，可复制后去微信/支付宝转账</span>
        </span>
      </label>
    </FormDialog>
  );
}

export function TransferDialog({ list, onClose }: { list: TransferList; onClose: () => void }) {
  const [copied, setCopied] = useState(false);
  const [copyFailed, setCopyFailed] = useState(false);
  const missing = list.items.filter((i) => !i.accountNo).map((i) => i.name);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = async () => {
    const ok = await copyText(transferListText(list.items, list.date));
    setCopied(ok);
    setCopyFailed(!ok);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent title="分红转账清单" data-testid="transfer-dialog" className="max-w-lg">
        <p className="mt-3 rounded-md border border-emerald-500/30 bg-emerald-500/10 px-3 py-2 text-xs text-emerald-200">
          分红已记账完成。下面是<b>实际要转的钱</b>，转账完成后回来点「已转账」。
        </p>
        {missing.length ? (
          <p className="mt-2 rounded-md border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-xs text-amber-200" data-testid="transfer-missing">
            {`⚠️ ${missing.join('、')} 还没登记收款账号， 请在「股东档案」里补充。`}
          </p>
        ) : null}
        <table className="mt-3 w-full border-collapse rounded-lg border">
          <thead className="border-b bg-muted/30">
            <tr>
              <th className={th}>姓名</th>
              <th className={`${th} text-right`}>金额</th>
              <th className={th}>收款方式</th>
            </tr>
          </thead>
          <tbody className="divide-y">
            {list.items.map((i) => (
              <tr key={i.ownerId}>
                <td className={td}>{i.name}</td>
                <td className={`${td} ${num}`}>{formatMoney(i.amount)}</td>
                <td className={td}>{i.accountNo ? `${channelLabel(i.channel)} ${i.accountNo}` : <span className="text-amber-400">未登记</span>}</td>
              </tr>
            ))}
            <tr className="font-semibold">
              <td className={td}>合计</td>
              <td className={`${td} ${num}`}>{formatMoney(sumYuan(list.items.map((i) => i.amount)))}</td>
              <td className={td} />
            </tr>
          </tbody>
        </table>
        {copyFailed ? <p className="mt-2 text-xs text-red-400">复制失败，请手动选中表格复制</p> : null}
        <div className="mt-4 flex justify-end gap-2">
          <Button variant="outline" onClick={() => void copy()}>
            {copied ? '✅ 已复制' : '📋 复制清单'}
          </Button>
          <Button onClick={onClose}>知道了</Button>
        </div>
        <div className="mt-3 space-y-1 text-xs text-muted-foreground">
          <p>怎么转：</p>
          <p>点「复制清单」→ 打开微信/支付宝 → 对着名单挨个转账。</p>
          <p>转完在「股东管理 → 往来台账」里标记已转账，账目就对上了。</p>
        </div>
      </DialogContent>
    </Dialog>
  );
}
