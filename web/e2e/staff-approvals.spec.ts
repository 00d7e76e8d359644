// Staff applications against the real data service, on a browser clock fixed at 15 February 2028:
// an accountant files a hire with a login account, a reimbursement, a resignation that disables
// the leaver's login and a transfer; the owner approves the hire and the reimbursement, a store
// manager approves the resignation (and hears that the login could not be disabled), rejects the
// transfer and deletes applications. Then two people approve the same application at once.

import type { Page } from '@playwright/test';
import { REIMBURSE_HINT } from '../operations/views/approvals/ApplicationForm';
import {
  approvalItem,
  approveThrough,
  newPersonPage,
  NOW,
  openApprovals,
  openForm,
  ownerOnApprovals,
  serviceApprovals,
  shot,
  signInAsPerson,
  userIdOf,
} from './approvals-support';
import { financeOverrides, pickDate, serviceRecords, tokenOf } from './finance-support';
import { expect, test } from './shell-support';
import { seedEmployees, serviceEmployees } from './staff-support';
import { choose, createAccount, hashPassword, ownerToken } from './views-support';

const ACCOUNTANT = { username: 'linkj', name: '林会计', role: 'accountant' };
const MANAGER = { username: 'zhangdz', name: '张店长', role: 'manager' };

async function submit(page: Page, expectedError?: string): Promise<void> {
  const form = page.getByTestId('application-form');
  await form.getByRole('button', { name: '提交申请' }).click();
  if (expectedError) await expect(form.getByTestId('error-box')).toHaveText(expectedError);
  else await expect(form).toBeHidden();
}

