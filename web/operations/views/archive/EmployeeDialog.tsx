// Adds an employee or edits one's archive entry. A resignation made here carries its leave date,
// so that the month arithmetic stops paying the employee after it.

import { type FormEvent, useState } from 'react';
import { todayText } from '../../../shell/dateRange';
import { Button } from '../../../shell/ui/button';
import { DatePicker } from '../../../shell/ui/DatePicker';
import { Dialog, DialogContent } from '../../../shell/ui/dialog';
import { Select } from '../../../shell/ui/select';
import { errorText } from '../../../views/common/errorText';
import { Field, TextInput } from '../../../views/common/fields';
import { ErrorBox } from '../../../views/common/Notice';
import { makeId } from '../../../stores/normalize';
import { EMPLOYEE_MSG, EMPLOYEE_STATUSES, RESIGNED, employeeProblem, type Employee } from '../../employeeModel';
import { addEmployee, getEmployeesState, nextCode, updateEmployee } from '../../employees';
import type { StaffLists } from '../../employeesBindings';

export const EDIT_HINT =
  '这里改的是员工档案本身。若要走「申请 → 审批」流程，请到「审批」标签页发起申请 —— 两条路径都会写到同一份档案。';

export interface EmployeeDialogProps {
  /** The employee to edit; null to add one. */
  employee: Employee | null;
  lists: StaffLists;
  onClose: () => void;
  /** Called with the notice to show after a successful save. */
  onSaved: (notice: string) => void;
}

interface Draft {
  code: string;
  name: string;
  post: string;
  dept: string;
  store: string;
  status: string;
  hireDate: string;
  baseSalary: string;
  phone: string;
  note: string;
  leaveDate: string;
}

function draftOf(employee: Employee | null, lists: StaffLists): Draft {
  const today = todayText();
  if (!employee) {
    return {
      code: nextCode(),
      name: '',
      post: lists.posts[0] ?? '',
      dept: lists.depts[0] ?? '',
      store: lists.stores[0]?.id ?? 's1',
      status: '在职',
      hireDate: today,
      baseSalary: '0',
      phone: '',
      note: '',
      leaveDate: today,
    };
  }
  return {
    code: employee.code,
    name: employee.name,
    post: employee.post,
    dept: employee.dept,
    store: employee.store,
    status: employee.status,
    hireDate: employee.hireDate,
    baseSalary: String(employee.baseSalary),
    phone: employee.phone,
    note: employee.note,
    leaveDate: employee.leaveDate || today,
  };
}

/** Options of a choice, keeping a value the list no longer has. */
function options(values: readonly string[], current: string) {
  const all = current && !values.includes(current) ? [...values, current] : values;
  return all.filter(Boolean).map((v) => ({ value: v, label: v }));
}

export function EmployeeDialog({ employee, lists, onClose, onSaved }: EmployeeDialogProps) {
  const [draft, setDraft] = useState<Draft>(() => draftOf(employee, lists));
  const [error, setError] = useState('');
  const set = <K extends keyof Draft>(key: K) => (value: Draft[K]) => setDraft((d) => ({ ...d, [key]: value }));
  const resigned = draft.status === RESIGNED;
  const storeOptions = (() => {
    const known = lists.stores.map((s) => ({ value: s.id, label: s.name }));
    return known.some((s) => s.value === draft.store) || !draft.store ? known : [...known, { value: draft.store, label: draft.store }];
  })();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const name = draft.name.trim();
    const code = draft.code.trim();
    const problem = employeeProblem({ name, code, baseSalary: draft.baseSalary });
    if (problem) return setError(problem);
    const taken = getEmployeesState().employees.some((e) => e.code === code && e.id !== employee?.id);
    if (taken) return setError(EMPLOYEE_MSG.codeTaken(code));
    const fields = {
      code,
      name,
      post: draft.post,
      dept: draft.dept,
      store: draft.store,
      status: draft.status,
      hireDate: draft.hireDate,
      baseSalary: Number(draft.baseSalary.trim()),
      phone: draft.phone.trim(),
      note: draft.note.trim(),
    };
    if (!employee) {
      const result = addEmployee({
        id: makeId('e'),
        ...fields,
        regularDate: fields.hireDate,
        idCard: '',
        emergency: '',
        userId: null,
        ...(resigned ? { leaveDate: draft.leaveDate } : {}),
      });
      if (!result.ok) return setError(errorText(result.error, '新增失败'));
      onSaved(`已新增员工「${name}」（工号 ${code}）`);
      return onClose();
    }
    const changes: Partial<Employee> = { ...fields };
    if (resigned) changes.leaveDate = draft.leaveDate;
    else {
      // Back at work: the resignation's date and reason go.
      if (employee.leaveDate != null) changes.leaveDate = null;
      if (employee.leaveReason != null) changes.leaveReason = null;
    }
    const result = updateEmployee(employee.id, changes);
    if (!result.ok) return setError(errorText(result.error, '保存失败'));
    onSaved(`员工「${name}」已更新`);
    onClose();
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="max-w-xl" data-testid="employee-dialog" title={employee ? '编辑员工档案' : '新增员工'}>
        {employee ? <p className="mt-2 rounded-lg border border-sky-500/30 bg-sky-500/10 px-3 py-2 text-xs leading-relaxed text-sky-200">{EDIT_HINT}</p> : null}
        <form onSubmit={submit} className="mt-4 space-y-3" noValidate>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="工号 *">
              <TextInput value={draft.code} onChange={(e) => set('code')(e.target.value)} className="font-mono" />
            </Field>
            <Field label="姓名 *">
              <TextInput value={draft.name} onChange={(e) => set('name')(e.target.value)} autoFocus />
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
            <Field label="状态">
              <Select aria-label="状态" value={draft.status} onValueChange={set('status')} options={options(EMPLOYEE_STATUSES, draft.status)} />
            </Field>
            <Field label="入职日期">
              <DatePicker aria-label="入职日期" value={draft.hireDate} onChange={set('hireDate')} />
            </Field>
            {resigned ? (
              <Field label="离职日期">
                <DatePicker aria-label="离职日期" value={draft.leaveDate} onChange={set('leaveDate')} />
              </Field>
            ) : null}
            <Field label="基本工资（元）">
              <TextInput type="number" min={0} step={0.01} value={draft.baseSalary} onChange={(e) => set('baseSalary')(e.target.value)} className="tabular-nums" />
            </Field>
            <Field label="手机号">
              <TextInput type="tel" value={draft.phone} onChange={(e) => set('phone')(e.target.value)} className="tabular-nums" />
            </Field>
          </div>
          <Field label="备注（选填）">
            <TextInput value={draft.note} onChange={(e) => set('note')(e.target.value)} />
          </Field>
          {error ? <ErrorBox>{error}</ErrorBox> : null}
          <div className="flex justify-end gap-2 pt-1">
            <Button variant="outline" onClick={onClose}>
              取消
            </Button>
            <Button type="submit">{employee ? '保存' : '创建'}</Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
