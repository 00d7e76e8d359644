import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { hashPassword } from '../auth/userModel';
import { installFakeService, type FakeService } from '../stores/fakeService';
import { isRow, type Row } from '../stores/normalize';
import { resetUnsavedForTests } from '../stores/overridesStorage';
import { normalizeApproval, toWire, type Approval } from './approvalModel';

const KEY = 'norvale.approvals.overrides';
const FINANCE_KEY = 'norvale.finance.overrides';
const ME = { id: 'u_boss', username: 'boss', name: '老板' };

let service: FakeService;
/** The data service's applications, by id (wire form). */
let held: Map<string, Row>;
let employees: Row[];
let users: Row[];

const application = (id: string, type: string, payload: Row, fields: Partial<Approval> = {}): Row =>
  toWire({ ...normalizeApproval({ id, type, applicant: 'acc', applicantName: '林会计', submittedAt: '2028/2/14 10:00:00', payload })!, ...fields });

async function approvalsStore() {
  vi.resetModules();
  const mod = await import('./approvals');
  await mod.reloadApprovals();
  return mod;
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as { added?: Approval[]; deleted?: string[] };
const booked = () => ((JSON.parse(localStorage.getItem(FINANCE_KEY) ?? '{}') as { added?: Row[] }).added ?? []);

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify(ME));
  held = new Map();
  employees = [];
  users = [];
  service = installFakeService();
  service.on('GET', '/approvals', () => [...held.values()]);
  service.on('POST', '/approvals', (req) => {
    const body = req.body as Row;
    const old = held.get(String(body.id));
    if (old && old.status !== '待审批' && old.status !== body.status) return { ok: false, error: '该申请已处理' };
    held.set(String(body.id), body);
    return { ok: true, id: body.id };
  });
  service.on('GET', '/employees', () => employees);
  service.on('POST', '/employees', (req) => {
    employees.push(req.body as Row);
    return { ok: true };
  });
  service.on('GET', '/users', () => users);
  service.on('POST', '/users', (req) => {
    users.push(req.body as Row);
    return { ok: true, id: (req.body as Row).id };
  });
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/finance', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
});

describe('filing and sending', () => {
  it('files a pending application, sends its wire form and lets it leave the queue once accepted', async () => {
    const approvals = await approvalsStore();
    const filed = approvals.submitApproval({ type: '报销', applicant: 'acc', applicantName: '林会计', payload: { amount: 30, purpose: '买网线' } });
    expect(filed.ok).toBe(true);
    expect(approvals.listPending().map((a) => a.id)).toEqual([filed.ok ? filed.id : '']);
    expect(stored().added).toHaveLength(1);
    await approvals.approvalsIdle();
    const post = service.requests.find((r) => r.method === 'POST' && r.path === '/approvals');
    expect(Object.keys(post?.body as Row)).toEqual(['id', 'type', 'employeeId', 'employeeName', 'payload', 'reason', 'status', 'applicant', 'submittedAt', 'reviewer', 'reviewedAt', 'rejectReason']);
    expect(post?.body).toMatchObject({ type: '报销', status: '待审批', applicant: 'acc', employeeName: '林会计', payload: { amount: 30 } });
    expect(stored().added ?? []).toEqual([]);
    expect(approvals.approvalStats()).toEqual({ total: 1, pending: 1, approved: 0, rejected: 0 });
  });

  it.each([
    ['refused: it leaves the queue and the data service’s version shows', false, 0, 0],
    ['unanswered: it stays queued and shown', true, 1, 1],
  ])('%s', async (_name, down, queued, shown) => {
    const approvals = await approvalsStore();
    service.on('POST', '/approvals', () => ({ ok: false, error: '没有提交申请的权限' }));
    service.setDown(down);
    approvals.submitApproval({ type: '调岗', applicant: 'acc', applicantName: '林会计', payload: { employeeId: 'e_1', name: '小周' } });
    await approvals.approvalsIdle();
    expect(stored().added ?? []).toHaveLength(queued);
    service.setDown(false);
    await approvals.reloadApprovals();
    expect(approvals.listApprovals()).toHaveLength(shown);
  });

  it('lists by submission time, newest first, reading the zh-CN text', async () => {
    held.set('ap_a', application('ap_a', '报销', {}, { submittedAt: '2026/9/30 23:00:00' }));
    held.set('ap_b', application('ap_b', '报销', {}, { submittedAt: '2026/10/1 08:00:00' }));
    held.set('ap_c', application('ap_c', '报销', {}, { submittedAt: '2026/10/10 07:00:00' }));
    const approvals = await approvalsStore();
    expect(approvals.listApprovals().map((a) => a.id)).toEqual(['ap_c', 'ap_b', 'ap_a']);
  });

  it('reads decisions kept in the older `processed` shape over their queued copies', async () => {
    const queued = normalizeApproval({ id: 'ap_old', type: '报销', status: '待审批', submittedAt: '2026/9/1 10:00:00', payload: { amount: 5 } });
    localStorage.setItem(KEY, JSON.stringify({ added: [queued], deleted: [], processed: { ap_old: { status: '已驳回', rejectReason: '重复' }, ap_gone: { status: '已通过' } } }));
    service.setDown(true);
    const approvals = await approvalsStore();
    expect(approvals.listApprovals()).toEqual([expect.objectContaining({ id: 'ap_old', status: '已驳回', rejectReason: '重复' })]);
    expect(approvals.exportApprovalState().approvals).toEqual([expect.objectContaining({ id: 'ap_old', status: '已驳回' })]);
  });
});

