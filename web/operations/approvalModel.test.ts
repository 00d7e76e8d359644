import { describe, expect, it } from 'vitest';
import { hashPassword } from '../auth/userModel';
import { CATEGORY_NAMES } from '../money/categories';
import {
  draftPayload,
  draftProblem,
  emptyDraft,
  EXPENSE_CATEGORIES,
  normalizeApproval,
  reimbursementBooking,
  sortBySubmission,
  statsOf,
  timeKey,
  toWire,
  type Approval,
  type ApplicationDraft,
} from './approvalModel';

const draft = (fields: Partial<ApplicationDraft> = {}): ApplicationDraft => ({ ...emptyDraft('2028-02-15', 'A007'), ...fields });

describe('reading "/approvals" rows', () => {
  it.each([
    ['payload as an object', { id: 'ap_1', payload: { name: '小周' } }, { payload: { name: '小周' } }],
    ['payload as JSON text', { id: 'ap_1', payload: '{"amount":12.5}' }, { payload: { amount: 12.5 } }],
    ['payload text that does not parse', { id: 'ap_1', payload: '{oops' }, { payload: {} }],
    ['a JSON text that is not an object', { id: 'ap_1', payload: '[1,2]' }, { payload: {} }],
    ['type and status defaults', { id: 'ap_1' }, { type: '入职', status: '待审批' }],
    [
      'older field names',
      { id: 'ap_1', appliedBy: 'acc', employeeName: '会计', appliedAt: '2026/9/30 10:00:00', reviewedBy: 'boss', reviewed_at: '2026/10/1 8:00:00', reject_reason: '不行' },
      { applicant: 'acc', applicantName: '会计', submittedAt: '2026/9/30 10:00:00', reviewer: 'boss', reviewedAt: '2026/10/1 8:00:00', rejectReason: '不行' },
    ],
    ['snake case names', { id: 'ap_1', applied_by: 'a', employee_name: 'A', applied_at: 't', reviewed_by: 'r' }, { applicant: 'a', applicantName: 'A', submittedAt: 't', reviewer: 'r' }],
  ])('%s', (_name, row, expected) => {
    expect(normalizeApproval(row)).toMatchObject(expected);
  });

  it.each([[{ type: '入职' }], [{ id: '' }], [null], ['ap_1']])('drops a row without an id: %j', (row) => {
    expect(normalizeApproval(row)).toBeNull();
  });

  it('reads back what it sends: the wire form carries the payload, its employee and reason, and the applicant name as employeeName', () => {
    const a = normalizeApproval({ id: 'ap_9', type: '离职', applicant: 'acc', applicantName: '会计', submittedAt: '2028/2/15 09:00:00', payload: { employeeId: 'e_1', reason: '回老家' } })!;
    const wire = toWire({ ...a, reviewerName: '老板' });
    expect(Object.keys(wire)).toEqual(['id', 'type', 'employeeId', 'employeeName', 'payload', 'reason', 'status', 'applicant', 'submittedAt', 'reviewer', 'reviewedAt', 'rejectReason']);
    expect(wire).toMatchObject({ employeeId: 'e_1', employeeName: '会计', reason: '回老家' });
    expect(normalizeApproval(JSON.parse(JSON.stringify(wire)))).toEqual(a);
  });
});

describe('ordering by submission time', () => {
  const at = (id: string, submittedAt: string) => normalizeApproval({ id, submittedAt })!;

  it('parses the zh-CN date-time text instead of comparing it', () => {
    const list = [at('sep30', '2026/9/30 23:59:59'), at('oct1', '2026/10/1 08:00:00'), at('oct1b', '2026/10/1 8:00:05'), at('none', ''), at('dec', '2025/12/31 09:00:00')];
    expect(sortBySubmission(list).map((a) => a.id)).toEqual(['oct1b', 'oct1', 'sep30', 'dec', 'none']);
  });

  it.each([
    ['2026/10/1 08:00:00', '2026/9/30 23:59:59'],
    ['2026-10-01T08:00:00', '2026/9/30 23:00:00'],
    ['2026/9/30 下午1:00:00', '2026/9/30 上午11:59:59'],
    ['2026/9/30 上午12:30:00', '2026/9/29 23:59:59'],
    ['2026/9/30', '2026/9/29 23:59:59'],
  ])('%s is later than %s', (later, earlier) => {
    expect(timeKey(later)).toBeGreaterThan(timeKey(earlier));
  });

  it('keeps the order of applications submitted at the same moment', () => {
    const list = [at('a', '2026/9/30 10:00:00'), at('b', '2026/9/30 10:00:00')];
    expect(sortBySubmission(list).map((a) => a.id)).toEqual(['a', 'b']);
  });
});

describe('figures', () => {
  it('counts by status', () => {
    const list = ['待审批', '已通过', '已通过', '已驳回', '待审批', '已通过'].map((status, i) => normalizeApproval({ id: `ap_${i}`, status })!);
    expect(statsOf(list)).toEqual({ total: 6, pending: 2, approved: 3, rejected: 1 });
  });
});

