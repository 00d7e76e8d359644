import { describe, expect, it } from 'vitest';
import type { Employee } from './employeeModel';
import {
  approveSlips,
  equalPayslips,
  latestTime,
  localTimeValue,
  mergePayslips,
  migratePayrollOverrides,
  netOf,
  newPayslip,
  normalizePayslip,
  parseAmountText,
  payrollOverridesOf,
  payrollPayload,
  payrollPhase,
  payrollStatsOf,
  paySlips,
  planGeneration,
  queueDeletions,
  queuePayslips,
  rejectSlips,
  retirePayslips,
  retireSent,
  revokeSlips,
  submitSlips,
  toWire,
  withAmounts,
  type Payslip,
} from './payrollModel';

const slip = (over: Partial<Payslip> & { id?: string } = {}): Payslip => ({
  ...newPayslip({ id: 'e1', name: '张三', post: '网管', baseSalary: 4000 }, '2028-02'),
  ...over,
});

describe('net pay', () => {
  it.each([
    ['base 500 + 20 + 30.5 − 10', { base: 500, fullAttendance: 20, overtime: 30.5, deduction: 10 }, 540.5],
    ['deductions above the rest give 0', { base: 500, fullAttendance: 0, overtime: 0, deduction: 800 }, 0],
    ['one fen below zero gives 0', { base: 10, fullAttendance: 0, overtime: 0, deduction: 10.01 }, 0],
    ['2500 + 12.345 on the decimal value', { base: 2500, fullAttendance: 0, overtime: 12.345, deduction: 0 }, 2512.35],
    ['half fens add up before rounding', { base: 0.005, fullAttendance: 0.005, overtime: 0, deduction: 0 }, 0.01],
    ['float sums stay exact', { base: 0.1, fullAttendance: 0.2, overtime: 0, deduction: 0 }, 0.3],
    ['a deduction of a third of a fen', { base: 100, fullAttendance: 0, overtime: 0, deduction: 0.003 }, 100],
  ])('%s', (_name, amounts, net) => {
    expect(netOf(amounts)).toBe(net);
  });
});

describe('amount text parsing', () => {
  it.each([
    ['', 0],
    ['   ', 0],
    ['4200', 4200],
    ['１２０．５', 120.5],
    ['abc', 0],
    ['−50', -50],
    ['－3', -3],
    ['–7', -7],
    ['—8', -8],
    ['\u3000８\u3000', 8],
    ['1,234.5', 1234.5],
    ['12,345.678', 12345.68],
    ['12.345', 12.35],
    ['1.005', 1.01],
    ['-0.005', -0.01],
    ['12元', 12],
    ['¥88.8', 88.8],
    ['1e3', 1000],
    ['3.2.1', 3.2],
  ])('%j → %d', (text, value) => {
    expect(parseAmountText(text)).toBe(value);
  });
});

