// The staff record: how "/employees" rows are read, the form in which the web UI sends an
// employee, the archive's checks, staff numbers, and the month arithmetic on hire and leave dates
// that payroll uses to decide who is paid for a month and who worked only part of it.

import { daysBetween, parseDateText } from '../shell/dateRange';
import { isRow, toDate10, toNumber, toText, toTextOrNull, type Row } from '../stores/normalize';

export const EMPLOYEE_STATUSES = ['在职', '试用', '离职'] as const;
export type EmployeeStatus = (typeof EMPLOYEE_STATUSES)[number];
export const RESIGNED: EmployeeStatus = '离职';

/** Positions and departments when the configuration has none. */
export const POSTS: readonly string[] = ['店长', '收银员', '网管', '财务', '保洁', '厨师'];
export const DEPTS: readonly string[] = ['营运部', '财务部', '技术部', '后勤部'];

export interface Employee {
  id: string;
  /** Staff number (工号). */
  code: string;
  name: string;
  post: string;
  dept: string;
  /** Store id (门店). */
  store: string;
  hireDate: string;
  regularDate: string;
  /** Monthly base salary in yuan. */
  baseSalary: number;
  phone: string;
  idCard: string;
  emergency: string;
  /** "在职", "试用" or "离职" (other texts from older records are kept as they are). */
  status: string;
  userId: string | null;
  note: string;
  /** Absent until a resignation; null once cleared again. */
  leaveDate?: string | null;
  leaveReason?: string | null;
}

export const EMPLOYEE_MSG = {
  nameEmpty: '请填写姓名',
  codeEmpty: '请填写工号',
  salaryInvalid: '基本工资必须是不小于 0 的数字',
  notFound: '员工不存在',
  codeTaken: (code: string) => `工号 ${code} 已存在`,
} as const;

/** A value counts as supplied when it is present, not null and not the empty text. */
function supplied(row: Row, ...names: string[]): unknown {
  for (const name of names) {
    const value = row[name];
    if (value !== undefined && value !== null && value !== '') return value;
  }
  return undefined;
}

/** One "/employees" row as an employee; null for a row without an id. */
export function normalizeEmployee(row: unknown): Employee | null {
  if (!isRow(row)) return null;
  const id = toText(supplied(row, 'id'));
  if (!id) return null;
  const employee: Employee = {
    id,
    code: toText(supplied(row, 'code'), id),
    name: toText(supplied(row, 'name'), id),
    post: toText(supplied(row, 'post'), '网管'),
    dept: toText(supplied(row, 'dept', 'department')),
    store: toText(supplied(row, 'store'), 's1'),
    hireDate: toDate10(supplied(row, 'hireDate', 'hire_date')),
    regularDate: toDate10(supplied(row, 'regularDate', 'regular_date', 'hireDate', 'hire_date')),
    baseSalary: toNumber(supplied(row, 'baseSalary', 'base_salary'), 0),
    phone: toText(supplied(row, 'phone')),
    idCard: toText(supplied(row, 'idCard', 'id_card')),
    emergency: toText(supplied(row, 'emergency')),
    status: toText(supplied(row, 'status'), '在职'),
    userId: toTextOrNull(supplied(row, 'userId', 'user_id')),
    note: toText(supplied(row, 'note')),
  };
  const leaveDate = supplied(row, 'leaveDate', 'leave_date');
  if (leaveDate !== undefined) employee.leaveDate = toDate10(leaveDate);
  const leaveReason = supplied(row, 'leaveReason', 'leave_reason');
  if (leaveReason !== undefined) employee.leaveReason = toText(leaveReason);
  return employee;
}

/**
 * The employee as the web UI sends it (create requests and the sync push). The leave fields are
 * left out when the record never had them and sent as null once cleared; the identity card,
 * emergency contact, regular date and linked account travel too, so that a hire made here keeps
 * them at the data service.
 */
export function toWire(e: Employee): Row {
  const wire: Row = {
    id: e.id,
    code: e.code,
    name: e.name,
    post: e.post,
    dept: e.dept,
    store: e.store,
    hireDate: e.hireDate,
    baseSalary: e.baseSalary,
    phone: e.phone,
    status: e.status,
  };
  if (e.leaveDate !== undefined) wire.leaveDate = e.leaveDate || null;
  if (e.leaveReason !== undefined) wire.leaveReason = e.leaveReason ?? null;
  wire.note = e.note;
  wire.regularDate = e.regularDate;
  wire.idCard = e.idCard;
  wire.emergency = e.emergency;
  wire.userId = e.userId;
  return wire;
}

