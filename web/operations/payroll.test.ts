import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { deferred, installFakeService, type FakeService } from '../stores/fakeService';
import { resetUnsavedForTests } from '../stores/overridesStorage';
import { newPayslip, toWire, withAmounts, type Payslip } from './payrollModel';

const KEY = 'norvale.payroll.overrides';
const FINANCE_KEY = 'norvale.finance.overrides';
const MONTH = '2028-02';

type Wire = Record<string, unknown> & { id: string; month: string; status: string };

let service: FakeService;
/** The payslips the fake data service holds, by id. */
let held: Map<string, Wire>;
/** Decides a POSTed payslip: an error text refuses it. */
let judge: (slip: Wire) => string | null;
let employees: unknown[];

const slip = (employeeId: string, over: Partial<Payslip> = {}): Payslip => ({
  ...newPayslip({ id: employeeId, name: `员工${employeeId}`, post: '网管', baseSalary: 4000 }, MONTH),
  ...over,
});
const hold = (...slips: Payslip[]) => {
  for (const s of slips) held.set(s.id, toWire(s) as Wire);
};

async function payroll() {
  vi.resetModules();
  const mod = await import('./payroll');
  const ledger = await import('../money/ledger');
  await mod.reloadPayroll();
  return { ...mod, ledger };
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? '{}') as { pending?: Record<string, Wire>; deleted?: string[] };
const financeQueued = () => JSON.parse(localStorage.getItem(FINANCE_KEY) ?? '{}') as { added?: Array<Record<string, unknown>>; deleted?: string[] };
const posted = () => service.requests.filter((r) => r.method === 'POST' && r.path === '/payslips').map((r) => r.body as Wire);