test('an accountant files applications; the owner and a store manager decide them and they take effect', async ({ page, browser, service }) => {
  test.setTimeout(240_000);
  const owner = await ownerToken(service);
  await createAccount(service, owner, { username: 'wangxm', name: '王小明', role: 'cashier', password: 'wangxm-pass-1' });
  const wangAccount = await userIdOf(service, 'wangxm');
  await seedEmployees(service, [
    { id: 'e_wang', code: 'A001', name: '王小明', post: '网管', userId: wangAccount },
    { id: 'e_chen', code: 'A002', name: '陈离', post: '收银员', status: '离职' },
    { id: 'e_li', code: 'B001', name: '李强', post: '网管' },
  ]);

  // ---- the accountant files four applications ----------------------------------------------
  await page.clock.install({ time: NOW });
  await signInAsPerson(page, service, ACCOUNTANT);
  await openApprovals(page);
  const card = page.getByTestId('approvals-card');
  await expect(card).toContainText('你可以提交申请，审批需店长或老板处理');
  await expect(page.getByTestId('approvals-empty')).toHaveText('暂无待审批的申请');

  // A hire with a login account: the password is checked, then only its hash is kept.
  let form = await openForm(page, '入职');
  await submit(page, '请填写姓名');
  await form.getByLabel('姓名', { exact: true }).fill('赵新');
  await expect(form.getByLabel('工号', { exact: true })).toHaveValue('A003');
  await expect(form.getByRole('button', { name: '入职日期' })).toHaveText('2028/02/15');
  await form.getByLabel('基本工资', { exact: true }).fill('4200');
  await form.getByLabel('手机号', { exact: true }).fill('13800000003');
  await form.getByLabel('同时创建登录账号').check();
  await form.getByLabel('登录账号', { exact: true }).fill('zhaoxin');
  await form.getByLabel('初始密码', { exact: true }).fill('12345');
  await submit(page, '账号密码至少 6 位');
  await form.getByLabel('初始密码', { exact: true }).fill('zhao-pass-1');
  await shot(page, 'form-hire');
  await submit(page);

  // A reimbursement: the typed amount is rounded to the fen.
  form = await openForm(page, '报销');
  await expect(form).toContainText(REIMBURSE_HINT);
  await submit(page, '请填写垫付金额（大于 0）');
  await form.getByLabel('垫付金额', { exact: true }).fill('88.505');
  await expect(form.getByTestId('reimburse-preview')).toHaveText('审批通过后返还¥88.51记入财务「设备维护」支出');
  await pickDate(page, form, '消费日期', '2028-02-10');
  await submit(page, '请填写垫付事由');
  await form.getByLabel('垫付事由', { exact: true }).fill('买网线和水晶头');
  await form.getByLabel('子项（选填）').fill('网线');
  await form.getByLabel('凭证（选填）').fill('FP-0210');
  await shot(page, 'form-reimbursement');
  await submit(page);

  // A resignation that also disables the leaver's login.
  form = await openForm(page, '离职');
  await submit(page, '请选择员工');
  await choose(page, form, '选择员工', '王小明（A001 · 网管）');
  await expect(form.getByLabel('当前岗位', { exact: true })).toHaveValue('网管');
  await submit(page, '请填写离职原因');
  await form.getByLabel('离职原因', { exact: true }).fill('回老家读书');
  await expect(form.getByLabel('同时停用其登录账号')).toBeChecked();
  await shot(page, 'form-resignation');
  await submit(page);

  // A transfer, and a look at the reinstatement form.
  form = await openForm(page, '复职');
  await choose(page, form, '选择离职员工', '陈离（A002 · 原收银员）');
  await shot(page, 'form-reinstatement');
  // Another type starts from a fresh form.
  await form.getByRole('group', { name: '申请类型' }).getByRole('button', { name: '调岗', exact: true }).click();
  await choose(page, form, '选择员工', '李强（当前：网管）');
  await choose(page, form, '新岗位', '收银员');
  await form.getByLabel('调整后基本工资', { exact: true }).fill('4100');
  await shot(page, 'form-transfer');
  await submit(page);

  await expect(page.getByTestId('pending-badge')).toHaveText('4');
  await expect(approvalItem(page, '赵新')).toContainText('申请人：林会计');
  await expect(approvalItem(page, '金额：¥88.51')).toContainText('报销');
  await expect(approvalItem(page, '王小明').getByRole('button', { name: '通过' })).toHaveCount(0);
  await shot(page, 'list-applicant');

  // The data service holds the four, stamped with the applicant; the hire carries only the hash.
  await expect.poll(async () => (await serviceApprovals(service)).length).toBe(4);
  const filed = await serviceApprovals(service);
  expect(filed.every((a) => a.applicant === 'linkj' && a.status === '待审批')).toBe(true);
  const hire = filed.find((a) => a.type === '入职')!;
  expect(hire.payload).toMatchObject({ name: '赵新', code: 'A003', createAccount: true, username: 'zhaoxin', role: 'cashier', passwordHash: hashPassword('zhao-pass-1') });
  expect(hire.payload).not.toHaveProperty('password');
  expect(filed.find((a) => a.type === '报销')!.payload).toMatchObject({ amount: 88.51, spendDate: '2028-02-10', category: '设备维护', item: '网线', receipt: 'FP-0210' });
  expect(await page.evaluate(() => JSON.stringify({ ...localStorage }))).not.toContain('zhao-pass-1');
  // The applicant cannot read the hash back.
  const accountantToken = await tokenOf(service, 'linkj', 'linkj-pass-1');
  expect((await serviceApprovals(service, accountantToken)).find((a) => a.id === hire.id)!.payload).not.toHaveProperty('passwordHash');

  // ---- the owner approves the hire and the reimbursement -------------------------------------
  const boss = await newPersonPage(browser, service);
  await ownerOnApprovals(boss, service);
  await expect(boss.getByTestId('approvals-card')).toContainText('你可以审批申请');
  await expect(boss.getByTestId('approvals-pending-value')).toHaveText('4');
  await shot(boss, 'list');

  const hired = await approveThrough(boss, approvalItem(boss, '赵新'), ['通过入职申请', '申请人：林会计', '对象：赵新', '通过后立即生效。']);
  expect(hired).toBe('赵新 已加入员工档案（工号 A003，状态：试用）');
  const zhaoAccount = await userIdOf(service, 'zhaoxin');
  await expect
    .poll(async () => (await serviceEmployees(service)).find((e) => e.name === '赵新'))
    .toMatchObject({ code: 'A003', status: '试用', userId: zhaoAccount, baseSalary: 4200, hireDate: '2028-02-15' });
  expect(await tokenOf(service, 'zhaoxin', 'zhao-pass-1')).toBeTruthy();
  const zhao = (await serviceEmployees(service)).find((e) => e.name === '赵新')!;
  await expect.poll(async () => (await serviceApprovals(service)).find((a) => a.id === hire.id)?.payload).toMatchObject({ employeeId: zhao.id, generatedCode: 'A003' });
  expect((await serviceApprovals(service)).find((a) => a.id === hire.id)!.payload).not.toHaveProperty('passwordHash');

  const reimbursed = await approveThrough(boss, approvalItem(boss, '金额：¥88.51'), ['通过报销申请', '申请人：林会计', '对象：—', '金额：¥88.51']);
  expect(reimbursed).toBe('已通过，将记一笔 ¥88.51 的报销支出给 林会计');
  const reimbursements = async () => (await serviceRecords(service, owner)).filter((r) => r.note?.startsWith('报销 · '));
  await expect.poll(async () => (await reimbursements()).length).toBe(1);
  expect((await reimbursements())[0]).toMatchObject({
    date: '2028-02-10',
    kind: 'expense',
    category: '设备维护',
    item: '网线',
    amount: 88.51,
    account: 'company',
    note: '报销 · 林会计 · 买网线和水晶头 · FP-0210',
  });

  // The reimbursement's detail shows what was paid out.
  await boss.getByTestId('approvals-card').getByRole('tab', { name: '已处理' }).click();
  await approvalItem(boss, '金额：¥88.51').getByRole('button', { name: '查看' }).click();
  const detail = boss.getByTestId('approval-detail');
  await expect(detail.getByRole('heading')).toHaveText('报销申请 · —');
  const row = (label: string) => detail.locator(`[data-row="${label}"] dd`);
  await expect(row('垫付金额')).toHaveText('¥88.51');
  await expect(row('垫付事由')).toHaveText('买网线和水晶头');
  await expect(row('消费日期')).toHaveText('2028-02-10');
  await expect(row('支出大类')).toHaveText('设备维护');
  await expect(row('子项')).toHaveText('网线');
  await expect(row('凭证')).toHaveText('FP-0210');
  await expect(row('申请人')).toHaveText('林会计（linkj）');
  await expect(detail.getByTestId('approval-detail-warning')).toContainText('（员工档案状态、已写入的财务记录等）');
  await shot(boss, 'detail-reimbursement');
  await detail.getByRole('button', { name: '关闭', exact: true }).click();
  await expect(detail).toBeHidden();

  // ---- a store manager decides the rest ---------------------------------------------------
  const manager = await newPersonPage(browser, service);
  await signInAsPerson(manager, service, MANAGER);
  await openApprovals(manager);

  // The resignation takes effect; the login cannot be disabled by a manager, and the manager hears it.
  const resigned = await approveThrough(manager, approvalItem(manager, '王小明'), ['通过离职申请', '对象：王小明']);
  expect(resigned).toMatch(/^王小明 已标记为离职\n登录账号未停用：\S+/);
  await expect
    .poll(async () => (await serviceEmployees(service)).find((e) => e.id === 'e_wang'))
    .toMatchObject({ status: '离职', leaveDate: '2028-02-15', leaveReason: '回老家读书' });

  // A pending application cannot be deleted; it is rejected with a reason instead.
  const transfer = approvalItem(manager, '李强');
  await transfer.getByRole('button', { name: '删除' }).click();
  const box = manager.getByTestId('approval-message');
  await expect(box.getByTestId('approval-message-text')).toHaveText('待审批的申请不能删除。\n\n请先「驳回」并写明理由（留痕），或「通过」使其生效。');
  await box.getByRole('button', { name: '知道了' }).click();
  await transfer.getByRole('button', { name: '驳回' }).click();
  const rejecting = manager.getByTestId('reject-dialog');
  await expect(rejecting).toContainText('调岗 · 李强');
  await rejecting.getByRole('button', { name: '确认驳回' }).click();
  await expect(rejecting.getByTestId('error-box')).toHaveText('请填写驳回理由');
  await rejecting.getByLabel('驳回理由（必填）').fill('收银岗已满');
  await rejecting.getByRole('button', { name: '确认驳回' }).click();
  await expect(rejecting).toBeHidden();
  await expect(manager.getByTestId('approvals-empty')).toHaveText('暂无待审批的申请');

  // Deleting the approved resignation warns and leaves the employee resigned.
  await manager.getByTestId('approvals-card').getByRole('tab', { name: '已处理' }).click();
  await expect(approvalItem(manager, '李强')).toContainText('驳回理由：收银岗已满');
  await approvalItem(manager, '王小明').getByRole('button', { name: '删除' }).click();
  const question = manager.getByTestId('confirm-dialog');
  await expect(question).toContainText('删除离职申请');
  await expect(question).toContainText('状态：已通过');
  await expect(question).toContainText('注意：该申请通过时产生的变更（员工状态、财务记录）属于已发生的业务事实，删除这张申请单不会回滚那些变更，只是清理流程记录。');
  await expect(question).toContainText('删除后不可恢复。');
  await question.getByRole('button', { name: '删除', exact: true }).click();
  await expect(approvalItem(manager, '王小明')).toHaveCount(0);
  await expect.poll(async () => (await serviceApprovals(service)).map((a) => a.type).sort()).toEqual(['入职', '报销', '调岗']);
  expect((await serviceEmployees(service)).find((e) => e.id === 'e_wang')).toMatchObject({ status: '离职' });
  await expect(manager.getByTestId('approvals-total-value')).toHaveText('3');
});