describe('deciding', () => {
  it('reads the data service again first and answers "该申请已处理" for an application decided elsewhere', async () => {
    held.set('ap_1', application('ap_1', '报销', { amount: 50 }));
    const approvals = await approvalsStore();
    expect(approvals.listPending()).toHaveLength(1);
    held.set('ap_1', application('ap_1', '报销', { amount: 50 }, { status: '已通过', reviewer: 'other' }));
    expect(await approvals.approve('ap_1', 'boss', '老板')).toEqual({ ok: false, error: '该申请已处理' });
    expect(await approvals.reject('ap_1', 'boss', '老板', '不行')).toEqual({ ok: false, error: '该申请已处理' });
    expect(booked()).toEqual([]);
    expect(await approvals.approve('ap_x', 'boss', '老板')).toEqual({ ok: false, error: '申请不存在' });
    expect(await approvals.reject('ap_1', 'boss', '老板', '  ')).toEqual({ ok: false, error: '请填写驳回理由' });
  });

  it('books nothing when the data service refuses the decision (decided meanwhile), and shows its version', async () => {
    held.set('ap_1', application('ap_1', '报销', { amount: 50 }));
    const approvals = await approvalsStore();
    // Decided elsewhere between the read and the write.
    service.on('POST', '/approvals', () => ({ ok: false, error: '该申请已处理' }));
    expect(await approvals.approve('ap_1', 'boss', '老板')).toEqual({ ok: false, error: '该申请已处理' });
    expect(booked()).toEqual([]);
    expect(stored().added ?? []).toEqual([]);
    expect(approvals.listPending().map((a) => a.id)).toEqual(['ap_1']);
  });

  it.each([
    [
      'a reimbursement books one expense from the company account',
      { amount: 88.5, purpose: '修键盘', spendDate: '2028-02-10', category: '设备维护', item: '维修', receipt: 'FP-01' },
      { ok: true, appliedOk: true, applied: '已通过，将记一笔 ¥88.5 的报销支出给 林会计' },
      [{ date: '2028-02-10', kind: 'expense', category: '设备维护', item: '维修', amount: 88.5, account: 'company', note: '报销 · 林会计 · 修键盘 · FP-01' }],
    ],
    ['a reimbursement of 0 is approved and books nothing', { amount: 0, purpose: 'x' }, { ok: true, appliedOk: false, error: '审批已通过，但金额无效，未记账' }, []],
    [
      'a reimbursement with a malformed spend date is approved, and the failed booking is reported',
      { amount: 5, spendDate: '2028-13-45' },
      { ok: true, appliedOk: false, error: '审批已通过，但记账失败：日期格式不正确' },
      [],
    ],
  ])('%s', async (_name, payload, answer, records) => {
    held.set('ap_1', application('ap_1', '报销', payload));
    const approvals = await approvalsStore();
    expect(await approvals.approve('ap_1', 'boss', '老板')).toEqual(answer);
    expect(booked().map(({ id: _id, ...r }) => r)).toEqual(records);
    expect(held.get('ap_1')).toMatchObject({ status: '已通过', reviewer: 'boss' });
    expect(approvals.listProcessed().map((a) => a.status)).toEqual(['已通过']);
  });

  it('rejects with the trimmed reason', async () => {
    held.set('ap_1', application('ap_1', '入职', { name: '小周' }));
    const approvals = await approvalsStore();
    expect(await approvals.reject('ap_1', 'boss', '老板', ' 人手够了 ')).toEqual({ ok: true });
    expect(held.get('ap_1')).toMatchObject({ status: '已驳回', rejectReason: '人手够了', reviewer: 'boss' });
    expect(employees).toEqual([]);
  });

  it('offline, decides locally and keeps the decision queued for the push', async () => {
    held.set('ap_1', application('ap_1', '报销', { amount: 20 }));
    const approvals = await approvalsStore();
    service.setDown(true);
    const answer = await approvals.approve('ap_1', 'boss', '老板');
    expect(answer).toMatchObject({ ok: true, appliedOk: true });
    await approvals.approvalsIdle();
    expect(stored().added).toEqual([expect.objectContaining({ id: 'ap_1', status: '已通过', reviewer: 'boss', reviewerName: '老板' })]);
    expect(approvals.exportApprovalState()).toEqual({ approvals: [expect.objectContaining({ id: 'ap_1', status: '已通过' })], deleted: [] });
  });

  it('a hire takes effect through the archive; the failure to add is reported while the application stays approved', async () => {
    employees = [{ id: 'e_0', code: 'A001', name: '老员工' }];
    held.set('ap_1', application('ap_1', '入职', { name: '重号', code: 'A001' }));
    const approvals = await approvalsStore();
    expect(await approvals.approve('ap_1', 'boss', '老板')).toEqual({ ok: true, appliedOk: false, error: '审批已通过，但生效失败：工号 A001 已存在' });
    expect(held.get('ap_1')).toMatchObject({ status: '已通过' });
  });
});

