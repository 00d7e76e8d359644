// The employees store: the venue's staff archive, offline-first under "norvale.staff.overrides".
// A configuration of the shared record store: writes show at once and go to the data service in
// the background; what does not arrive stays queued for the synchronisation push (field changes
// of known employees included). A deletion the data service refuses (schedule cells or payslips
// still refer to the employee) gives the employee back.

import { registerSignInReload } from '../auth/session';
import { filterByType, getConfigSnapshot } from '../stores/config';
import { makeId, type Row } from '../stores/normalize';
import { addedOf, updatedOf, type Patch } from '../stores/overrides';
import { createRecordStore, fail, type Result } from '../stores/recordStore';
import { registerEntityQueue } from '../sync/queues';
import * as model from './employeeModel';
import { DEPTS, EMPLOYEE_MSG, POSTS, type Employee } from './employeeModel';

export { DEPTS, EMPLOYEE_STATUSES, POSTS, monthEnd, monthStart, type Employee } from './employeeModel';

export const STAFF_OVERRIDES_KEY = 'norvale.staff.overrides';
const QUEUES = { added: 'added', updated: 'updated', deleted: 'deleted' };

const store = createRecordStore<{ employees: Employee }>({
  tag: 'employee',
  overridesKey: STAFF_OVERRIDES_KEY,
  debouncedPush: false,
  dropRefused: true,
  restoreRefusedDeletions: true,
  retireHeldFields: true,
  kinds: {
    employees: { resource: '/employees', normalize: model.normalizeEmployee, queues: QUEUES },
  },
  push: { resource: '/sync/employees', payload: (o) => syncPayload(o) },
  messages: {
    notFound: EMPLOYEE_MSG.notFound,
    createFailed: '员工写入数据库失败:',
    createError: '员工写入数据库异常:',
    updateFailed: '员工更新数据库失败，保留在本地队列:',
    updateError: '员工更新数据库异常，保留在本地队列:',
    deleteRefused: '员工删除被拒绝:',
    deleteFailed: '员工删除异常（保留删除名单，下次同步重试）:',
  },
});

/**
 * The "/sync/employees" body: the added employees with their pending changes in wire form, the
 * field changes of employees the data service holds (cleared fields null), and the deletions.
 */
function syncPayload(o: Row): { employees: Row[]; updated: Record<string, Patch>; deleted: string[] } {
  const patches = updatedOf(o, QUEUES);
  const added = addedOf<Employee>(o, QUEUES);
  const addedIds = new Set(added.map((e) => e.id));
  return {
    employees: added.map((e) => model.toWire({ ...e, ...patches[e.id], id: e.id })),
    updated: Object.fromEntries(Object.entries(patches).filter(([id]) => !addedIds.has(id))),
    deleted: [...(o.deleted as string[])],
  };
}

registerEntityQueue('employees', {
  ready: () => store.ensureReady(4000),
  exportState: () => store.exportState() as Row,
  onAnswer: (answer, body) => store.acceptPushAnswer(answer, body),
});
registerSignInReload('employees', () => store.reload());

// ---- reading ----------------------------------------------------------------------------------

export type EmployeesState = ReturnType<typeof store.getState>;

export const loadEmployees = store.load;
export const ensureEmployeesLoaded = store.ensureLoaded;
export const reloadEmployees = store.reload;
export const subscribeEmployees = store.subscribe;
export const isEmployeesLoaded = store.isLoaded;
export const isEmployeesOffline = store.isOffline;
export const getEmployeesState = store.getState;
/** The state, after making sure a first load has started (for view bindings). */
export const getEmployeesSnapshot = store.snapshot;
/** Rises by one on every change notification: views cache derived values per version. */
export const employeesVersion = store.getVersion;
/** Resolves once every background write started so far has finished. */
export const employeesIdle = store.idle;

export async function ensureEmployeesReady(limitMs = 4000): Promise<Employee[]> {
  return (await store.ensureReady(limitMs)).employees;
}

export function listEmployees(): Employee[] {
  return store.list('employees');
}

/** Employees who have not resigned. */
export function listActive(): Employee[] {
  return listEmployees().filter((e) => e.status !== model.RESIGNED);
}

export function getEmployee(id: string): Employee | null {
  return store.getState().employees.find((e) => e.id === id) ?? null;
}

/** The employee's name, or the id itself when no employee has it. */
export function employeeName(id: string): string {
  return getEmployee(id)?.name ?? id;
}

export function nextCode(): string {
  return model.nextCodeOf(listEmployees());
}

/** Position names: the enabled "post" items in their configured order, else the built-in list. */
export function listPosts(): string[] {
  return model.namesOr(filterByType(getConfigSnapshot().items, 'post', true), POSTS);
}

/** Department names: the enabled "dept" items, else the built-in list. */
export function listDepts(): string[] {
  return model.namesOr(filterByType(getConfigSnapshot().items, 'dept', true), DEPTS);
}

// ---- months -----------------------------------------------------------------------------------

export const worksInMonth = model.worksInMonth;
export const workingDaysInMonth = model.workingDaysInMonth;
export const isPartialMonth = model.isPartialMonth;

/** Every employee (any status) with at least one working day in the month. */
export function listInMonth(month: string): Employee[] {
  return listEmployees().filter((e) => model.worksInMonth(e, month));
}

// ---- writing ----------------------------------------------------------------------------------

/**
 * Adds an employee: shown at once, sent in the background. Refused when another employee has the
 * staff number (or the name, staff number or salary fails its check).
 */
export function addEmployee(input: Employee): Result<{ id: string }> {
  const problem = model.employeeProblem(input);
  if (problem) return fail(problem);
  const employee = model.normalizeEmployee({ ...input, id: input.id || makeId('e'), code: input.code.trim(), name: input.name.trim() });
  if (!employee) return fail(EMPLOYEE_MSG.notFound);
  if (store.getState().employees.some((e) => e.code === employee.code)) return fail(EMPLOYEE_MSG.codeTaken(employee.code));
  return store.create('employees', employee);
}

/** Changes fields of an employee; a field set to null is cleared (the leave date and reason). */
export function updateEmployee(id: string, changes: Partial<Employee>): Result<{ id: string }> {
  const { id: _ignored, ...fields } = changes;
  if ('name' in fields && !String(fields.name ?? '').trim()) return fail(EMPLOYEE_MSG.nameEmpty);
  if ('baseSalary' in fields && !model.isValidSalary(fields.baseSalary)) return fail(EMPLOYEE_MSG.salaryInvalid);
  return store.update('employees', id, fields);
}

/** Removes an employee here at once; the data service decides (a refusal gives it back). */
export function deleteEmployee(id: string): Result<{ id: string }> {
  return store.remove('employees', id);
}

// ---- synchronisation --------------------------------------------------------------------------

export function exportEmployeeState(): ReturnType<typeof syncPayload> {
  return store.exportState() as ReturnType<typeof syncPayload>;
}

export function pushEmployeeQueue() {
  return store.pushQueue();
}

export const hasLocalChanges = store.hasLocalChanges;
export const pendingEmployeeChanges = store.pendingChanges;

/** Drops every local change without sending it, then reloads. */
export function resetAll(): Promise<Result> {
  return store.resetAll();
}