describe('reading payslips', () => {
  it.each([
    [
      'an amounts object (net kept when not zero)',
      { id: 's1', month: '2028-02', employee_id: 'e1', amounts: { base: 3000, fullAttendance: 'x', overtime: 12.5, deduction: 2, note: 7 }, net: 999, status: '待审批' },
      { employeeId: 'e1', amounts: { base: 3000, fullAttendance: 0, overtime: 12.5, deduction: 2, note: '' }, net: 999, status: '待审批' },
    ],
    [
      'an amounts object with net 0 follows the rule',
      { id: 's1', amounts: { base: 3000, fullAttendance: 100, overtime: 0, deduction: 0 }, net: 0 },
      { amounts: { base: 3000, fullAttendance: 100, overtime: 0, deduction: 0, note: '' }, net: 3100 },
    ],
    [
      'a calc object',
      { id: 's1', calc: { base: 3000, fullAttendance: 200, overtime: 50, absenceDeduction: 100, lateDeduction: 20.5 }, net: 1 },
      { amounts: { base: 3000, fullAttendance: 200, overtime: 50, deduction: 120.5, note: '' }, net: 3129.5 },
    ],
    [
      'flat with baseSalary and full_attendance, net as received',
      { id: 's1', employeeId: 'e2', baseSalary: '4000', full_attendance: 100, overtime: 0, deduction: 0, note: '夜班', net: 'x', paidBy: '会计' },
      { employeeId: 'e2', amounts: { base: 4000, fullAttendance: 100, overtime: 0, deduction: 0, note: '夜班' }, net: 0, paidBy: '会计' },
    ],
    [
      'flat without net follows the rule',
      { id: 's1', base: 4000, overtime: 12.345 },
      { amounts: { base: 4000, fullAttendance: 0, overtime: 12.345, deduction: 0, note: '' }, net: 4012.35 },
    ],
    ['none of these: zero amounts', { id: 's1', net: 500 }, { amounts: { base: 0, fullAttendance: 0, overtime: 0, deduction: 0, note: '' }, net: 0 }],
  ])('%s', (_name, row, expected) => {
    expect(normalizePayslip(row)).toMatchObject({ id: 's1', ...expected });
  });

  it('drops what is not a payslip', () => {
    expect([null, 'x', [], { base: 1 }, { id: '' }].map(normalizePayslip)).toEqual([null, null, null, null, null]);
  });

  it('tells equal payslips field by field', () => {
    const a = slip({ submittedBy: '会计' });
    expect(equalPayslips(a, { ...a, amounts: { ...a.amounts } })).toBe(true);
    for (const change of [{ status: '待审批' }, { submittedBy: '' }, { amounts: { ...a.amounts, note: 'x' } }, { net: 1 }, { financeRecordId: 'fr' }] as Partial<Payslip>[]) {
      expect(equalPayslips(a, { ...a, ...change })).toBe(false);
    }
  });

  it('round-trips the flat wire form', () => {
    const s = withAmounts(slip({ submittedBy: '会计', submittedAt: '2028/2/15 10:00:00' }), { overtime: 12.5, note: '加班' });
    const wire = toWire(s);
    expect(Object.keys(wire)).toEqual([
      'id', 'month', 'employeeId', 'name', 'post', 'base', 'fullAttendance', 'overtime', 'deduction', 'net', 'status', 'note',
      'submittedBy', 'submittedAt', 'reviewedBy', 'reviewedAt', 'rejectReason', 'paidBy', 'paidAt', 'accountId', 'financeRecordId',
    ]);
    expect(normalizePayslip(wire)).toEqual(s);
  });
});

describe('a month', () => {
  const d = slip({ id: 'a' });
  const approved = slip({ id: 'b', reviewedBy: '店长' });
  const pending = slip({ id: 'c', status: '待审批' });
  const rejected = slip({ id: 'd', status: '已驳回', reviewedBy: '店长' });
  const paid = slip({ id: 'e', status: '已发放' });
  it.each([
    [[], 'empty'],
    [[d], 'draft'],
    [[d, approved], 'approved'],
    [[approved, pending], 'pending'],
    [[rejected], 'rejected'],
    [[rejected, d], 'draft'],
    [[rejected, approved], 'approved'],
    [[pending, rejected], 'pending'],
    [[paid, d, pending], 'paid'],
  ] as const)('phase of %#', (slips, phase) => {
    expect(payrollPhase(slips)).toBe(phase);
  });

  it('sums net pay in fen', () => {
    const slips = [slip({ id: 'a', net: 3000.1 }), slip({ id: 'b', net: 2500.2, status: '待审批' }), slip({ id: 'c', net: 1800.7, status: '已发放' })];
    expect(payrollStatsOf(slips)).toEqual({ count: 3, total: 7301, draft: 1, pending: 1, paid: 1, rejected: 0 });
  });
});

const employee = (id: string, name: string, hireDate: string, leaveDate?: string): Employee => ({
  id, code: id, name, post: '网管', dept: '', store: 's1', hireDate, regularDate: hireDate, baseSalary: 4000, phone: '', idCard: '', emergency: '',
  status: leaveDate ? '离职' : '在职', userId: null, note: '', ...(leaveDate ? { leaveDate } : {}),
});

