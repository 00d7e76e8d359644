// The employees store: the venue's staff archive, offline-first under "norvale.staff.overrides".
// A configuration of the shared record store: writes show at once and go to the data service in
// the background; what does not arrive stays queued for the synchronisation push (field changes
// of known employees included). A deletion the data service refuses (schedule cells or payslips
// still refer to the employee) gives the employee back.

import { apiGet, apiPath, apiPut } from '../api/client';
import { registerSignInReload } from '../auth/session';
import { createUser, ensureUsersLoaded, updateUser } from '../auth/users';
import { overrides as usersOverrides, QUEUES as USER_QUEUES } from '../auth/usersState';
import { todayText } from '../shell/dateRange';
import { currentAuthor } from '../stores/authors';
import { filterByType, getConfigSnapshot } from '../stores/config';
import { isRow, makeId, rowsOf, toNumber, toText, type Row } from '../stores/normalize';
import { addedOf, updatedOf, type Patch } from '../stores/overrides';
import { createRecordStore, fail, messageOf, type Result } from '../stores/recordStore';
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

// ---- approved applications ---------------------------------------------------------------------

/** What `applyApproval` needs of an approved application. */
export interface ApprovedApplication {
  id: string;
  type: string;
  payload: Row;
}

export interface ApplyHooks {
  /** Reloads the approvals after the hire's write-back (the approvals store passes its reload). */
  reloadApprovals?: () => unknown;
}

export const ACCOUNT_MSG = {
  notCreated: (error: string) => `登录账号未创建：${error}`,
  notDisabled: (error: string) => `登录账号未停用：${error}`,
  unconfirmed: '数据服务未确认，已留在本机，下次同步时再提交',
  incomplete: '申请中缺少登录账号或初始密码',
} as const;

const given = (value: unknown) => value !== undefined && value !== null && value !== '';
const textOf = (payload: Row, field: string) => toText(payload[field]).trim();

// Background write-backs after hires, awaited by tests.
const writeBacks = new Set<Promise<void>>();

/** Resolves once every write-back started so far has settled. */
export async function approvalWriteBacksIdle(): Promise<void> {
  while (writeBacks.size > 0) await Promise.allSettled([...writeBacks]);
}

/** Whether a field change of the user is still queued here (no answer from the data service). */
function userChangeQueued(userId: string, field: string): boolean {
  const patch = updatedOf(usersOverrides(), USER_QUEUES)[userId];
  return patch !== undefined && field in patch;
}

function userQueued(userId: string): boolean {
  return addedOf<{ id: string }>(usersOverrides(), USER_QUEUES).some((u) => u.id === userId);
}

/** Adds the new employee's id and staff number to the hire application at the data service. */
async function writeBackHire(approvalId: string, employeeId: string, code: string, hooks: ApplyHooks): Promise<void> {
  try {
    const answer = await apiGet('/approvals');
    const row = rowsOf(answer).find((r) => isRow(r) && r.id === approvalId);
    if (!isRow(row)) throw new Error('数据服务上没有这张审批单');
    let payload: Row = {};
    if (isRow(row.payload)) payload = row.payload;
    else if (typeof row.payload === 'string') {
      try {
        const parsed: unknown = JSON.parse(row.payload);
        if (isRow(parsed)) payload = parsed;
      } catch {
        // an unreadable payload is replaced by the two fields
      }
    }
    const put: unknown = await apiPut(apiPath`/approvals/${approvalId}`, { payload: { ...payload, employeeId, generatedCode: code } });
    if (isRow(put) && put.ok === false) throw new Error(toText(put.error, '回写被拒绝'));
    await hooks.reloadApprovals?.();
  } catch (error) {
    console.warn('[employee] 审批单 payload 回写失败:', messageOf(error));
  }
}

/** Creates the new employee's login account from the hash the application carries. */
async function createHireAccount(employee: Employee, payload: Row): Promise<string | null> {
  const username = textOf(payload, 'username');
  const passwordHash = textOf(payload, 'passwordHash');
  const password = toText(payload.password);
  if (!username || (!passwordHash && !password)) {
    console.warn('[employee] 入职创建账号失败:', ACCOUNT_MSG.incomplete);
    return ACCOUNT_MSG.notCreated(ACCOUNT_MSG.incomplete);
  }
  await ensureUsersLoaded(4000);
  const made = await createUser({
    username,
    name: employee.name,
    role: textOf(payload, 'role') || 'cashier',
    store: employee.store,
    phone: employee.phone,
    ...(passwordHash ? { passwordHash } : { password }),
    operatorId: currentAuthor() || null,
  });
  if (!made.ok) {
    console.warn('[employee] 入职创建账号失败:', made.error);
    return ACCOUNT_MSG.notCreated(made.error);
  }
  updateEmployee(employee.id, { userId: made.user.id });
  // Without an answer the account waits in the users queue: it cannot sign in until then.
  if (!userQueued(made.user.id)) return null;
  console.warn('[employee] 入职创建账号失败:', ACCOUNT_MSG.unconfirmed);
  return ACCOUNT_MSG.notCreated(ACCOUNT_MSG.unconfirmed);
}

