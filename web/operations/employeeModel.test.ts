import { describe, expect, it } from 'vitest';
import {
  employeeProblem,
  isPartialMonth,
  monthEnd,
  monthStart,
  nextCodeOf,
  normalizeEmployee,
  toWire,
  workingDaysInMonth,
  worksInMonth,
  type Employee,
} from './employeeModel';

describe('month arithmetic', () => {
  it.each([
    ['2026-09', '2026-09-01', '2026-09-30'],
    ['2026-9', '2026-09-01', '2026-09-30'],
    ['2028-02', '2028-02-01', '2028-02-29'],
    ['2026-02', '2026-02-01', '2026-02-28'],
    ['2100-02', '2100-02-01', '2100-02-28'],
    ['2000-02', '2000-02-01', '2000-02-29'],
    ['2026-12', '2026-12-01', '2026-12-31'],
    ['2026-00', '', ''],
    ['2026-13', '', ''],
    ['26-09', '', ''],
    ['2026-09-01', '', ''],
    ['', '', ''],
  ])('%s runs from %s to %s', (month, start, end) => {
    expect(monthStart(month)).toBe(start);
    expect(monthEnd(month)).toBe(end);
  });

  const e = (hireDate: string, leaveDate?: string | null) => ({ hireDate, leaveDate });
  it.each([
    // hire and leave dates        month      works  days  partial
    [e('2026-09-20'), '2026-09', true, 11, true],
    [e('2026-10-01'), '2026-09', false, 0, false],
    [e('2026-09-30'), '2026-09', true, 1, true],
    [e('2026-09-01'), '2026-09', true, 30, false],
    [e('2025-01-01', '2026-09-01'), '2026-09', false, 0, false],
    [e('2025-01-01', '2026-09-02'), '2026-09', true, 2, true],
    [e('2025-01-01', '2026-09-30'), '2026-09', true, 30, false],
    [e('2025-01-01', '2026-08-15'), '2026-09', false, 0, false],
    [e('2026-09-10', '2026-09-12'), '2026-09', true, 3, true],
    [e('2028-02-10'), '2028-02', true, 20, true],
    [e('2028-01-01'), '2028-02', true, 29, false],
    [e('2099-12-01'), '2100-02', true, 28, false],
    [e(''), '2026-09', true, 30, false],
    [e('', null), '2026-9', true, 30, false],
    [e('2026-01-01'), '2026-13', false, 0, false],
    [e('2026-01-01'), '26-09', false, 0, false],
  ])('%o in %s: works %s, %i days, partial %s', (employee, month, works, days, partial) => {
    expect(worksInMonth(employee, month)).toBe(works);
    expect(workingDaysInMonth(employee, month)).toBe(days);
    expect(isPartialMonth(employee, month)).toBe(partial);
  });

  it('counts calendar days across a daylight-saving change', () => {
    // March 2026 has a clock change in many zones (the suite also runs far from UTC).
    expect(workingDaysInMonth(e('2026-03-01', '2026-03-31'), '2026-03')).toBe(31);
    expect(workingDaysInMonth(e('2026-11-01'), '2026-11')).toBe(30);
  });
});

describe('nextCodeOf', () => {
  const codes = (...list: string[]) => list.map((code) => ({ code }));
  it.each([
    [codes('A009', 'B100', 'A010'), 'A011'],
    [codes(), 'A001'],
    [codes('B001', 'a005', 'A01x'), 'A001'],
    [codes('A999'), 'A1000'],
    [codes('A1', 'A002'), 'A003'],
  ])('%o → %s', (list, next) => {
    expect(nextCodeOf(list)).toBe(next);
  });
});

describe('reading an employee', () => {
  const base: Employee = {
    id: 'e_1',
    code: 'e_1',
    name: 'e_1',
    post: '网管',
    dept: '',
    store: 's1',
    hireDate: '',
    regularDate: '',
    baseSalary: 0,
    phone: '',
    idCard: '',
    emergency: '',
    status: '在职',
    userId: null,
    note: '',
  };
  it.each([
    ['only an id: every default', { id: 'e_1' }, base],
    ['empty texts and nulls count as missing', { id: 'e_1', code: '', name: null, post: '', store: '', status: '', baseSalary: 'abc' }, base],
    [
      'snake_case keys, numbers as text, dates cut to ten characters',
      { id: 'e_1', hire_date: '2026-03-04T08:00:00', base_salary: '5500.5', department: '技术部', id_card: '110', user_id: 42, leave_date: '2026-09-02 12:00', leave_reason: '回老家' },
      { ...base, dept: '技术部', hireDate: '2026-03-04', regularDate: '2026-03-04', baseSalary: 5500.5, idCard: '110', userId: '42', leaveDate: '2026-09-02', leaveReason: '回老家' },
    ],
    [
      'camelCase keys win over snake_case, regular date of its own',
      { id: 'e_1', code: 'A001', name: '小周', dept: '营运部', hireDate: '2026-01-01', hire_date: '2020-01-01', regularDate: '2026-04-01', phone: 13800001111, emergency: '母亲', note: 'x', status: '试用' },
      { ...base, code: 'A001', name: '小周', dept: '营运部', hireDate: '2026-01-01', regularDate: '2026-04-01', phone: '13800001111', emergency: '母亲', note: 'x', status: '试用' },
    ],
  ])('%s', (_, row, expected) => {
    expect(normalizeEmployee(row)).toEqual(expected);
  });

  it.each([[{ name: 'no id' }], [{ id: '' }], [null], ['text']])('drops %o', (row) => {
    expect(normalizeEmployee(row)).toBeNull();
  });

  it('sends the wire form in its order, the leave fields only once set, the four later fields last', () => {
    const hire = normalizeEmployee({ id: 'e_2', code: 'A002', name: '小林', hireDate: '2026-09-01', idCard: '3201', emergency: '父亲 139', userId: 'u_1' })!;
    expect(Object.keys(toWire(hire))).toEqual(['id', 'code', 'name', 'post', 'dept', 'store', 'hireDate', 'baseSalary', 'phone', 'status', 'note', 'regularDate', 'idCard', 'emergency', 'userId']);
    expect(toWire(hire)).toMatchObject({ regularDate: '2026-09-01', idCard: '3201', emergency: '父亲 139', userId: 'u_1' });
    const resigned = toWire({ ...hire, leaveDate: '2026-10-01', leaveReason: '' });
    expect(Object.keys(resigned).slice(9, 12)).toEqual(['status', 'leaveDate', 'leaveReason']);
    expect(toWire({ ...hire, leaveDate: null, leaveReason: null })).toMatchObject({ leaveDate: null, leaveReason: null });
  });
});

describe('employee checks', () => {
  it.each([
    [{ name: ' ', code: '', baseSalary: 'x' }, '请填写姓名'],
    [{ name: '小周', code: ' ', baseSalary: 'x' }, '请填写工号'],
    [{ name: '小周', code: 'A001', baseSalary: '-1' }, '基本工资必须是不小于 0 的数字'],
    [{ name: '小周', code: 'A001', baseSalary: '' }, '基本工资必须是不小于 0 的数字'],
    [{ name: '小周', code: 'A001', baseSalary: 'Infinity' }, '基本工资必须是不小于 0 的数字'],
    [{ name: '小周', code: 'A001', baseSalary: Number.NaN }, '基本工资必须是不小于 0 的数字'],
    [{ name: '小周', code: 'A001', baseSalary: '0' }, null],
    [{ name: '小周', code: 'A001', baseSalary: 5500.5 }, null],
  ])('%o → %s', (fields, problem) => {
    expect(employeeProblem(fields)).toBe(problem);
  });
});