beforeEach(() => {
  localStorage.clear();
  resetUnsavedForTests();
  setToken('t');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_acc', name: '会计' }));
  service = installFakeService();
  held = new Map();
  judge = () => null;
  employees = [
    { id: 'e1', code: 'A001', name: '张三', post: '网管', hireDate: '2025-01-01', baseSalary: 4000, status: '在职' },
    { id: 'e2', code: 'A002', name: '李四', post: '收银员', hireDate: '2028-02-10', baseSalary: 3600, status: '试用' },
    { id: 'e3', code: 'A003', name: '王五', post: '保洁', hireDate: '2025-01-01', baseSalary: 3000, status: '离职', leaveDate: '2028-02-01' },
  ];
  service.on('GET', '/employees', () => employees);
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/finance', () => []);
  service.on('GET', '/accounts', () => []);
  service.on('POST', '/sync/push', () => ({ ok: true }));
  service.on('GET', '/payslips', () => [...held.values()].map((s) => ({ ...s })));
  service.on('POST', '/payslips', ({ body }) => {
    const wire = body as Wire;
    const error = judge(wire);
    if (error) return { ok: false, error };
    held.set(wire.id, { ...wire });
    return { ok: true };
  });
  service.on('DELETE', `/payslips/month/${MONTH}`, () => {
    for (const [id, s] of held) if (s.month === MONTH && s.status !== '已发放') held.delete(id);
    return { ok: true };
  });
  service.on('POST', '/sync/payslips', ({ body }) => {
    const { payslips, deleted } = body as { payslips: Wire[]; deleted: string[] };
    const refused: string[] = [];
    for (const s of payslips) {
      if (judge(s)) refused.push(s.id);
      else held.set(s.id, { ...s });
    }
    for (const id of deleted) held.delete(id);
    return { ok: true, refused };
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  setToken(null);
});

describe('loading', () => {
  it('lays pending payslips over the service, shows them by month and prunes what the service holds', async () => {
    const mine = withAmounts(slip('e1'), { overtime: 100 });
    hold(slip('e1'), slip('e2'), slip('e9', { month: '2028-01', id: 'slip_2028-01_e9' }));
    localStorage.setItem(KEY, JSON.stringify({ pending: { [mine.id]: toWire(mine), [slip('e2').id]: toWire(slip('e2')) }, deleted: ['slip_gone'] }));
    const p = await payroll();
    expect(p.getPayslips(MONTH).map((s) => [s.employeeId, s.net])).toEqual([
      ['e1', 4100],
      ['e2', 4000],
    ]);
    expect(p.payslipMonths()).toEqual(['2028-02', '2028-01']);
    expect(p.payrollStats(MONTH)).toMatchObject({ count: 2, total: 8100, draft: 2 });
    // e2's copy is the service's already; the deletion of an id the service lacks is done.
    expect(Object.keys(stored().pending ?? {})).toEqual([mine.id]);
    expect(stored().deleted).toEqual([]);
  });

  it('keeps the payslip objects a reload finds unchanged', async () => {
    hold(slip('e1'), slip('e2'));
    const p = await payroll();
    const [first, second] = p.getPayslips(MONTH);
    hold(withAmounts(slip('e2'), { overtime: 1 }));
    await p.reloadPayroll();
    const [again, changed] = p.getPayslips(MONTH);
    expect(again).toBe(first);
    expect(changed).not.toBe(second);
    expect(changed.net).toBe(4001);
  });

  it('reads the older months form and shows the queued payslips alone while the service is down', async () => {
    hold(slip('e1'));
    localStorage.setItem(KEY, JSON.stringify({ months: { [MONTH]: [toWire(slip('e2'))] } }));
    service.setDown(true);
    const p = await payroll();
    expect(p.isPayrollOffline()).toBe(true);
    expect(p.getPayslips(MONTH).map((s) => s.employeeId)).toEqual(['e2']);
    expect(p.hasLocalChanges()).toBe(true);
  });
});

describe('generating', () => {
  it('makes a payslip for each employee with working time and pushes it', async () => {
    const p = await payroll();
    const result = await p.generateMonth(MONTH);
    expect(result).toEqual({
      ok: true,
      count: 2,
      warnings: ['李四：月中入职（入职日期 2028-02-10），本月在职 20 天，金额仍取基本工资，请手动折算。'],
      removed: [],
    });
    expect(p.getPayslips(MONTH).map((s) => [s.id, s.amounts.base])).toEqual([
      ['slip_2028-02_e1', 4000],
      ['slip_2028-02_e2', 3600],
    ]);
    expect([...held.keys()].sort()).toEqual(['slip_2028-02_e1', 'slip_2028-02_e2']);
    expect(stored().pending).toEqual({});
  });

  it('regenerates keeping entered amounts and any status, adding the missing and removing who has no working time', async () => {
    const entered = withAmounts(slip('e1', { status: '待审批', submittedBy: '会计' }), { overtime: 120.5, note: '夜班' });
    hold(entered, slip('e3', { name: '王五' }));
    service.on('DELETE', '/payslips/slip_2028-02_e3', () => {
      held.delete('slip_2028-02_e3');
      return { ok: true };
    });
    const p = await payroll();
    const result = await p.generateMonth(MONTH);
    expect(result).toMatchObject({ ok: true, count: 2, removed: ['王五'] });
    await p.payrollIdle();
    expect(p.getPayslips(MONTH).find((s) => s.employeeId === 'e1')).toEqual(entered);
    expect(posted().map((s) => s.id)).toEqual(['slip_2028-02_e2']);
    expect([...held.keys()].sort()).toEqual(['slip_2028-02_e1', 'slip_2028-02_e2']);
    expect(stored()).toEqual({ pending: {}, deleted: [] });
  });

  it('acts on a fresh read: a payslip another machine made meanwhile is kept, not made again', async () => {
    const p = await payroll();
    hold(withAmounts(slip('e1'), { fullAttendance: 200 }));
    await p.generateMonth(MONTH);
    expect(p.getPayslips(MONTH).find((s) => s.employeeId === 'e1')?.net).toBe(4200);
    expect(posted().map((s) => s.id)).toEqual(['slip_2028-02_e2']);
  });

  it.each([
    ['generateMonth', (p: Awaited<ReturnType<typeof payroll>>) => p.generateMonth(MONTH)],
    ['submitForApproval', (p: Awaited<ReturnType<typeof payroll>>) => p.submitForApproval(MONTH, '会计')],
    ['approveAll', (p: Awaited<ReturnType<typeof payroll>>) => p.approveAll(MONTH, '店长')],
    ['rejectAll', (p: Awaited<ReturnType<typeof payroll>>) => p.rejectAll(MONTH, '店长', '理由')],
    ['payAll', (p: Awaited<ReturnType<typeof payroll>>) => p.payAll(MONTH, '会计', 'company')],
    ['revokePayment', (p: Awaited<ReturnType<typeof payroll>>) => p.revokePayment(MONTH)],
    ['resetMonth', (p: Awaited<ReturnType<typeof payroll>>) => p.resetMonth(MONTH)],
  ])('%s fails while the data service is down, and changes nothing', async (_name, run) => {
    hold(slip('e1', { status: '待审批' }));
    const p = await payroll();
    service.setDown(true);
    expect(await run(p)).toEqual({ ok: false, error: '数据服务不可用，工资表需联网后操作' });
    expect(stored()).toEqual({});
    expect(financeQueued().added ?? []).toEqual([]);
  });
});

describe('amounts', () => {
  it('rounds typed amounts to the fen, recomputes net and sends the payslip', async () => {
    hold(slip('e1'));
    const p = await payroll();
    expect(p.updateAmounts(MONTH, 'slip_2028-02_e1', { overtime: 12.345, deduction: 2.5 })).toEqual({ ok: true });
    expect(p.getPayslips(MONTH)[0]).toMatchObject({ amounts: { overtime: 12.35, deduction: 2.5 }, net: 4009.85 });
    await p.payrollIdle();
    expect(held.get('slip_2028-02_e1')).toMatchObject({ overtime: 12.35, net: 4009.85 });
    expect(stored().pending).toEqual({});
  });

  it('sends a burst of note keystrokes as few requests, ending with the last text', async () => {
    hold(slip('e1'));
    const p = await payroll();
    for (const note of ['夜', '夜班', '夜班补贴']) p.updateAmounts(MONTH, 'slip_2028-02_e1', { note });
    await p.payrollIdle();
    expect(posted().length).toBeLessThanOrEqual(2);
    expect(held.get('slip_2028-02_e1')?.note).toBe('夜班补贴');
  });

  it('stays editable offline and keeps the change queued', async () => {
    hold(slip('e1'));
    const p = await payroll();
    service.setDown(true);
    expect(p.updateAmounts(MONTH, 'slip_2028-02_e1', { fullAttendance: 300 })).toEqual({ ok: true });
    await p.payrollIdle();
    expect(stored().pending?.['slip_2028-02_e1']).toMatchObject({ amounts: { fullAttendance: 300 }, net: 4300 });
    await p.reloadPayroll();
    expect(p.getPayslips(MONTH)[0].net).toBe(4300);
  });

  it('keeps showing what the service confirmed when a later load cannot reach it', async () => {
    hold(slip('e1'), slip('e2'));
    service.on('DELETE', '/payslips/slip_2028-02_e2', () => {
      held.delete('slip_2028-02_e2');
      return { ok: true };
    });
    employees = employees.filter((e) => (e as { id: string }).id !== 'e2');
    const p = await payroll();
    p.updateAmounts(MONTH, 'slip_2028-02_e1', { overtime: 50 });
    await p.generateMonth(MONTH);
    await p.payrollIdle();
    expect(stored()).toEqual({ pending: {}, deleted: [] });
    service.setDown(true);
    await p.reloadPayroll();
    expect(p.isPayrollOffline()).toBe(true);
    expect(p.getPayslips(MONTH).map((s) => [s.employeeId, s.net])).toEqual([['e1', 4050]]);
  });

  it.each([
    ['an unknown id', 'slip_x', '工资单不存在'],
    ['a paid payslip', 'slip_2028-02_e1', '已发放的工资单不能修改'],
  ])('refuses %s', async (_name, id, error) => {
    hold(slip('e1', { status: '已发放' }));
    const p = await payroll();
    expect(p.updateAmounts(MONTH, id, { base: 1 })).toEqual({ ok: false, error });
  });

  it("drops a change the service refuses, and the service's version shows", async () => {
    hold(slip('e1'));
    judge = () => '已发放的工资单不能修改';
    const p = await payroll();
    p.updateAmounts(MONTH, 'slip_2028-02_e1', { base: 9000 });
    await p.payrollIdle();
    expect(stored().pending).toEqual({});
    expect(p.getPayslips(MONTH)[0].amounts.base).toBe(4000);
  });
});

describe('approval', () => {
  it('submits, rejects with a reason, resubmits and approves', async () => {
    hold(slip('e1'), slip('e2'));
    const p = await payroll();
    expect(await p.submitForApproval(MONTH, '会计')).toEqual({ ok: true, count: 2 });
    expect(await p.rejectAll(MONTH, '店长', '  ')).toEqual({ ok: false, error: '请填写驳回理由' });
    expect(p.getPayslips(MONTH).every((s) => s.status === '待审批')).toBe(true);
    expect(await p.rejectAll(MONTH, '店长', ' 加班费有误 ')).toEqual({ ok: true, count: 2 });
    expect(held.get('slip_2028-02_e1')).toMatchObject({ status: '已驳回', rejectReason: '加班费有误', reviewedBy: '店长' });
    expect(await p.submitForApproval(MONTH, '会计')).toEqual({ ok: true, count: 2 });
    expect(held.get('slip_2028-02_e1')).toMatchObject({ status: '待审批', rejectReason: '' });
    expect(await p.approveAll(MONTH, '店长')).toEqual({ ok: true, count: 2 });
    expect(held.get('slip_2028-02_e2')).toMatchObject({ status: '草稿', reviewedBy: '店长' });
    expect(await p.approveAll(MONTH, '店长')).toEqual({ ok: false, error: '没有待审批的工资单' });
  });

  it('approves what the service holds now, not a stale copy', async () => {
    hold(slip('e1', { status: '待审批' }));
    const p = await payroll();
    // Another machine has rejected the month meanwhile.
    hold(slip('e1', { status: '已驳回', reviewedBy: '老板', rejectReason: '重做' }));
    expect(await p.approveAll(MONTH, '店长')).toEqual({ ok: false, error: '没有待审批的工资单' });
    expect(p.getPayslips(MONTH)[0].status).toBe('已驳回');
  });

  it('sends a month in one request and only part of it may be refused', async () => {
    hold(slip('e1', { status: '待审批' }), slip('e2', { status: '待审批' }));
    judge = (s) => (s.employeeId === 'e2' ? '该工资单已被修改' : null);
    const p = await payroll();
    expect(await p.approveAll(MONTH, '店长')).toEqual({ ok: false, error: '该工资单已被修改' });
    expect(held.get('slip_2028-02_e1')?.status).toBe('草稿');
    expect(p.getPayslips(MONTH).map((s) => s.status)).toEqual(['草稿', '待审批']);
    expect(stored().pending).toEqual({});
  });

  it("fails with the service's error when it refuses a transition", async () => {
    hold(slip('e1', { status: '待审批' }));
    judge = () => '没有审批工资单的权限';
    const p = await payroll();
    expect(await p.approveAll(MONTH, '收银')).toEqual({ ok: false, error: '没有审批工资单的权限' });
    expect(p.getPayslips(MONTH)[0].status).toBe('待审批');
    expect(stored().pending).toEqual({});
  });
});

describe('paying and revoking', () => {
  const approved = (id: string, net: number) => withAmounts(slip(id, { reviewedBy: '店长', reviewedAt: '2028/2/15 09:00:00', submittedBy: '会计' }), { base: net });

  it('books one expense for the month first, then marks the approved payslips paid', async () => {
    hold(approved('e1', 3000.1), approved('e2', 2500.2), slip('e3', { status: '已驳回' }));
    const p = await payroll();
    const result = await p.payAll(MONTH, '会计', 'acc_bank');
    expect(result).toEqual({ ok: true, count: 2, amount: 5500.3 });
    const [record] = financeQueued().added ?? [];
    expect(record).toMatchObject({ date: '2028-02-18', kind: 'expense', category: '人力成本', item: '员工工资', amount: 5500.3, account: 'acc_bank', note: '2028-02 月工资发放（2 人）' });
    for (const id of ['slip_2028-02_e1', 'slip_2028-02_e2']) {
      expect(held.get(id)).toMatchObject({ status: '已发放', paidBy: '会计', accountId: 'acc_bank', financeRecordId: record.id });
    }
    expect(held.get('slip_2028-02_e3')?.status).toBe('已驳回');
    expect(stored().pending).toEqual({});
  });

  it('changes nothing when the ledger refuses (approved net pay of 0)', async () => {
    hold(withAmounts(approved('e1', 0), { deduction: 50 }));
    const p = await payroll();
    expect(await p.payAll(MONTH, '会计', 'company')).toEqual({ ok: false, error: '金额必须大于 0' });
    expect(held.get('slip_2028-02_e1')?.status).toBe('草稿');
    expect(stored()).toEqual({});
    expect(posted()).toEqual([]);
  });

  it('removes the booked expense and fails with the error when the service refuses the paid payslips', async () => {
    hold(approved('e1', 3000), approved('e2', 2000));
    judge = (s) => (s.status === '已发放' ? '该月工资已由他人发放' : null);
    const p = await payroll();
    expect(await p.payAll(MONTH, '会计', 'company')).toEqual({ ok: false, error: '该月工资已由他人发放' });
    const finance = financeQueued();
    expect(finance.added).toEqual([]);
    expect(p.ledger.listAllRecords()).toEqual([]);
    expect(p.getPayslips(MONTH).map((s) => [s.status, s.reviewedBy])).toEqual([
      ['草稿', '店长'],
      ['草稿', '店长'],
    ]);
    // The month went in one request; the reason came from sending one refused payslip alone.
    expect(service.log().filter((l) => l.startsWith('POST /sync/payslips') || l.startsWith('POST /payslips'))).toEqual(['POST /sync/payslips', 'POST /payslips']);
  });

  it('revokes by removing the expense first, back to plain drafts', async () => {
    hold(approved('e1', 3000));
    const p = await payroll();
    await p.payAll(MONTH, '会计', 'company');
    const id = financeQueued().added?.[0].id as string;
    let removedBeforePost = false;
    judge = (s) => {
      if (s.status === '草稿') removedBeforePost = (financeQueued().added ?? []).length === 0;
      return null;
    };
    expect(await p.revokePayment(MONTH)).toEqual({ ok: true });
    expect(removedBeforePost).toBe(true);
    expect(financeQueued().added).toEqual([]);
    expect(p.ledger.listAllRecords().some((r) => r.id === id)).toBe(false);
    expect(held.get('slip_2028-02_e1')).toMatchObject({ status: '草稿', reviewedBy: '', reviewedAt: '', submittedBy: '', submittedAt: '', paidBy: '', paidAt: '', accountId: '', financeRecordId: '' });
    expect(await p.revokePayment(MONTH)).toEqual({ ok: false, error: '该月没有已发放的工资单' });
  });

  it('books the expense again when the service refuses the revocation', async () => {
    hold(approved('e1', 3000));
    const p = await payroll();
    await p.payAll(MONTH, '会计', 'company');
    const booked = financeQueued().added?.[0];
    judge = () => '没有权限';
    expect(await p.revokePayment(MONTH)).toEqual({ ok: false, error: '没有权限' });
    expect(financeQueued().added).toEqual([booked]);
  });
});

describe('clearing and pushing', () => {
  it('clears the unpaid payslips of a month and keeps the paid ones', async () => {
    hold(slip('e1'), slip('e2', { status: '已发放' }));
    const p = await payroll();
    expect(await p.resetMonth(MONTH)).toEqual({ ok: true, count: 1 });
    expect(p.getPayslips(MONTH).map((s) => s.employeeId)).toEqual(['e2']);
    expect(stored()).toEqual({ pending: {}, deleted: [] });
    expect([...held.keys()]).toEqual(['slip_2028-02_e2']);
  });

  it('pushes only the queued payslips, and a refused one leaves the queue for the service version', async () => {
    hold(slip('e1'), slip('e2', { status: '已发放' }));
    const p = await payroll();
    service.setDown(true);
    p.updateAmounts(MONTH, 'slip_2028-02_e1', { overtime: 10 });
    await p.payrollIdle();
    // A stale copy of e2 queued before it was paid elsewhere.
    const stale = withAmounts(slip('e2'), { overtime: 5 });
    const queued = stored();
    localStorage.setItem(KEY, JSON.stringify({ ...queued, pending: { ...queued.pending, [stale.id]: toWire(stale) } }));
    service.setDown(false);
    judge = (s) => (held.get(s.id)?.status === '已发放' ? '已发放的工资单不能修改' : null);
    const exported = p.exportPayrollState();
    expect(exported.payslips.map((s) => s.id).sort()).toEqual(['slip_2028-02_e1', 'slip_2028-02_e2']);
    expect(await p.pushPayrollQueue()).toEqual({ ok: true });
    await p.payrollIdle();
    expect(stored().pending).toEqual({});
    expect(held.get('slip_2028-02_e2')?.status).toBe('已发放');
    expect(p.getPayslips(MONTH).find((s) => s.employeeId === 'e2')?.status).toBe('已发放');
    expect(held.get('slip_2028-02_e1')?.overtime).toBe(10);
  });

  it('leaves a payslip out of the push while it is being sent on its own', async () => {
    hold(slip('e1'));
    const p = await payroll();
    const release = deferred<unknown>();
    service.on('POST', '/payslips', async ({ body }) => {
      await release.promise;
      held.set((body as Wire).id, body as Wire);
      return { ok: true };
    });
    p.updateAmounts(MONTH, 'slip_2028-02_e1', { overtime: 10 });
    await vi.waitFor(() => expect(posted()).toHaveLength(1));
    expect(p.exportPayrollState()).toEqual({ payslips: [], deleted: [] });
    release.resolve(undefined);
    await p.payrollIdle();
    expect(stored().pending).toEqual({});
  });

  it('hands the engine an export of the pending payslips only, and retires exactly what it sent', async () => {
    hold(slip('e1'), slip('e2'));
    const p = await payroll();
    expect(p.exportPayrollState()).toEqual({ payslips: [], deleted: [] });
    service.setDown(true);
    p.updateAmounts(MONTH, 'slip_2028-02_e1', { overtime: 10 });
    await p.payrollIdle();
    const body = p.exportPayrollState();
    expect(body.payslips.map((s) => s.id)).toEqual(['slip_2028-02_e1']);
    p.updateAmounts(MONTH, 'slip_2028-02_e1', { overtime: 20 });
    await p.payrollIdle();
    p.acceptPayrollPushAnswer({ ok: true, refused: [] }, body);
    expect(stored().pending?.['slip_2028-02_e1']).toMatchObject({ amounts: { overtime: 20 } });
  });
});