/** Whether the salary text (or number) is a finite number not below 0. */
export function isValidSalary(value: unknown): boolean {
  if (typeof value === 'number') return Number.isFinite(value) && value >= 0;
  if (typeof value !== 'string' || value.trim() === '') return false;
  const n = Number(value.trim());
  return Number.isFinite(n) && n >= 0;
}

/** The first failing check of an employee's name, staff number and salary, in that order. */
export function employeeProblem(fields: { name: string; code: string; baseSalary: unknown }): string | null {
  if (!fields.name.trim()) return EMPLOYEE_MSG.nameEmpty;
  if (!fields.code.trim()) return EMPLOYEE_MSG.codeEmpty;
  if (!isValidSalary(fields.baseSalary)) return EMPLOYEE_MSG.salaryInvalid;
  return null;
}

/** The next free staff number: A followed by the largest A-number plus one, at least three digits. */
export function nextCodeOf(employees: readonly Pick<Employee, 'code'>[]): string {
  let largest = 0;
  for (const { code } of employees) {
    const match = /^A(\d+)$/.exec(code);
    if (match) largest = Math.max(largest, Number(match[1]));
  }
  return `A${String(largest + 1).padStart(3, '0')}`;
}

/** Enabled configuration names of a type in their configured order, else the built-in list. */
export function namesOr(items: readonly { name: string }[], fallback: readonly string[]): string[] {
  return items.length > 0 ? items.map((i) => i.name) : [...fallback];
}

// ---- months ---------------------------------------------------------------------------------------

const pad = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM" or "YYYY-M" as year and month; null for anything else or a month outside 1–12. */
export function parseMonth(month: unknown): { year: number; month: number } | null {
  if (typeof month !== 'string') return null;
  const match = /^(\d{4})-(\d{1,2})$/.exec(month.trim());
  if (!match) return null;
  const year = Number(match[1]);
  const m = Number(match[2]);
  if (year < 1000 || m < 1 || m > 12) return null;
  return { year, month: m };
}

/** The first day of the month, "YYYY-MM-01"; empty text for an invalid month. */
export function monthStart(month: string): string {
  const m = parseMonth(month);
  return m ? `${m.year}-${pad(m.month)}-01` : '';
}

/** The last calendar day of the month; empty text for an invalid month. */
export function monthEnd(month: string): string {
  const m = parseMonth(month);
  return m ? `${m.year}-${pad(m.month)}-${pad(daysInMonth(m.year, m.month))}` : '';
}

/** Calendar days of a month (Gregorian leap years: 2028-02 has 29, 2100-02 has 28). */
export function daysInMonth(year: number, month: number): number {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** A real date's first ten characters, or null (missing dates do not restrict). */
function dateOrNull(value: string | null | undefined): string | null {
  return parseDateText(value) ? value!.slice(0, 10) : null;
}

type Dated = Pick<Employee, 'hireDate' | 'leaveDate'>;

/** Whether the employee has at least one working day in the month. */
export function worksInMonth(e: Dated, month: string): boolean {
  const start = monthStart(month);
  if (!start) return false;
  const end = monthEnd(month);
  const hire = dateOrNull(e.hireDate);
  const leave = dateOrNull(e.leaveDate);
  if (hire && hire > end) return false;
  if (leave && leave <= start) return false;
  return true;
}

/** Calendar days worked in the month, from the later of hire and month start to the earlier of leave and month end. */
export function workingDaysInMonth(e: Dated, month: string): number {
  if (!worksInMonth(e, month)) return 0;
  const start = monthStart(month);
  const end = monthEnd(month);
  const hire = dateOrNull(e.hireDate);
  const leave = dateOrNull(e.leaveDate);
  const from = hire && hire > start ? hire : start;
  const to = leave && leave < end ? leave : end;
  return from > to ? 0 : daysBetween(from, to);
}

/** Works in the month but not the whole of it. */
export function isPartialMonth(e: Dated, month: string): boolean {
  if (!worksInMonth(e, month)) return false;
  const hire = dateOrNull(e.hireDate);
  const leave = dateOrNull(e.leaveDate);
  return (hire !== null && hire > monthStart(month)) || (leave !== null && leave < monthEnd(month));
}