describe('the expense of an approved reimbursement', () => {
  it('offers the ledger’s six expense categories, in its order', () => {
    expect(EXPENSE_CATEGORIES).toEqual(CATEGORY_NAMES);
  });

  const reimbursement = (payload: Record<string, unknown>): Pick<Approval, 'applicantName' | 'payload'> => ({ applicantName: '林会计', payload });

  it.each([
    [
      'everything given',
      { amount: 88.5, spendDate: '2028-02-10', category: '设备维护', item: '维修', purpose: '修键盘', receipt: 'FP-01' },
      { date: '2028-02-10', category: '设备维护', item: '维修', amount: 88.5, note: '报销 · 林会计 · 修键盘 · FP-01' },
    ],
    ['empty spend date: today', { amount: 10, spendDate: '', category: '平台内容', item: '' }, { date: '2028-02-15', category: '平台内容', item: '平台内容', note: '报销 · 林会计' }],
    ['no category or item', { amount: 10 }, { category: '资金往来', item: '报销' }],
    ['a blank category', { amount: 10, category: '  ', purpose: '打车' }, { category: '资金往来', item: '报销', note: '报销 · 林会计 · 打车' }],
    ['an amount with three decimals is booked to the fen', { amount: 12.345 }, { amount: 12.35 }],
    ['an amount as text', { amount: '99.9' }, { amount: 99.9 }],
  ])('%s', (_name, payload, expected) => {
    expect(reimbursementBooking(reimbursement(payload), '2028-02-15')).toMatchObject({ kind: 'expense', account: 'company', ...expected });
  });
});

describe('the application form', () => {
  it.each<[string, string, Partial<ApplicationDraft>, string | null]>([
    ['报销', 'empty amount', { amount: '', purpose: 'x' }, '请填写垫付金额（大于 0）'],
    ['报销', 'not a number', { amount: 'abc', purpose: 'x' }, '请填写垫付金额（大于 0）'],
    ['报销', 'zero', { amount: '0', purpose: 'x' }, '请填写垫付金额（大于 0）'],
    ['报销', 'less than a fen', { amount: '0.004', purpose: 'x' }, '请填写垫付金额（大于 0）'],
    ['报销', 'negative', { amount: '-5', purpose: 'x' }, '请填写垫付金额（大于 0）'],
    ['报销', 'no purpose', { amount: '5', purpose: ' ' }, '请填写垫付事由'],
    ['报销', 'no spend date', { amount: '5', purpose: 'x', spendDate: '' }, '请选择消费日期'],
    ['报销', 'full-width amount', { amount: '１２０．５', purpose: 'x' }, null],
    ['入职', 'no name', { name: ' ' }, '请填写姓名'],
    ['入职', 'no staff number', { name: '小周', code: '' }, '请填写工号'],
    ['入职', 'negative salary', { name: '小周', baseSalary: '-1' }, '基本工资必须是不小于 0 的数字'],
    ['入职', 'account without login', { name: '小周', createAccount: true, username: '', password: 'secret1' }, '请填写登录账号'],
    ['入职', 'account with a bad login', { name: '小周', createAccount: true, username: 'ab', password: 'secret1' }, '账号需 3-20 位字母、数字或下划线'],
    ['入职', 'short password', { name: '小周', createAccount: true, username: 'zhou', password: '12345' }, '账号密码至少 6 位'],
    ['入职', 'no account: the password is not checked', { name: '小周', password: '1' }, null],
    ['离职', 'nobody picked', { reason: 'x' }, '请选择员工'],
    ['离职', 'no reason', { employeeId: 'e_1', reason: '' }, '请填写离职原因'],
    ['复职', 'nobody picked', {}, '请选择员工'],
    ['调岗', 'nobody picked', {}, '请选择员工'],
    ['调岗', 'picked', { employeeId: 'e_1' }, null],
  ])('%s: %s', (type, _name, fields, expected) => {
    expect(draftProblem(type, draft(fields))).toBe(expected);
  });

  it('keeps only the hash of a hire account password', () => {
    const payload = draftPayload('入职', draft({ name: ' 小周 ', code: ' A007 ', baseSalary: '', createAccount: true, username: ' zhou ', role: 'cashier', password: 'secret-1' }));
    expect(payload).toMatchObject({ name: '小周', code: 'A007', baseSalary: 0, createAccount: true, username: 'zhou', role: 'cashier', passwordHash: hashPassword('secret-1') });
    expect(JSON.stringify(payload)).not.toContain('secret-1');
    expect(payload).not.toHaveProperty('password');
    expect(draftPayload('入职', draft({ name: '小周' }))).not.toHaveProperty('passwordHash');
  });

  it.each([
    ['12.345', 12.35],
    ['12.344', 12.34],
    ['1,200.5', 1200.5],
    ['１２０．５', 120.5],
    ['0.005', 0.01],
  ])('rounds the typed reimbursement %s half up to the fen', (typed, amount) => {
    expect(draftPayload('报销', draft({ amount: typed, purpose: ' 买网线 ', category: '设备维护', item: '' }))).toMatchObject({ amount, purpose: '买网线', category: '设备维护', item: '设备维护' });
  });

  it('leaves an empty salary out of a reinstatement and a transfer, and rounds a given one', () => {
    expect(draftPayload('复职', draft({ employeeId: 'e_1', name: '小周', post: '网管', baseSalary: '' }))).not.toHaveProperty('baseSalary');
    expect(draftPayload('调岗', draft({ employeeId: 'e_1', baseSalary: '4800.555' }))).toMatchObject({ baseSalary: 4800.56 });
  });
});