/** Disables the resigned employee's login account. */
async function disableAccount(userId: string): Promise<string | null> {
  await ensureUsersLoaded(4000);
  const result = await updateUser(userId, { enabled: false }, currentAuthor() || null);
  if (!result.ok) {
    console.warn('[employee] 离职停用账号失败:', result.error);
    return ACCOUNT_MSG.notDisabled(result.error);
  }
  // Without an answer the change waits in the users queue: the login still works until then.
  if (userChangeQueued(userId, 'enabled')) {
    console.warn('[employee] 离职停用账号失败:', ACCOUNT_MSG.unconfirmed);
    return ACCOUNT_MSG.notDisabled(ACCOUNT_MSG.unconfirmed);
  }
  return null;
}

const withLine = (message: string, line: string | null) => (line ? `${message}\n${line}` : message);

/**
 * Makes an approved application take effect on the archive: a hire adds the employee (and, when
 * asked, its login account), a resignation marks the employee resigned (and, when asked, disables
 * the account), a reinstatement and a transfer change the employee. The account step is awaited:
 * when it fails the message gets a second line saying so. The hire's write-back of the new
 * employee's id and staff number to the application runs in the background.
 */
export async function applyApproval(approval: ApprovedApplication, hooks: ApplyHooks = {}): Promise<Result<{ message: string }>> {
  const payload = isRow(approval.payload) ? approval.payload : {};
  const name = textOf(payload, 'name');
  await ensureEmployeesReady(4000);
  switch (approval.type) {
    case '入职': {
      if (!name) return fail('缺少姓名');
      const today = todayText();
      const hireDate = textOf(payload, 'hireDate') || today;
      const employee: Employee = {
        id: makeId('e'),
        code: textOf(payload, 'code') || nextCode(),
        name,
        post: textOf(payload, 'post') || '网管',
        dept: textOf(payload, 'dept') || '运营',
        store: textOf(payload, 'store') || 's1',
        hireDate,
        regularDate: hireDate,
        baseSalary: toNumber(payload.baseSalary, 0),
        phone: textOf(payload, 'phone'),
        idCard: textOf(payload, 'idCard'),
        emergency: textOf(payload, 'emergency'),
        status: '试用',
        userId: null,
        note: textOf(payload, 'note'),
      };
      const added = addEmployee(employee);
      if (!added.ok) return added;
      const message = `${name} 已加入员工档案（工号 ${employee.code}，状态：试用）`;
      const accountLine = payload.createAccount === true ? await createHireAccount(employee, payload) : null;
      const work = writeBackHire(approval.id, added.id, employee.code, hooks);
      writeBacks.add(work);
      void work.finally(() => writeBacks.delete(work));
      return { ok: true, message: withLine(message, accountLine) };
    }
    case '离职': {
      const employeeId = textOf(payload, 'employeeId');
      if (!employeeId) return fail('缺少员工 id');
      const updated = updateEmployee(employeeId, {
        status: model.RESIGNED,
        leaveDate: textOf(payload, 'leaveDate') || todayText(),
        leaveReason: textOf(payload, 'reason'),
      });
      if (!updated.ok) return updated;
      const userId = getEmployee(employeeId)?.userId;
      const accountLine = payload.disableAccount === true && userId ? await disableAccount(userId) : null;
      return { ok: true, message: withLine(`${name} 已标记为离职`, accountLine) };
    }
    case '复职': {
      const employeeId = textOf(payload, 'employeeId');
      if (!employeeId) return fail('缺少员工 id');
      const changes: Partial<Employee> = { status: '在职', leaveDate: null, leaveReason: null };
      if (given(payload.post)) changes.post = textOf(payload, 'post');
      if (given(payload.baseSalary)) changes.baseSalary = toNumber(payload.baseSalary, 0);
      const updated = updateEmployee(employeeId, changes);
      if (!updated.ok) return updated;
      return { ok: true, message: `${name} 已复职` };
    }
    case '调岗': {
      const employeeId = textOf(payload, 'employeeId');
      if (!employeeId) return fail('缺少员工 id');
      const changes: Partial<Employee> = {};
      if (given(payload.post)) changes.post = textOf(payload, 'post');
      if (given(payload.dept)) changes.dept = textOf(payload, 'dept');
      if (given(payload.baseSalary)) changes.baseSalary = toNumber(payload.baseSalary, 0);
      const updated = updateEmployee(employeeId, changes);
      if (!updated.ok) return updated;
      return { ok: true, message: `${name} 岗位信息已更新` };
    }
    default:
      return fail('未知的申请类型');
  }
}
