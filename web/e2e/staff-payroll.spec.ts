// The payroll tab against the real data service, on a fixed clock (15 February 2028, a leap
// February): an accountant generates February with partial months, fills in amounts as people
// type them, regenerates and submits; a manager rejects and later approves; the accountant pays
// from a chosen account into the books and revokes it again. Two browsers: a month paid in one is
// not reopened by the other's later push.

import { readFileSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { serviceRecords } from './finance-support';
import {
  ACCOUNTANT,
  amountCell,
  MANAGER,
  openPayroll,
  payrollPage,
  payrollQueue,
  payrollShot,
  preparePayroll,
  reopenPayroll,
  servicePayslips,
  signInOnClock,
  slipRow,
  typeAmount,
  type PayrollEmployee,
} from './payroll-support';
import { expect, test } from './shell-support';

const EMPLOYEES: PayrollEmployee[] = [
  { id: 'e_full', code: 'A001', name: '张全勤', post: '网管', hireDate: '2025-03-01', baseSalary: 4000, status: '在职' },
  { id: 'e_hire', code: 'A002', name: '李新来', post: '收银员', hireDate: '2028-02-10', baseSalary: 3600, status: '试用' },
  { id: 'e_gone1', code: 'A003', name: '王一走', post: '保洁', hireDate: '2025-01-01', baseSalary: 3000, status: '离职', leaveDate: '2028-02-01' },
  { id: 'e_gone2', code: 'A004', name: '赵二走', post: '保洁', hireDate: '2025-01-01', baseSalary: 3000, status: '离职', leaveDate: '2028-02-02' },
  { id: 'e_march', code: 'A005', name: '孙三月', post: '网管', hireDate: '2028-03-01', baseSalary: 4200, status: '试用' },
];
const MONTH = '2028-02';
const slipId = (employeeId: string) => `slip_${MONTH}_${employeeId}`;

const tab = (page: Page) => page.getByTestId('payroll-tab');
const notice = (page: Page) => page.getByTestId('payroll-notice');
const net = (page: Page, employeeId: string) => slipRow(page, employeeId).getByTestId('slip-net');

test('a month of payroll from generation to the books and back', async ({ page, browser, service }) => {
  test.setTimeout(240_000);
  const owner = await preparePayroll(service, EMPLOYEES);

  // ---- the accountant generates February ----------------------------------------------------
  await signInOnClock(page, service, ACCOUNTANT);
  await openPayroll(page);
  await expect(tab(page)).toHaveAttribute('data-phase', 'empty');
  await expect(page.getByRole('combobox', { name: '选择月份' })).toHaveText(MONTH);
  await expect(page.getByTestId('payroll-empty')).toContainText('2028-02 尚未生成工资表');
  await expect(page.getByTestId('payroll-empty')).toContainText('生成后会从员工档案带出姓名、岗位、基本工资');
  await expect(page.getByTestId('payroll-description')).toHaveText('2028-02 · 尚未生成');
  await payrollShot(page, 'payroll-empty');
  await page.getByRole('button', { name: '立即生成' }).click();

  await expect(tab(page)).toHaveAttribute('data-phase', 'draft');
  const warnings = [
    '李新来：月中入职（入职日期 2028-02-10），本月在职 20 天，金额仍取基本工资，请手动折算。',
    '赵二走：已离职（离职日期 2028-02-02），本月在职 2 天，金额仍取基本工资，请手动折算。',
  ];
  await expect(page.getByTestId('payroll-warnings').locator('li')).toHaveText(warnings);
  // No payslip for the one who left on the 1st, nor for March's hire.
  await expect(page.getByTestId('slip-name')).toHaveText(['李新来', '张全勤', '赵二走']);
  await expect(slipRow(page, 'e_hire').getByTestId('partial-badge')).toHaveText('在职 20 天');
  await expect(slipRow(page, 'e_hire').getByTestId('partial-badge')).toHaveAttribute('title', '月中入职（入职日期 2028-02-10），本月在职 20 天，金额需手动折算');
  await expect(slipRow(page, 'e_gone2').getByTestId('partial-badge')).toHaveText('在职 2 天');
  await expect(slipRow(page, 'e_gone2').getByTestId('partial-badge')).toHaveAttribute('title', '月中离职（离职日期 2028-02-02），本月在职 2 天，金额需手动折算');
  await expect(slipRow(page, 'e_full').getByTestId('partial-badge')).toHaveCount(0);
  await expect(page.getByTestId('payroll-description')).toHaveText('2028-02 · 共 3 人 · 金额可直接编辑');
  await expect(page.getByTestId('payroll-steps').locator('li[data-state="current"]')).toHaveText('2填写金额');
  await payrollShot(page, 'payroll-draft-warnings');

  // ---- amounts as people type them --------------------------------------------------------------
  await typeAmount(page, 'e_full', 'fullAttendance', '200');
  await typeAmount(page, 'e_full', 'overtime', '１２０．５', 'Tab');
  await typeAmount(page, 'e_hire', 'base', '2,322.584');
  await typeAmount(page, 'e_hire', 'deduction', 'abc');
  await typeAmount(page, 'e_gone2', 'base', '206.9');
  await typeAmount(page, 'e_gone2', 'overtime', '−50');
  const note = amountCell(page, 'e_full', 'note').locator('input');
  await note.click();
  await note.pressSequentially('夜班补贴');
  await note.press('Tab');
  await expect(amountCell(page, 'e_full', 'overtime').locator('input')).toHaveValue('120.5');
  await expect(amountCell(page, 'e_hire', 'base').locator('input')).toHaveValue('2322.58');
  await expect(amountCell(page, 'e_hire', 'deduction').locator('input')).toHaveValue('');
  await expect(amountCell(page, 'e_gone2', 'overtime').locator('input')).toHaveValue('-50');
  await expect(net(page, 'e_full')).toHaveText('4,320.50');
  await expect(net(page, 'e_hire')).toHaveText('2,322.58');
  await expect(net(page, 'e_gone2')).toHaveText('156.90');
  await expect(page.getByTestId('footer-net')).toHaveText('6,799.98');
  await expect(page.getByTestId('card-total-value')).toHaveText('¥6,799.98');
  await expect.poll(() => payrollQueue(page), { timeout: 15_000 }).toEqual({ pending: {}, deleted: [] });
  const typed = await servicePayslips(service, owner);
  expect(typed[slipId('e_full')]).toMatchObject({ fullAttendance: 200, overtime: 120.5, deduction: 0, net: 4320.5, note: '夜班补贴', status: '草稿' });
  expect(typed[slipId('e_gone2')]).toMatchObject({ base: 206.9, overtime: -50, net: 156.9 });
  expect(Object.keys(typed).sort()).toEqual([slipId('e_full'), slipId('e_gone2'), slipId('e_hire')]);

  // ---- regenerating keeps what was entered ----------------------------------------------------
  await tab(page).getByRole('button', { name: '重新生成', exact: true }).click();
  const regenerate = page.getByTestId('confirm-dialog');
  await expect(regenerate).toContainText(
    '2028-02 的工资单将按员工档案重新核对：补上本月有工作时间的员工，清理没有工作时间的员工；已有的工资单和已填写的金额保持不变。',
  );
  await regenerate.getByRole('button', { name: '重新生成', exact: true }).click();
  await expect(page.getByTestId('payroll-warnings').locator('li')).toHaveText(warnings);
  await page.getByRole('button', { name: '关闭提示' }).click();
  await expect(notice(page)).toHaveCount(0);
  await expect(page.getByTestId('footer-net')).toHaveText('6,799.98');
  await expect(note).toHaveValue('夜班补贴');

  await tab(page).getByRole('button', { name: '提交审批' }).click();
  await expect(tab(page)).toHaveAttribute('data-phase', 'pending');
  await expect(page.getByTestId('card-pending-value')).toHaveText('3 人');
  await expect(page.getByTestId('payroll-table').locator('input')).toHaveCount(0);
  await expect(tab(page).getByRole('button', { name: '审批通过' })).toHaveCount(0);
  await payrollShot(page, 'payroll-pending');

  // ---- the manager: read-only, rejects with a reason ----------------------------------------------
  const manager = await payrollPage(browser, service, MANAGER);
  await expect(tab(manager)).toHaveAttribute('data-phase', 'pending');
  await expect(manager.getByTestId('payroll-table').locator('input')).toHaveCount(0);
  await expect(amountCell(manager, 'e_full', 'fullAttendance')).toHaveText('+200.00');
  await expect(amountCell(manager, 'e_gone2', 'overtime')).toHaveText('-50.00');
  await expect(amountCell(manager, 'e_hire', 'deduction')).toHaveText('—');
  await expect(amountCell(manager, 'e_full', 'note')).toHaveText('夜班补贴');
  await expect(manager.getByTestId('payroll-description')).toHaveText('2028-02 · 共 3 人');
  await expect(tab(manager).getByRole('button', { name: '导出 Excel' })).toHaveCount(0);
  await tab(manager).getByRole('button', { name: '驳回', exact: true }).click();
  const prompt = manager.getByTestId('reject-dialog');
  await expect(prompt).toContainText('请输入驳回理由');
  await prompt.getByRole('button', { name: '驳回', exact: true }).click();
  await expect(prompt.getByRole('alert')).toHaveText('驳回理由不能为空');
  await prompt.getByRole('textbox').fill('李新来的基本工资按 20 天折算有误');
  await prompt.getByRole('button', { name: '驳回', exact: true }).click();
  await expect(tab(manager)).toHaveAttribute('data-phase', 'rejected');
  await expect
    .poll(async () => (await servicePayslips(service, owner))[slipId('e_hire')], { timeout: 15_000 })
    .toMatchObject({ status: '已驳回', reviewedBy: MANAGER.name, rejectReason: '李新来的基本工资按 20 天折算有误' });

  // ---- the accountant corrects and submits again ----------------------------------------------------
  await reopenPayroll(page);
  await expect(tab(page)).toHaveAttribute('data-phase', 'rejected');
  await expect(page.getByTestId('reject-reason')).toHaveText('周店长 驳回了本月工资单：李新来的基本工资按 20 天折算有误');
  await expect(page.getByTestId('payroll-last-action')).toHaveText('周店长 于 2028/2/15 10:00:00 驳回');
  await payrollShot(page, 'payroll-rejected');
  await typeAmount(page, 'e_hire', 'base', '2400');
  await expect(net(page, 'e_hire')).toHaveText('2,400.00');
  await tab(page).getByRole('button', { name: '修改后重新提交' }).click();
  await expect(tab(page)).toHaveAttribute('data-phase', 'pending');

  // ---- the manager approves through the confirmation ------------------------------------------------
  await reopenPayroll(manager);
  await tab(manager).getByRole('button', { name: '审批通过' }).click();
  const approval = manager.getByTestId('confirm-dialog');
  await expect(approval).toContainText('审批通过');
  await expect(approval).toContainText('2028-02 共 3 张工资单，合计 ¥6,877.40。');
  await expect(approval).toContainText('通过后可执行发放。');
  await approval.getByRole('button', { name: '通过', exact: true }).click();
  await expect(tab(manager)).toHaveAttribute('data-phase', 'approved');
  await expect(tab(manager).getByRole('button', { name: '发放工资' })).toHaveCount(0);

  // ---- the accountant pays from the bank account -----------------------------------------------------
  await reopenPayroll(page);
  await expect(tab(page)).toHaveAttribute('data-phase', 'approved');
  await tab(page).getByRole('button', { name: '发放工资' }).click();
  const pay = page.getByTestId('pay-dialog');
  await expect(pay.getByTestId('pay-summary')).toHaveText('2028-02 · 3 人 · 合计 ¥6,877.40');
  await expect(pay.getByRole('radio')).toHaveCount(2);
  await expect(pay.getByRole('radio', { name: '公司账户' })).toBeChecked();
  await expect(pay).toContainText('发放后将自动在财务账目生成「人力成本 · 员工工资」支出，日期 2028-02-18。');
  await pay.getByRole('radio', { name: '招商银行' }).check();
  await payrollShot(page, 'payroll-pay-dialog');
  await pay.getByRole('button', { name: '确认发放' }).click();
  await expect(pay).toBeHidden();
  await expect(tab(page)).toHaveAttribute('data-phase', 'paid');
  await expect(page.getByTestId('paid-badge')).toHaveText('已发放并记账');
  await expect(page.getByTestId('card-paid-value')).toHaveText('3 人');

  const wages = async () => (await serviceRecords(service, owner)).filter((r) => r.item === '员工工资');
  await expect.poll(wages, { timeout: 15_000 }).toHaveLength(1);
  const [booked] = await wages();
  expect(booked).toMatchObject({ date: '2028-02-18', kind: 'expense', category: '人力成本', item: '员工工资', amount: 6877.4, account: 'acc_cmb', note: '2028-02 月工资发放（3 人）' });
  const paid = await servicePayslips(service, owner);
  for (const id of [slipId('e_full'), slipId('e_hire'), slipId('e_gone2')]) {
    expect(paid[id]).toMatchObject({ status: '已发放', paidBy: ACCOUNTANT.name, accountId: 'acc_cmb', financeRecordId: booked.id });
  }

  // The badge opens the booked expense and checks it.
  await page.getByTestId('paid-badge').click();
  const trace = page.getByTestId('payment-trace');
  await expect(trace.getByTestId('trace-date')).toHaveText('2028-02-18');
  await expect(trace.getByTestId('trace-account')).toHaveText('招商银行');
  await expect(trace.getByTestId('trace-amount')).toHaveText('¥6,877.40');
  await expect(trace).toContainText('账目与工资表一致');
  await payrollShot(page, 'payroll-paid');
  await page.keyboard.press('Escape');
  await expect(page.getByTestId('trace-mismatch')).toHaveCount(0);

  // ---- revoking removes the expense and leaves plain drafts ---------------------------------------------
  await tab(page).getByRole('button', { name: '撤销发放' }).click();
  const revoke = page.getByTestId('confirm-dialog');
  await expect(revoke).toContainText('2028-02 的发放记录将被撤销，同时删除写入财务账目的工资支出。');
  await revoke.getByRole('button', { name: '撤销发放' }).click();
  await expect(tab(page)).toHaveAttribute('data-phase', 'draft');
  await expect.poll(wages, { timeout: 15_000 }).toHaveLength(0);
  const drafts = await servicePayslips(service, owner);
  for (const id of [slipId('e_full'), slipId('e_hire'), slipId('e_gone2')]) {
    expect(drafts[id]).toMatchObject({ status: '草稿', reviewedBy: '', reviewedAt: '', submittedBy: '', submittedAt: '', paidBy: '', paidAt: '', accountId: '', financeRecordId: '' });
  }
  await expect(net(page, 'e_full')).toHaveText('4,320.50');

  // The month's table and pay slips as a spreadsheet.
  const download = page.waitForEvent('download');
  await tab(page).getByRole('button', { name: '导出 Excel' }).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe('工资表_2028-02.xlsx');
  expect(readFileSync(await file.path()).subarray(0, 2).toString()).toBe('PK');
  await expect(notice(page)).toHaveText('已导出「工资表_2028-02.xlsx」');
  await manager.context().close();
});

test("a month paid in one browser is not reopened by another browser's later push", async ({ browser, service }) => {
  test.setTimeout(180_000);
  const owner = await preparePayroll(service, EMPLOYEES.slice(0, 2));
  const wire = (employeeId: string, month: string, over: Record<string, unknown> = {}) => ({
    id: `slip_${month}_${employeeId}`, month, employeeId, name: EMPLOYEES.find((e) => e.id === employeeId)!.name, post: '网管',
    base: 4000, fullAttendance: 0, overtime: 0, deduction: 0, net: 4000, status: '草稿', note: '',
    submittedBy: '钱会计', submittedAt: '2028/2/14 09:00:00', reviewedBy: '', reviewedAt: '', rejectReason: '',
    paidBy: '', paidAt: '', accountId: '', financeRecordId: '', ...over,
  });
  // Submitted, then approved (the data service takes an approval only over a submitted payslip).
  const pending = { status: '待审批' };
  const approved = { reviewedBy: '周店长', reviewedAt: '2028/2/14 10:00:00' };
  for (const payslips of [
    [wire('e_full', MONTH, pending), wire('e_hire', MONTH, pending), wire('e_full', '2028-01', { submittedBy: '', submittedAt: '' })],
    [wire('e_full', MONTH, approved), wire('e_hire', MONTH, approved)],
  ]) {
    const seeded = await service.api('POST', '/sync/payslips', owner, { payslips, deleted: [] });
    expect(seeded.ok, JSON.stringify(seeded)).toBe(true);
    expect(seeded.refused ?? [], JSON.stringify(seeded)).toEqual([]);
  }

  // Both browsers have the approved month on screen.
  const first = await payrollPage(browser, service, ACCOUNTANT);
  const stale = await payrollPage(browser, service, ACCOUNTANT);
  await expect(tab(stale)).toHaveAttribute('data-phase', 'approved');

  await tab(first).getByRole('button', { name: '发放工资' }).click();
  await first.getByTestId('pay-dialog').getByRole('button', { name: '确认发放' }).click();
  await expect(tab(first)).toHaveAttribute('data-phase', 'paid');
  await expect.poll(async () => (await serviceRecords(service, owner)).filter((r) => r.item === '员工工资').length, { timeout: 15_000 }).toBe(1);
  const paid = await servicePayslips(service, owner);
  expect(paid[slipId('e_full')].status).toBe('已发放');

  // The stale browser still shows the month approved; its own change to January waits in its queue
  // (its direct write does not arrive) and goes with its debounced push.
  await expect(tab(stale)).toHaveAttribute('data-phase', 'approved');
  await stale.route('**/api/payslips', (route) => (route.request().method() === 'POST' ? route.abort() : route.continue()));
  await stale.getByRole('combobox', { name: '选择月份' }).click();
  await stale.getByRole('option', { name: '2028-01', exact: true }).click();
  await expect(tab(stale)).toHaveAttribute('data-month', '2028-01');
  const pushed = stale.waitForRequest((r) => r.url().endsWith('/api/sync/payslips'));
  await typeAmount(stale, 'e_full', 'overtime', '88');
  const body = (await pushed).postDataJSON() as { payslips: Array<{ id: string; overtime: number }>; deleted: string[] };
  expect(body.payslips.map((s) => s.id)).toEqual(['slip_2028-01_e_full']);
  expect(body.deleted).toEqual([]);
  await expect.poll(() => payrollQueue(stale), { timeout: 15_000 }).toEqual({ pending: {}, deleted: [] });

  const after = await servicePayslips(service, owner);
  expect(after[slipId('e_full')]).toMatchObject({ status: '已发放', financeRecordId: paid[slipId('e_full')].financeRecordId });
  expect(after[slipId('e_hire')].status).toBe('已发放');
  expect(after['slip_2028-01_e_full'].overtime).toBe(88);

  // Paying again from the stale screen reads the month afresh and finds nothing to pay.
  await stale.unrouteAll({ behavior: 'ignoreErrors' });
  await stale.getByRole('combobox', { name: '选择月份' }).click();
  await stale.getByRole('option', { name: MONTH, exact: true }).click();
  await expect(tab(stale)).toHaveAttribute('data-phase', 'approved');
  await tab(stale).getByRole('button', { name: '发放工资' }).click();
  const dialog = stale.getByTestId('pay-dialog');
  await dialog.getByRole('button', { name: '确认发放' }).click();
  await expect(dialog.getByRole('alert')).toHaveText('没有可发放的工资单（需先审批通过）');
  await dialog.getByRole('button', { name: '取消' }).click();
  await expect(tab(stale)).toHaveAttribute('data-phase', 'paid');
  expect((await serviceRecords(service, owner)).filter((r) => r.item === '员工工资')).toHaveLength(1);
  await first.context().close();
  await stale.context().close();
});
