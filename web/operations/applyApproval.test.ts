// `applyApproval` of the employees store, per type of application, with the login account step
// whose outcome reaches the approver.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { hashPassword } from '../auth/userModel';
import { installFakeService, json, type FakeService } from '../stores/fakeService';
import type { Row } from '../stores/normalize';
import { resetUnsavedForTests } from '../stores/overridesStorage';
import { todayText } from '../shell/dateRange';

let service: FakeService;
let employees: Row[];
let users: Row[];

const worker = (id: string, fields: Row = {}): Row => ({ id, code: id.toUpperCase(), name: `员工${id}`, post: '网管', dept: '营运部', store: 's1', hireDate: '2026-01-05', baseSalary: 4000, status: '在职', ...fields });

async function staffStore() {
  vi.resetModules();
  const mod = await import('./employees');
  await mod.reloadEmployees();
  return mod;
}

let warnings: unknown[][];

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_mgr', username: 'mgr' }));
  employees = [worker('e_a', { userId: 'u_a' }), worker('e_b', { status: '离职', leaveDate: '2026-05-01', leaveReason: '回老家' }), worker('e_c')];
  users = [{ id: 'u_a', username: 'worker_a', name: '员工e_a', role: 'cashier', store: 's1', enabled: true }];
  service = installFakeService();
  service.on('GET', '/employees', () => employees);
  service.on('POST', '/employees', (req) => {
    employees.push(req.body as Row);
    return { ok: true };
  });
  for (const id of ['e_a', 'e_b', 'e_c']) {
    service.on('PUT', `/employees/${id}`, (req) => {
      employees = employees.map((e) => (e.id === id ? { ...e, ...(req.body as Row) } : e));
      return { ok: true };
    });
  }
  service.on('GET', '/users', () => users);
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/approvals', () => []);
  warnings = [];
  vi.spyOn(console, 'warn').mockImplementation((...args) => {
    warnings.push(args);
  });
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
});

describe('per type', () => {
  it.each<[string, string, Row, { ok: true; message: string } | { ok: false; error: string }, string | null, Row | null]>([
    ['a resignation with its date and reason', '离职', { employeeId: 'e_c', name: '员工e_c', leaveDate: '2028-02-20', reason: '读书' }, { ok: true, message: '员工e_c 已标记为离职' }, 'e_c', { status: '离职', leaveDate: '2028-02-20', leaveReason: '读书' }],
    ['a resignation without a date: today', '离职', { employeeId: 'e_c', name: '员工e_c' }, { ok: true, message: '员工e_c 已标记为离职' }, 'e_c', { status: '离职', leaveDate: todayText(), leaveReason: '' }],
    ['a reinstatement clears the leave fields and takes the new post and salary', '复职', { employeeId: 'e_b', name: '员工e_b', post: '收银员', baseSalary: 4200 }, { ok: true, message: '员工e_b 已复职' }, 'e_b', { status: '在职', leaveDate: null, leaveReason: null, post: '收银员', baseSalary: 4200 }],
    ['a reinstatement without a salary keeps it', '复职', { employeeId: 'e_b', name: '员工e_b', post: '网管' }, { ok: true, message: '员工e_b 已复职' }, 'e_b', { status: '在职', baseSalary: 4000 }],
    ['a transfer changes what it gives', '调岗', { employeeId: 'e_c', name: '员工e_c', dept: '技术部', baseSalary: 5100.5 }, { ok: true, message: '员工e_c 岗位信息已更新' }, 'e_c', { post: '网管', dept: '技术部', baseSalary: 5100.5 }],
    ['a hire without a name', '入职', { code: 'A100' }, { ok: false, error: '缺少姓名' }, null, null],
    ['a resignation without an employee', '离职', { name: 'x' }, { ok: false, error: '缺少员工 id' }, null, null],
    ['a reinstatement without an employee', '复职', {}, { ok: false, error: '缺少员工 id' }, null, null],
    ['a transfer of an unknown employee', '调岗', { employeeId: 'e_zz', post: '网管' }, { ok: false, error: '员工不存在' }, null, null],
    ['an unknown type', '请假', { name: 'x' }, { ok: false, error: '未知的申请类型' }, null, null],
  ])('%s', async (_name, type, payload, expected, employeeId, fields) => {
    const staff = await staffStore();
    expect(await staff.applyApproval({ id: 'ap_1', type, payload })).toEqual(expected);
    if (employeeId && fields) expect(staff.getEmployee(employeeId)).toMatchObject(fields);
  });

  it('a hire adds the employee on probation with the defaults filled in', async () => {
    const staff = await staffStore();
    const answer = await staff.applyApproval({ id: 'ap_1', type: '入职', payload: { name: ' 小周 ', createAccount: false } });
    expect(answer).toEqual({ ok: true, message: '小周 已加入员工档案（工号 A001，状态：试用）' });
    expect(staff.listEmployees().find((e) => e.name === '小周')).toMatchObject({
      code: 'A001',
      post: '网管',
      dept: '运营',
      store: 's1',
      hireDate: todayText(),
      regularDate: todayText(),
      baseSalary: 0,
      status: '试用',
      userId: null,
    });
  });
});

