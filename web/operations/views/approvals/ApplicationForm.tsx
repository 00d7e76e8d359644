// "发起员工申请": the form of the five kinds of application. Picking an employee fills in what the
// archive knows; a hire that asks for a login account keeps only the hash of its initial password.

import { type FormEvent, type ReactNode, useMemo, useState } from 'react';
import { useRoles } from '../../../auth/rolesBindings';
import { todayText } from '../../../shell/dateRange';
import { formatMoney, fenToYuan } from '../../../shell/money';
import { Button } from '../../../shell/ui/button';
import { cn } from '../../../shell/ui/cn';
import { DatePicker } from '../../../shell/ui/DatePicker';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Select } from '../../../shell/ui/select';
import { Field, TextInput } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { APPROVAL_TYPES, EXPENSE_CATEGORIES, draftPayload, draftProblem, emptyDraft, typedFen, type ApplicationDraft } from '../../approvalModel';
import { RESIGNED, type Employee } from '../../employeeModel';
import { nextCode } from '../../employees';
import { useEmployees, useStaffLists } from '../../employeesBindings';

export const REIMBURSE_HINT = '你垫钱买了东西，填在这里提交。 老板审批通过后，系统会自动记一笔支出，把钱还给你。';

export interface ApplicationFormProps {
  onSubmit: (type: string, payload: Record<string, unknown>) => void;
  onClose: () => void;
}

/** Options of a choice, keeping a value the list does not have. */
function options(values: readonly string[], current: string) {
  const all = current && !values.includes(current) ? [...values, current] : values;
  return all.filter(Boolean).map((v) => ({ value: v, label: v }));
}

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange: (value: boolean) => void }) {
  return (
    <label className="flex cursor-pointer items-center gap-2 text-sm">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} className="size-4 accent-primary" />
      {label}
    </label>
  );
}

function Grid({ children }: { children: ReactNode }) {
  return <div className="grid gap-3 sm:grid-cols-2">{children}</div>;
}