test('one application approved on two machines at once takes effect once', async ({ page, browser, service }) => {
  test.setTimeout(150_000);
  const owner = await ownerToken(service);
  await createAccount(service, owner, { ...ACCOUNTANT, password: 'linkj-pass-1' });
  const accountant = await tokenOf(service, 'linkj', 'linkj-pass-1');
  const filed = await service.api('POST', '/approvals', accountant, {
    id: 'ap_twice',
    type: '报销',
    employeeId: null,
    employeeName: '林会计',
    payload: { amount: 50, purpose: '打印纸', spendDate: '2028-02-14', category: '资金往来', item: '', receipt: '', note: '' },
    reason: null,
    status: '待审批',
    applicant: 'linkj',
    submittedAt: '2028/2/14 16:20:00',
    reviewer: '',
    reviewedAt: '',
    rejectReason: '',
  });
  expect(filed.ok, JSON.stringify(filed)).toBe(true);

  // Both have the pending application in front of them.
  await page.clock.install({ time: NOW });
  await ownerOnApprovals(page, service);
  const manager = await newPersonPage(browser, service);
  await signInAsPerson(manager, service, MANAGER);
  await openApprovals(manager);
  await expect(approvalItem(page, '金额：¥50.00')).toBeVisible();
  await expect(approvalItem(manager, '金额：¥50.00')).toBeVisible();

  expect(await approveThrough(page, approvalItem(page, '金额：¥50.00'), ['通过报销申请'])).toBe('已通过，将记一笔 ¥50 的报销支出给 林会计');
  expect(await approveThrough(manager, approvalItem(manager, '金额：¥50.00'), ['通过报销申请'])).toBe('该申请已处理');

  // The second machine shows the decision made on the first and booked nothing.
  await manager.getByTestId('approvals-card').getByRole('tab', { name: '已处理' }).click();
  await expect(approvalItem(manager, '金额：¥50.00')).toContainText('已通过');
  await expect(approvalItem(manager, '金额：¥50.00')).toContainText('审批人：');
  expect((await financeOverrides(manager)).added).toEqual([]);
  await expect.poll(async () => (await serviceRecords(service, owner)).filter((r) => r.note === '报销 · 林会计 · 打印纸').length).toBe(1);
  const decided = (await serviceApprovals(service)).find((a) => a.id === 'ap_twice');
  expect(decided).toMatchObject({ status: '已通过', reviewer: 'admin' });
});