describe('the login account step reaches the approver', () => {
  const hire = (fields: Row = {}) => ({ id: 'ap_h', type: '入职', payload: { name: '小周', code: 'A050', createAccount: true, username: 'zhou', role: 'cashier', passwordHash: hashPassword('zhou-pass'), ...fields } });
  const resign = { id: 'ap_r', type: '离职', payload: { employeeId: 'e_a', name: '员工e_a', reason: '读书', disableAccount: true } };

  it.each<[string, () => void, string]>([
    ['refused by the data service', () => service.on('POST', '/users', () => ({ ok: false, error: '没有用户管理权限' })), '登录账号未创建：没有用户管理权限'],
    ['refused with a 403', () => service.on('POST', '/users', () => json(403, { error: '没有用户管理权限' })), '登录账号未创建：没有用户管理权限'],
    ['unanswered', () => service.on('POST', '/users', () => json(503, { error: 'down' })), '登录账号未创建：数据服务未确认，已留在本机，下次同步时再提交'],
  ])('a hire whose account creation is %s keeps the employee and says so on a second line', async (_name, arrange, line) => {
    arrange();
    const staff = await staffStore();
    const answer = await staff.applyApproval(hire());
    expect(answer).toEqual({ ok: true, message: `小周 已加入员工档案（工号 A050，状态：试用）\n${line}` });
    expect(staff.listEmployees().some((e) => e.code === 'A050')).toBe(true);
    expect(warnings.some((w) => w[0] === '[employee] 入职创建账号失败:')).toBe(true);
  });

  it('a hire whose application lacks the password hash says the account was not created', async () => {
    const staff = await staffStore();
    const answer = await staff.applyApproval(hire({ passwordHash: undefined }));
    expect(answer).toMatchObject({ ok: true, message: expect.stringMatching(/\n登录账号未创建：申请中缺少登录账号或初始密码$/) });
  });

  it('a hire whose account is created links it, with no second line', async () => {
    service.on('POST', '/users', (req) => {
      users.push(req.body as Row);
      return { ok: true };
    });
    const staff = await staffStore();
    expect(await staff.applyApproval(hire())).toEqual({ ok: true, message: '小周 已加入员工档案（工号 A050，状态：试用）' });
    expect(users.at(-1)).toMatchObject({ username: 'zhou', passwordHash: hashPassword('zhou-pass'), role: 'cashier', enabled: true });
    expect(staff.listEmployees().find((e) => e.code === 'A050')?.userId).toBe(users.at(-1)!.id);
  });

  it.each<[string, () => void, string | null]>([
    ['disabled', () => service.on('PUT', '/users/u_a', () => ({ ok: true })), null],
    ['refused (a store manager lacks the right to manage users)', () => service.on('PUT', '/users/u_a', () => ({ ok: false, error: '没有用户管理权限' })), '登录账号未停用：没有用户管理权限'],
    ['refused with a 403', () => service.on('PUT', '/users/u_a', () => json(403, { error: '没有用户管理权限' })), '登录账号未停用：没有用户管理权限'],
    ['unanswered (queued for the push, the login still works)', () => service.on('PUT', '/users/u_a', () => json(502, { error: 'gateway' })), '登录账号未停用：数据服务未确认，已留在本机，下次同步时再提交'],
  ])('a resignation whose account is %s', async (_name, arrange, line) => {
    arrange();
    const staff = await staffStore();
    const answer = await staff.applyApproval(resign);
    expect(answer).toEqual({ ok: true, message: line ? `员工e_a 已标记为离职\n${line}` : '员工e_a 已标记为离职' });
    expect(staff.getEmployee('e_a')?.status).toBe('离职');
    expect(service.requests.find((r) => r.method === 'PUT' && r.path === '/users/u_a')?.body).toMatchObject({ enabled: false, operatorId: 'u_mgr' });
    if (line) expect(warnings.some((w) => w[0] === '[employee] 离职停用账号失败:')).toBe(true);
  });

  it('a resignation without the box ticked, or of an employee without an account, leaves accounts alone', async () => {
    const staff = await staffStore();
    await staff.applyApproval({ ...resign, payload: { ...resign.payload, disableAccount: false } });
    await staff.applyApproval({ id: 'ap_c', type: '离职', payload: { employeeId: 'e_c', name: '员工e_c', disableAccount: true } });
    expect(service.requests.some((r) => r.path.startsWith('/users/'))).toBe(false);
  });
});