describe('deleting', () => {
  it('hides the application; any answer takes the id off the deletion list and the data service’s verdict shows', async () => {
    held.set('ap_1', application('ap_1', '报销', {}, { status: '已通过' }));
    held.set('ap_2', application('ap_2', '报销', {}));
    service.on('DELETE', '/approvals/ap_1', () => {
      held.delete('ap_1');
      return { ok: true };
    });
    service.on('DELETE', '/approvals/ap_2', () => ({ ok: false, error: '待审批的申请不能删除' }));
    const approvals = await approvalsStore();
    expect(approvals.deleteApproval('ap_1')).toEqual({ ok: true });
    expect(approvals.deleteApproval('ap_2')).toEqual({ ok: true });
    expect(approvals.listApprovals()).toEqual([]);
    await approvals.approvalsIdle();
    expect(stored().deleted).toEqual([]);
    expect(approvals.listApprovals().map((a) => a.id)).toEqual(['ap_2']);
  });

  it('keeps an unanswered deletion for the push', async () => {
    held.set('ap_1', application('ap_1', '报销', {}, { status: '已驳回' }));
    const approvals = await approvalsStore();
    service.setDown(true);
    approvals.deleteApproval('ap_1');
    await approvals.approvalsIdle();
    expect(approvals.exportApprovalState()).toEqual({ approvals: [], deleted: ['ap_1'] });
  });
});

