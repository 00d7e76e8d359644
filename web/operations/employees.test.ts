import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { installFakeService, type FakeService } from '../stores/fakeService';
import { isRow, type Row } from '../stores/normalize';
import { resetUnsavedForTests } from '../stores/overridesStorage';
import { normalizeEmployee, type Employee } from './employeeModel';

const KEY = 'norvale.staff.overrides';

const emp = (id: string, fields: Partial<Employee> = {}): Employee => ({
  ...normalizeEmployee({ id, code: id.toUpperCase(), name: `员工${id}`, hireDate: '2026-01-05', baseSalary: 4000 })!,
  ...fields,
});

let service: FakeService;
let serverRows: unknown[];

async function staffStore() {
  vi.resetModules();
  const mod = await import('./employees');
  await mod.reloadEmployees();
  return mod;
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as { added?: Employee[]; updated?: Record<string, Row>; deleted?: string[] };
const names = (list: readonly Employee[]) => list.map((e) => e.name);

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  service = installFakeService();
  serverRows = [];
  service.on('GET', '/employees', () => serverRows);
  service.on('GET', '/app-config', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
});

describe('adding', () => {
  it('refuses a taken staff number, and sends a hire in wire form with its identity card and emergency contact', async () => {
    serverRows = [{ ...emp('a003'), code: 'A003' }];
    const staff = await staffStore();
    service.on('POST', '/employees', (req) => {
      serverRows.push(req.body);
      return { ok: true, id: (req.body as Row).id };
    });
    expect(staff.addEmployee(emp('e_x', { code: 'A003' }))).toEqual({ ok: false, error: '工号 A003 已存在' });
    expect(staff.addEmployee(emp('e_y', { name: ' ' }))).toEqual({ ok: false, error: '请填写姓名' });
    expect(staff.listEmployees()).toHaveLength(1);

    const hire = emp('e_new', { code: ' A004 ', name: ' 小周 ', idCard: '3201', emergency: '母亲 139', regularDate: '2026-01-05' });
    expect(staff.addEmployee(hire)).toEqual({ ok: true, id: 'e_new' });
    expect(staff.getEmployee('e_new')).toMatchObject({ code: 'A004', name: '小周' });
    await staff.employeesIdle();
    expect(service.requests.find((r) => r.method === 'POST')?.body).toMatchObject({ code: 'A004', idCard: '3201', emergency: '母亲 139', regularDate: '2026-01-05', userId: null });
    expect(stored().added ?? []).toEqual([]);
    expect(staff.nextCode()).toBe('A005');
  });
});

describe('offline and the synchronisation push', () => {
  it('shows only local employees offline, then pushes added records, field changes and deletions', async () => {
    serverRows = [emp('a'), emp('b'), emp('c')];
    const staff = await staffStore();
    service.setDown(true);
    staff.updateEmployee('a', { status: '离职', leaveDate: '2026-09-02' });
    staff.updateEmployee('b', { baseSalary: 5000.5 });
    staff.updateEmployee('b', { leaveDate: null, leaveReason: null });
    staff.deleteEmployee('c');
    staff.addEmployee(emp('n', { code: 'A009' }));
    staff.updateEmployee('n', { phone: '138' });
    await staff.employeesIdle();
    await staff.reloadEmployees();
    expect(staff.isEmployeesOffline()).toBe(true);
    // The last known list stays under the local changes while the service is down.
    expect(names(staff.listEmployees())).toEqual(['员工a', '员工b', '员工n']);
    expect(staff.getEmployee('a')).toMatchObject({ status: '离职', leaveDate: '2026-09-02' });

    const body = staff.exportEmployeeState();
    expect(body.employees).toEqual([expect.objectContaining({ id: 'n', code: 'A009', phone: '138' })]);
    expect(body.updated).toEqual({ a: { status: '离职', leaveDate: '2026-09-02' }, b: { baseSalary: 5000.5, leaveDate: null, leaveReason: null } });
    expect(body.deleted).toEqual(['c']);

    service.setDown(false);
    service.on('POST', '/sync/employees', () => {
      serverRows = [emp('a', { status: '离职', leaveDate: '2026-09-02' }), emp('b', { baseSalary: 5000.5 }), emp('c'), emp('n', { code: 'A009', phone: '138' })];
      return { ok: true, refused: [], blocked: ['c'] };
    });
    expect(await staff.pushEmployeeQueue()).toEqual({ ok: true, blocked: ['c'] });
    // The refused deletion gives the employee back; everything else was taken.
    expect(stored()).toMatchObject({ added: [], updated: {}, deleted: [] });
    expect(names(staff.listEmployees()).sort()).toEqual(['员工a', '员工b', '员工c', '员工n']);
  });

  it('a load retires field changes the data service already holds and keeps the others', async () => {
    localStorage.setItem(KEY, JSON.stringify({ updated: { a: { baseSalary: 4000, phone: '139' }, b: { leaveDate: null } } }));
    serverRows = [emp('a'), emp('b')];
    const staff = await staffStore();
    expect(stored().updated).toEqual({ a: { phone: '139' } });
    expect(staff.getEmployee('a')?.phone).toBe('139');
  });
});

describe('deleting', () => {
  it.each([
    ['refused: the employee comes back and leaves the deletion list', () => ({ ok: false, error: '该员工还有 1 条排班' }), true, []],
    ['without an answer: hidden and queued for the next push', () => new Response('', { status: 502 }), false, ['a']],
  ])('%s', async (_, answer, shown, queued) => {
    serverRows = [emp('a'), emp('b')];
    const staff = await staffStore();
    service.on('DELETE', '/employees/a', answer);
    expect(staff.deleteEmployee('a')).toEqual({ ok: true, id: 'a' });
    expect(staff.getEmployee('a')).toBeNull();
    await staff.employeesIdle();
    await vi.waitFor(() => expect(staff.getEmployee('a') !== null).toBe(shown));
    expect(stored().deleted).toEqual(queued);
    expect(console.warn).toHaveBeenCalledWith(shown ? '[employee] 员工删除被拒绝:' : '[employee] 员工删除异常（保留删除名单，下次同步重试）:', expect.anything());
  });
});

describe('reads', () => {
  it('answers the month lists, the active list, names and the built-in positions', async () => {
    serverRows = [
      emp('a', { hireDate: '2026-09-20' }),
      emp('b', { status: '离职', leaveDate: '2026-09-01' }),
      emp('c', { status: '离职', leaveDate: '2026-09-02' }),
      emp('d', { hireDate: '2026-10-01' }),
    ];
    const staff = await staffStore();
    expect(staff.listInMonth('2026-09').map((e) => e.id)).toEqual(['a', 'c']);
    expect(staff.listInMonth('2026-13')).toEqual([]);
    expect(staff.listActive().map((e) => e.id)).toEqual(['a', 'd']);
    expect([staff.employeeName('c'), staff.employeeName('zz')]).toEqual(['员工c', 'zz']);
    expect(staff.updateEmployee('zz', { name: 'x' })).toEqual({ ok: false, error: '员工不存在' });
    expect(staff.listPosts()).toEqual(['店长', '收银员', '网管', '财务', '保洁', '厨师']);
    expect(staff.listDepts()).toEqual(['营运部', '财务部', '技术部', '后勤部']);
    expect(isRow(staff.getEmployeesState())).toBe(true);
  });
});