describe('generating a month', () => {
  const staff = [
    employee('e_full', '全月', '2025-01-01'),
    employee('e_hire', '新人', '2028-02-10'),
    employee('e_gone1', '一号走', '2025-01-01', '2028-02-01'),
    employee('e_gone2', '二号走', '2025-01-01', '2028-02-02'),
    employee('e_march', '三月来', '2028-03-01'),
    employee('e_later', '后来走', '2025-01-01', '2028-04-01'),
  ];

  it('makes drafts for who works in the month and warns about partial months (leap February)', () => {
    const plan = planGeneration('2028-02', staff, []);
    if ('error' in plan) throw new Error(plan.error);
    expect(plan.slips.map((s) => s.employeeId)).toEqual(['e_full', 'e_hire', 'e_gone2', 'e_later']);
    expect(plan.created).toHaveLength(4);
    expect(plan.slips[1]).toMatchObject({ id: 'slip_2028-02_e_hire', amounts: { base: 4000, fullAttendance: 0, overtime: 0, deduction: 0, note: '' }, net: 4000, status: '草稿' });
    expect(plan.warnings).toEqual([
      '新人：月中入职（入职日期 2028-02-10），本月在职 20 天，金额仍取基本工资，请手动折算。',
      '二号走：已离职（离职日期 2028-02-02），本月在职 2 天，金额仍取基本工资，请手动折算。',
    ]);
  });

  it('keeps existing payslips as they are, adds the missing, removes unpaid ones without working time', () => {
    const kept = withAmounts(slip({ id: 'slip_2028-02_e_full', employeeId: 'e_full', status: '待审批' }), { overtime: 120.5 });
    const stale = slip({ id: 'slip_2028-02_e_march', employeeId: 'e_march', name: '三月来' });
    const gone = slip({ id: 'slip_2028-02_e_x', employeeId: 'e_x', name: '查无此人' });
    const paidGone = slip({ id: 'slip_2028-02_e_gone1', employeeId: 'e_gone1', status: '已发放' });
    const plan = planGeneration('2028-02', staff, [kept, stale, gone, paidGone]);
    if ('error' in plan) throw new Error(plan.error);
    expect(plan.slips[0]).toBe(kept);
    expect(plan.created.map((s) => s.employeeId)).toEqual(['e_hire', 'e_gone2', 'e_later']);
    expect(plan.removed.map((s) => s.name)).toEqual(['三月来', '查无此人']);
  });

  it.each([
    ['nobody works in the month', '2024-01', '本月没有在职员工（无人在本月有工作时间）'],
    ['an invalid month', '2028-13', '月份格式不正确'],
  ])('refuses when %s', (_name, month, error) => {
    expect(planGeneration(month, staff, [])).toEqual({ error });
  });
});

describe('month-level transitions', () => {
  const at = '2028/2/15 10:00:00';
  const month = [
    slip({ id: 'a', rejectReason: '旧理由', status: '已驳回', reviewedBy: '店长' }),
    slip({ id: 'b' }),
    slip({ id: 'c', status: '已发放' }),
  ];

  it('submits drafts and rejected ones, clearing the reason', () => {
    const r = submitSlips(month, '会计', at);
    if (!r.ok) throw new Error(r.error);
    expect(r.changed.map((s) => [s.id, s.status, s.submittedBy, s.submittedAt, s.rejectReason])).toEqual([
      ['a', '待审批', '会计', at, ''],
      ['b', '待审批', '会计', at, ''],
    ]);
  });

  it('approves and rejects only what awaits approval, changing only the review fields', () => {
    const waiting = [slip({ id: 'a', status: '待审批', submittedBy: '会计' }), slip({ id: 'b' })];
    const ok = approveSlips(waiting, '店长', at);
    if (!ok.ok) throw new Error(ok.error);
    expect(ok.changed).toEqual([{ ...waiting[0], status: '草稿', reviewedBy: '店长', reviewedAt: at }]);
    const no = rejectSlips(waiting, '店长', at, '  金额有误 ');
    if (!no.ok) throw new Error(no.error);
    expect(no.changed).toEqual([{ ...waiting[0], status: '已驳回', reviewedBy: '店长', reviewedAt: at, rejectReason: '金额有误' }]);
  });

  it('pays approved drafts and revokes back to plain drafts', () => {
    const approved = slip({ id: 'a', reviewedBy: '店长', reviewedAt: at, submittedBy: '会计', submittedAt: at });
    const paid = paySlips([approved, slip({ id: 'b' })], '会计', at, 'acc_1', 'fr_1');
    if (!paid.ok) throw new Error(paid.error);
    expect(paid.changed).toEqual([{ ...approved, status: '已发放', paidBy: '会计', paidAt: at, accountId: 'acc_1', financeRecordId: 'fr_1' }]);
    const back = revokeSlips(paid.changed);
    if (!back.ok) throw new Error(back.error);
    expect(back.changed).toEqual([{ ...approved, reviewedBy: '', reviewedAt: '', submittedBy: '', submittedAt: '' }]);
  });

  it.each([
    ['submit', () => submitSlips([slip({ status: '待审批' })], '会计', at), '没有可提交的工资单'],
    ['approve', () => approveSlips([slip()], '店长', at), '没有待审批的工资单'],
    ['reject without pending', () => rejectSlips([slip()], '店长', at, '理由'), '没有待审批的工资单'],
    ['reject without a reason (checked first)', () => rejectSlips([slip()], '店长', at, '   '), '请填写驳回理由'],
    ['pay without approval', () => paySlips([slip(), slip({ status: '待审批', reviewedBy: 'x' })], '会计', at, 'company', 'fr'), '没有可发放的工资单（需先审批通过）'],
    ['revoke without payment', () => revokeSlips([slip()]), '该月没有已发放的工资单'],
  ])('%s fails', (_name, run, error) => {
    expect(run()).toEqual({ ok: false, error });
  });
});