export function ApplicationForm({ onSubmit, onClose }: ApplicationFormProps) {
  const lists = useStaffLists();
  const { employees } = useEmployees();
  const { roles } = useRoles();
  const [type, setType] = useState<string>('入职');
  const [draft, setDraft] = useState<ApplicationDraft>(() => emptyDraft(todayText(), nextCode()));
  const [error, setError] = useState('');
  const set = <K extends keyof ApplicationDraft>(key: K) => (value: ApplicationDraft[K]) => setDraft((d) => ({ ...d, [key]: value }));

  const active = useMemo(() => employees.filter((e) => e.status !== RESIGNED), [employees]);
  const resigned = useMemo(() => employees.filter((e) => e.status === RESIGNED), [employees]);
  // A hire's account gets one of the roles in use; the owner's role is never handed out this way.
  const roleOptions = useMemo(() => roles.filter((r) => r.enabled && r.id !== 'owner').map((r) => ({ value: r.id, label: r.name })), [roles]);
  const storeOptions = useMemo(() => {
    const known = lists.stores.map((s) => ({ value: s.id, label: s.name }));
    return known.some((s) => s.value === draft.store) ? known : [...known, { value: draft.store, label: draft.store }];
  }, [lists.stores, draft.store]);

  // Another type starts from a fresh form: an employee picked for one kind must not carry over.
  const switchType = (next: string) => {
    if (next === type) return;
    setType(next);
    setDraft(emptyDraft(todayText(), nextCode()));
    setError('');
  };

  const pick = (list: readonly Employee[]) => (id: string) => {
    const e = list.find((x) => x.id === id);
    if (!e) return;
    setDraft((d) => ({
      ...d,
      employeeId: e.id,
      name: e.name,
      post: e.post,
      dept: type === '离职' ? d.dept : e.dept,
      store: e.store,
      baseSalary: type === '离职' ? d.baseSalary : String(e.baseSalary),
    }));
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const problem = draftProblem(type, draft);
    if (problem) return setError(problem);
    onSubmit(type, draftPayload(type, draft));
  };

  const fen = typedFen(draft.amount);

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-xl" data-testid="application-form" title="发起员工申请" description="提交后需店长或老板审批">
        <form onSubmit={submit} className="mt-4 space-y-3" noValidate>
          <div role="group" aria-label="申请类型" className="flex flex-wrap gap-1 rounded-lg bg-muted p-1">
            {APPROVAL_TYPES.map((t) => (
              <button
                key={t}
                type="button"
                aria-pressed={type === t}
                onClick={() => switchType(t)}
                className={cn(
                  'rounded-md px-3 py-1.5 text-sm text-muted-foreground transition-colors hover:text-foreground',
                  type === t && 'bg-background text-foreground shadow',
                )}
              >
                {t}
              </button>
            ))}
          </div>

          {type === '报销' ? (
            <>
              <p className="rounded-lg border border-sky-500/30 bg-sky-500/10 px-3 py-2 text-xs leading-relaxed text-sky-200">{REIMBURSE_HINT}</p>
              <Grid>
                <Field label="垫付金额">
                  <TextInput inputMode="decimal" value={draft.amount} onChange={(e) => set('amount')(e.target.value)} className="tabular-nums" autoFocus />
                </Field>
                <Field label="消费日期">
                  <DatePicker aria-label="消费日期" value={draft.spendDate} onChange={set('spendDate')} />
                </Field>
              </Grid>
              <Field label="垫付事由">
                <TextInput value={draft.purpose} onChange={(e) => set('purpose')(e.target.value)} />
              </Field>
              <Grid>
                <Field label="支出大类">
                  <Select aria-label="支出大类" value={draft.category} onValueChange={set('category')} options={options(EXPENSE_CATEGORIES, draft.category)} />
                </Field>
                <Field label="子项（选填）">
                  <TextInput value={draft.item} onChange={(e) => set('item')(e.target.value)} placeholder={draft.category} />
                </Field>
              </Grid>
              <Field label="凭证（选填）">
                <TextInput value={draft.receipt} onChange={(e) => set('receipt')(e.target.value)} />
              </Field>
              {fen !== null && fen > 0 ? (
                <p className="flex flex-wrap items-baseline gap-x-2 rounded-lg border border-emerald-500/30 bg-emerald-500/10 px-3 py-2 text-sm text-emerald-200" data-testid="reimburse-preview">
                  <span>审批通过后返还</span>
                  <span className="font-semibold tabular-nums">{formatMoney(fenToYuan(fen))}</span>
                  <span className="text-xs">记入财务「{draft.category}」支出</span>
                </p>
              ) : null}
            </>
          ) : null}

          {type === '入职' ? (
            <>
              <Grid>
                <Field label="姓名">
                  <TextInput value={draft.name} onChange={(e) => set('name')(e.target.value)} autoFocus />
                </Field>
                <Field label="工号">
                  <TextInput value={draft.code} onChange={(e) => set('code')(e.target.value)} className="font-mono" />
                </Field>
                <Field label="岗位">
                  <Select aria-label="岗位" value={draft.post} onValueChange={set('post')} options={options(lists.posts, draft.post)} />
                </Field>
                <Field label="部门">
                  <Select aria-label="部门" value={draft.dept} onValueChange={set('dept')} options={options(lists.depts, draft.dept)} />
                </Field>
                <Field label="门店">
                  <Select aria-label="门店" value={draft.store} onValueChange={set('store')} options={storeOptions} />
                </Field>
                <Field label="入职日期">
                  <DatePicker aria-label="入职日期" value={draft.hireDate} onChange={set('hireDate')} />
                </Field>
                <Field label="基本工资">
                  <TextInput inputMode="decimal" value={draft.baseSalary} onChange={(e) => set('baseSalary')(e.target.value)} className="tabular-nums" />
                </Field>
                <Field label="手机号">
                  <TextInput type="tel" value={draft.phone} onChange={(e) => set('phone')(e.target.value)} />
                </Field>
                <Field label="身份证号">
                  <TextInput value={draft.idCard} onChange={(e) => set('idCard')(e.target.value)} />
                </Field>
                <Field label="紧急联系人">
                  <TextInput value={draft.emergency} onChange={(e) => set('emergency')(e.target.value)} />
                </Field>
              </Grid>
              <Check label="同时创建登录账号" checked={draft.createAccount} onChange={set('createAccount')} />
              {draft.createAccount ? (
                <div className="grid gap-3 rounded-lg border p-3 sm:grid-cols-3">
                  <Field label="登录账号">
                    <TextInput value={draft.username} onChange={(e) => set('username')(e.target.value)} autoComplete="off" />
                  </Field>
                  <Field label="账号角色">
                    <Select aria-label="账号角色" value={draft.role} onValueChange={set('role')} options={roleOptions} />
                  </Field>
                  <Field label="初始密码">
                    <TextInput type="password" value={draft.password} onChange={(e) => set('password')(e.target.value)} autoComplete="new-password" />
                  </Field>
                </div>
              ) : null}
            </>
          ) : null}

          {type === '离职' ? (
            <>
              <Field label="选择员工">
                {active.length === 0 ? (
                  <p className="text-sm text-muted-foreground">暂无可选择的在职员工</p>
                ) : (
                  <Select aria-label="选择员工" value={draft.employeeId} onValueChange={pick(active)} options={active.map((e) => ({ value: e.id, label: `${e.name}（${e.code} · ${e.post}）` }))} />
                )}
              </Field>
              <Grid>
                <Field label="离职日期">
                  <DatePicker aria-label="离职日期" value={draft.leaveDate} onChange={set('leaveDate')} />
                </Field>
                <Field label="当前岗位">
                  <TextInput value={draft.employeeId ? draft.post : ''} readOnly className="opacity-70" />
                </Field>
              </Grid>
              <Field label="离职原因">
                <TextInput value={draft.reason} onChange={(e) => set('reason')(e.target.value)} />
              </Field>
              <Check label="同时停用其登录账号" checked={draft.disableAccount} onChange={set('disableAccount')} />
            </>
          ) : null}

          {type === '复职' ? (
            <>
              <Field label="选择离职员工">
                {resigned.length === 0 ? (
                  <p className="text-sm text-muted-foreground">暂无离职员工</p>
                ) : (
                  <Select
                    aria-label="选择离职员工"
                    value={draft.employeeId}
                    onValueChange={pick(resigned)}
                    options={resigned.map((e) => ({ value: e.id, label: `${e.name}（${e.code} · 原${e.post}${e.leaveDate ? ` · ${e.leaveDate} 离职` : ''}）` }))}
                  />
                )}
              </Field>
              <Grid>
                <Field label="复职岗位">
                  <Select aria-label="复职岗位" value={draft.post} onValueChange={set('post')} options={options(lists.posts, draft.post)} />
                </Field>
                <Field label="基本工资">
                  <TextInput inputMode="decimal" value={draft.baseSalary} onChange={(e) => set('baseSalary')(e.target.value)} className="tabular-nums" />
                </Field>
              </Grid>
            </>
          ) : null}

          {type === '调岗' ? (
            <>
              <Field label="选择员工">
                {active.length === 0 ? (
                  <p className="text-sm text-muted-foreground">暂无可选择的在职员工</p>
                ) : (
                  <Select aria-label="选择员工" value={draft.employeeId} onValueChange={pick(active)} options={active.map((e) => ({ value: e.id, label: `${e.name}（当前：${e.post}）` }))} />
                )}
              </Field>
              <Grid>
                <Field label="新岗位">
                  <Select aria-label="新岗位" value={draft.post} onValueChange={set('post')} options={options(lists.posts, draft.post)} />
                </Field>
                <Field label="新部门">
                  <Select aria-label="新部门" value={draft.dept} onValueChange={set('dept')} options={options(lists.depts, draft.dept)} />
                </Field>
              </Grid>
              <Field label="调整后基本工资">
                <TextInput inputMode="decimal" value={draft.baseSalary} onChange={(e) => set('baseSalary')(e.target.value)} className="tabular-nums" />
              </Field>
            </>
          ) : null}

          <Field label="备注（选填）">
            <TextInput value={draft.note} onChange={(e) => set('note')(e.target.value)} />
          </Field>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit">提交申请</Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
