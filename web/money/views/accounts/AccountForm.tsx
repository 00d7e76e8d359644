// Creates or edits a money account: name, kind and opening balance, saved to the data service.

import { type FormEvent, useState } from 'react';
import { Button } from '../../../shell/ui/button';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Select } from '../../../shell/ui/select';
import { errorText } from '../../../views/common/errorText';
import { Field, TextInput } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { ACCOUNT_KINDS, addAccount, type FinanceAccount, updateAccount } from '../../accounts';
import { accountFormError, openingOf } from './accountsData';

export interface AccountFormProps {
  /** The account to edit; null to create one. */
  account: FinanceAccount | null;
  onClose: () => void;
  /** Called with the notice to show after a successful save. */
  onSaved: (notice: string) => void;
}

const KIND_OPTIONS = ACCOUNT_KINDS.map((k) => ({ value: k, label: k }));

export function AccountForm({ account, onClose, onSaved }: AccountFormProps) {
  const [name, setName] = useState(account?.name ?? '');
  const [kind, setKind] = useState<string>(account?.kind ?? ACCOUNT_KINDS[0]);
  const [opening, setOpening] = useState(account ? String(account.opening) : '0');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // A kind the list no longer has stays choosable for the account that carries it.
  const kinds = account && !(ACCOUNT_KINDS as readonly string[]).includes(account.kind) ? [...KIND_OPTIONS, { value: account.kind, label: account.kind }] : KIND_OPTIONS;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const problem = accountFormError(name, opening);
    if (problem) return setError(problem);
    setBusy(true);
    setError('');
    const fields = { name: name.trim(), kind, opening: openingOf(opening)! };
    const result = account ? await updateAccount(account.id, fields) : await addAccount(fields);
    setBusy(false);
    if (!result.ok) return setError(errorText(result.error, '保存失败'));
    onSaved(account ? '账户已更新' : `已新增账户「${fields.name}」`);
    onClose();
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-md" data-testid="account-form" title={account ? '编辑账户' : '新增账户'} description="保存后会同步到数据库，刷新不丢失">
        <form onSubmit={submit} className="mt-4 space-y-3" noValidate>
          <Field label="账户名称">
            <TextInput value={name} onChange={(e) => setName(e.target.value)} placeholder="如：中国银行(尾号1234)" autoFocus />
          </Field>
          <Field label="账户类型">
            <Select aria-label="账户类型" value={kind} onValueChange={setKind} options={kinds} />
          </Field>
          <Field label="期初余额（元）" hint="当前余额 = 期初余额 + 该账户累计收入 − 该账户累计支出">
            <TextInput type="number" step={0.01} value={opening} onChange={(e) => setOpening(e.target.value)} className="tabular-nums" />
          </Field>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit" disabled={busy}>
              {busy ? '保存中…' : '保存'}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