describe('the overrides record', () => {
  const a = slip({ id: 'a' });
  const b = slip({ id: 'b' });

  it('reads the older months form into pending', () => {
    const o = migratePayrollOverrides({ months: { '2028-02': [toWire(a), { id: '' }, 'x'] }, deleted: ['z'] });
    expect(o.months).toBeUndefined();
    expect(payrollOverridesOf(o)).toMatchObject({ pending: { a }, deleted: ['z'] });
    expect(payrollOverridesOf(migratePayrollOverrides({ pending: 'junk', months: { m: [toWire(a)] } }))).toMatchObject({ pending: {} });
  });

  it('lays pending payslips over the service and retires what the service holds', () => {
    const changed = withAmounts(a, { overtime: 5 });
    const o: Record<string, unknown> = {};
    queuePayslips(o, [changed, slip({ id: 'new' })], 'u1');
    queueDeletions(o, ['b'], 'u1');
    expect(mergePayslips([a, b, slip({ id: 'c' })], o).map((s) => [s.id, s.net])).toEqual([
      ['a', 4005],
      ['c', 4000],
      ['new', 4000],
    ]);
    // The service now holds the new one and the change; b is still there.
    expect(retirePayslips(o, [changed, b, slip({ id: 'new' })])).toBe(true);
    expect(payrollOverridesOf(o)).toMatchObject({ pending: {}, deleted: ['b'], authors: { b: 'u1' } });
    expect(retirePayslips(o, [changed])).toBe(true);
    expect(o).toEqual({ pending: {}, deleted: [] });
  });

  it('withdraws a queued deletion when the payslip is queued again', () => {
    const o: Record<string, unknown> = {};
    queueDeletions(o, ['a'], 'u1');
    queuePayslips(o, [a], 'u1');
    expect(mergePayslips([], o).map((s) => s.id)).toEqual(['a']);
  });

  it("pushes only the signed-in user's queued payslips and retires exactly what was sent", () => {
    const o: Record<string, unknown> = {};
    queuePayslips(o, [a], 'u1');
    queuePayslips(o, [b], 'u2');
    queueDeletions(o, ['gone'], 'u1');
    const sent = payrollPayload(o, 'u1');
    expect(sent).toEqual({ payslips: [toWire(a)], deleted: ['gone'] });
    // a changes again while the push is under way: the newer copy stays queued.
    const newer = withAmounts(a, { deduction: 1 });
    queuePayslips(o, [newer], 'u1');
    expect(retireSent(o, sent)).toBe(true);
    expect(payrollOverridesOf(o)).toMatchObject({ pending: { a: newer, b }, deleted: [] });
  });
});

describe('local date-time texts', () => {
  it('orders by time, not by text', () => {
    expect(localTimeValue('2026/10/1 08:00:00')).toBeGreaterThan(localTimeValue('2026/9/30 23:59:59'));
    expect(localTimeValue('2026/10/1 下午2:05:00')).toBe(new Date(2026, 9, 1, 14, 5, 0).getTime());
    expect(localTimeValue('2026-10-01 09:30:05')).toBe(new Date(2026, 9, 1, 9, 30, 5).getTime());
    expect(Number.isNaN(localTimeValue('昨天'))).toBe(true);
    expect(latestTime(['2026/9/30 23:59:59', '2026/10/1 00:00:01', '坏的', '2026/10/1 00:00:00'])).toBe('2026/10/1 00:00:01');
  });
});