describe('synchronisation', () => {
  it('offers an empty seed without sending anything', async () => {
    const approvals = await approvalsStore();
    service.clearLog();
    expect(await approvals.seedApprovalsToDatabase()).toEqual({ ok: true, skipped: true, reason: '种子审批为空' });
    expect(service.log().filter((l) => !l.endsWith('/health'))).toEqual([]);
    service.setDown(true);
    expect(await approvals.seedApprovalsToDatabase()).toEqual({ ok: false, error: '数据服务不可用，无法导入' });
  });

  it('a push answer retires what it sent and drops what the data service refused, whose version then shows', async () => {
    held.set('ap_1', application('ap_1', '报销', { amount: 5 }));
    held.set('ap_2', application('ap_2', '报销', { amount: 6 }));
    const approvals = await approvalsStore();
    service.setDown(true);
    await approvals.approve('ap_1', 'boss', '老板');
    await approvals.reject('ap_2', 'boss', '老板', '重复');
    await approvals.approvalsIdle();
    service.setDown(false);
    const body = approvals.exportApprovalState();
    expect(body.approvals.map((a) => a.id).sort()).toEqual(['ap_1', 'ap_2']);
    held.set('ap_1', { ...(body.approvals.find((a) => a.id === 'ap_1') as Row) });
    approvals.approvalsStoreForTests.acceptPushAnswer({ ok: true, refused: ['ap_2'] }, body as unknown as Row);
    expect(stored().added ?? []).toEqual([]);
    await vi.waitFor(() => expect(approvals.listApprovals().find((a) => a.id === 'ap_2')?.status).toBe('待审批'));
    expect(approvals.listApprovals().find((a) => a.id === 'ap_1')?.status).toBe('已通过');
  });

  it('pushes only the signed-in user’s queued changes', async () => {
    held.set('ap_1', application('ap_1', '报销', { amount: 5 }));
    const approvals = await approvalsStore();
    service.setDown(true);
    await approvals.approve('ap_1', 'boss', '老板');
    localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_other' }));
    expect(approvals.exportApprovalState().approvals).toEqual([]);
  });
});

describe('the hire account and the application write-back', () => {
  it('creates the account from the hash the application carries and writes the new employee back to the application', async () => {
    const hash = hashPassword('zhou-pass-1');
    held.set('ap_h', application('ap_h', '入职', { name: '小周', code: 'A005', createAccount: true, username: 'zhou', role: 'cashier', passwordHash: hash }));
    service.on('PUT', '/approvals/ap_h', (req) => {
      const old = held.get('ap_h')!;
      held.set('ap_h', { ...old, payload: (req.body as Row).payload });
      return { ok: true };
    });
    const approvals = await approvalsStore();
    const { approvalWriteBacksIdle, listEmployees } = await import('./employees');
    const answer = await approvals.approve('ap_h', 'boss', '老板');
    expect(answer).toEqual({ ok: true, appliedOk: true, applied: '小周 已加入员工档案（工号 A005，状态：试用）' });
    expect(users).toEqual([expect.objectContaining({ username: 'zhou', name: '小周', role: 'cashier', passwordHash: hash })]);
    expect(JSON.stringify(service.requests)).not.toContain('zhou-pass-1');
    await approvalWriteBacksIdle();
    const hired = listEmployees().find((e) => e.code === 'A005')!;
    expect(hired).toMatchObject({ status: '试用', userId: users[0]!.id });
    const put = service.requests.find((r) => r.method === 'PUT' && r.path === '/approvals/ap_h');
    expect(isRow(put?.body) && put.body.payload).toMatchObject({ name: '小周', employeeId: hired.id, generatedCode: 'A005' });
  });
});
