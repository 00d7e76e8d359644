// The payroll store against the real data service and its payslip rules: an accountant prepares
// and pays, a manager approves without the right to edit payroll, and what one page holds stale
// never undoes what another did. Each "page" is a fresh module graph signed in as one person.

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addServiceUser,
  callService,
  freshDataDir,
  removeDataDir,
  SERVICE_AVAILABLE,
  signIn,
  signInPageStorage,
  startDataService,
  type RunningService,
  type ServiceUser,
} from '../testing/dataServiceProcess';

const PASSWORD = `payroll-${Math.random().toString(36).slice(2)}`;
const MONTH = '2028-02';

let service: RunningService;
let dataDir = '';
let owner = '';

const api = (method: string, path: string, token: string, body?: unknown) => callService(service.origin, method, path, token, body);

async function servicePayslips(): Promise<Record<string, Record<string, unknown>>> {
  const list = (await (await fetch(`${service.origin}/api/payslips`, { headers: { Authorization: `Bearer ${owner}` } })).json()) as Array<Record<string, unknown>>;
  return Object.fromEntries(list.map((s) => [String(s.id), s]));
}

type Person = ServiceUser;

const person = (username: string, name: string, role: string) => addServiceUser(service.origin, owner, username, name, role);

/** A page signed in as `who`: fresh modules over local storage of its own. */
async function openPage(who: Person) {
  vi.resetModules();
  signInPageStorage(service.origin, who);
  const payroll = await import('./payroll');
  const ledger = await import('../money/ledger');
  await payroll.reloadPayroll();
  return { ...payroll, ledger };
}

let accountant: Person;
let manager: Person;
let cashier: Person;

describe.skipIf(!SERVICE_AVAILABLE)('payroll against the data service', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    owner = await signIn(service.origin, 'admin', PASSWORD);
    await api('POST', '/seed/roles', owner, {});
    accountant = await person('kuaiji', '钱会计', 'accountant');
    manager = await person('dianzhang', '周店长', 'manager');
    cashier = await person('shouyin', '吴收银', 'cashier');
    const employees = [
      { id: 'e1', code: 'A001', name: '张三', post: '网管', dept: '技术部', store: 's1', hireDate: '2025-01-01', baseSalary: 4000, phone: '', status: '在职', note: '' },
      { id: 'e2', code: 'A002', name: '李四', post: '收银员', dept: '营运部', store: 's1', hireDate: '2028-02-10', baseSalary: 3600, phone: '', status: '试用', note: '' },
    ];
    const answer = await api('POST', '/sync/employees', owner, { employees, deleted: [] });
    expect(answer.ok, JSON.stringify(answer)).toBe(true);
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    if (dataDir) removeDataDir(dataDir);
  });

  beforeEach(() => {
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it('goes from generation to payment under the rules of who may do what, and clearing keeps paid payslips', async () => {
    const clerk = await openPage(accountant);
    expect(await clerk.generateMonth(MONTH)).toMatchObject({ ok: true, count: 2 });
    expect(clerk.updateAmounts(MONTH, `slip_${MONTH}_e1`, { overtime: 12.345 })).toEqual({ ok: true });
    await clerk.payrollIdle();
    expect((await servicePayslips())[`slip_${MONTH}_e1`]).toMatchObject({ overtime: 12.35, net: 4012.35 });
    expect(await clerk.submitForApproval(MONTH, accountant.name)).toEqual({ ok: true, count: 2 });
    // The accountant may not approve the payroll they prepared.
    expect(await clerk.approveAll(MONTH, accountant.name)).toEqual({ ok: false, error: '没有审批工资单的权限' });
    expect(clerk.getPayslips(MONTH).map((s) => s.status)).toEqual(['待审批', '待审批']);

    const boss = await openPage(manager);
    // A manager approves without the right to edit payroll; an amount change of theirs is refused and dropped.
    expect(boss.updateAmounts(MONTH, `slip_${MONTH}_e2`, { base: 9999 })).toEqual({ ok: true });
    await boss.payrollIdle();
    expect(boss.hasLocalChanges()).toBe(false);
    expect(boss.getPayslips(MONTH).find((s) => s.employeeId === 'e2')?.amounts.base).toBe(3600);
    expect(await boss.approveAll(MONTH, manager.name)).toEqual({ ok: true, count: 2 });

    const payer = await openPage(accountant);
    const paid = await payer.payAll(MONTH, accountant.name, 'company');
    expect(paid).toEqual({ ok: true, count: 2, amount: 7612.35 });
    const held = await servicePayslips();
    expect(held[`slip_${MONTH}_e1`]).toMatchObject({ status: '已发放', reviewedBy: manager.name, paidBy: accountant.name, accountId: 'company' });
    expect(await payer.resetMonth(MONTH)).toEqual({ ok: true, count: 0 });
    expect(Object.keys(await servicePayslips()).filter((id) => id.includes(MONTH))).toHaveLength(2);

    // A cashier reads no payslips at all.
    const desk = await openPage(cashier);
    expect(desk.getPayslips(MONTH)).toEqual([]);
    expect(desk.isPayrollOffline()).toBe(false);

    expect(await payer.revokePayment(MONTH)).toEqual({ ok: true });
    expect((await servicePayslips())[`slip_${MONTH}_e1`]).toMatchObject({ status: '草稿', reviewedBy: '', paidBy: '', financeRecordId: '' });
    expect(payer.ledger.listAllRecords().filter((r) => r.item === '员工工资')).toEqual([]);
  });

  it("a stale page's edit of a month paid meanwhile is refused and the paid month shows; paying it again finds nothing", async () => {
    const month = '2028-03';
    const clerk = await openPage(accountant);
    await clerk.generateMonth(month);
    await clerk.submitForApproval(month, accountant.name);
    const boss = await openPage(manager);
    await boss.approveAll(month, manager.name);

    const stale = await openPage(accountant);
    const before = stale.getPayslips(month);
    expect(before.every((s) => s.reviewedBy === manager.name && s.status === '草稿')).toBe(true);
    const payer = await openPage(accountant);
    expect(await payer.payAll(month, accountant.name, 'company')).toMatchObject({ ok: true, count: 2 });

    // The stale page still shows the month approved: its edit is refused by the data service,
    // leaves its queue, and the paid month shows.
    const first = before[0];
    expect(stale.getPayslips(month).find((s) => s.id === first.id)?.status).toBe('草稿');
    expect(stale.updateAmounts(month, first.id, { overtime: 1 })).toEqual({ ok: true });
    await stale.payrollIdle();
    expect(stale.hasLocalChanges()).toBe(false);
    expect((await servicePayslips())[first.id]).toMatchObject({ status: '已发放', overtime: 0 });
    expect(stale.getPayslips(month).every((s) => s.status === '已发放')).toBe(true);
    expect(await stale.payAll(month, accountant.name, 'company')).toEqual({ ok: false, error: '没有可发放的工资单（需先审批通过）' });
  });
});
