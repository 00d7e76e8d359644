import { describe, expect, it } from 'vitest';
import { normalizeApproval, type Approval } from '../../approvalModel';
import { approveOutcome, approveQuestion, deleteQuestion, deleteWarning, detailRows } from './approvalText';

const application = (fields: Record<string, unknown>): Approval =>
  normalizeApproval({ id: 'ap_1', applicant: 'linkj', applicantName: '林会计', submittedAt: '2028/2/15 09:30:00', ...fields })!;

describe('the detail dialog', () => {
  it.each<[string, Record<string, unknown>, Array<[string, string]>]>([
    [
      'a reimbursement shows what is paid out',
      { type: '报销', status: '已通过', reviewer: 'admin', reviewedAt: '2028/2/15 10:00:00', payload: { amount: 1288.5, purpose: '买网线', spendDate: '2028-02-10', category: '设备维护', item: '网线', receipt: 'FP-1', note: '' } },
      [
        ['申请类型', '报销'],
        ['状态', '已通过'],
        ['申请人', '林会计（linkj）'],
        ['提交时间', '2028/2/15 09:30:00'],
        ['垫付金额', '¥1,288.50'],
        ['垫付事由', '买网线'],
        ['消费日期', '2028-02-10'],
        ['支出大类', '设备维护'],
        ['子项', '网线'],
        ['凭证', 'FP-1'],
        ['审批人', 'admin'],
        ['审批时间', '2028/2/15 10:00:00'],
      ],
    ],
    [
      'a hire with an account, rejected',
      { type: '入职', status: '已驳回', reviewer: 'boss', reviewerName: '老板', rejectReason: '人够了', payload: { name: '赵新', code: 'A003', baseSalary: 0, createAccount: true, username: 'zhaoxin', role: 'cashier', passwordHash: 'ab'.repeat(32) } },
      [
        ['申请类型', '入职'],
        ['状态', '已驳回'],
        ['申请人', '林会计（linkj）'],
        ['提交时间', '2028/2/15 09:30:00'],
        ['姓名', '赵新'],
        ['工号', 'A003'],
        ['基本工资', '¥0.00'],
        ['创建登录账号', '是'],
        ['登录账号', 'zhaoxin'],
        ['账号角色', '收银员'],
        ['审批人', '老板'],
        ['驳回理由', '人够了'],
      ],
    ],
    [
      'a resignation that keeps the login',
      { type: '离职', payload: { employeeId: 'e_1', name: '王小明', post: '网管', leaveDate: '2028-02-20', reason: '读书', disableAccount: false } },
      [
        ['申请类型', '离职'],
        ['状态', '待审批'],
        ['申请人', '林会计（linkj）'],
        ['提交时间', '2028/2/15 09:30:00'],
        ['姓名', '王小明'],
        ['岗位', '网管'],
        ['离职日期', '2028-02-20'],
        ['离职原因', '读书'],
        ['停用登录账号', '否'],
      ],
    ],
  ])('%s', (_name, fields, rows) => {
    const shown = detailRows(application(fields));
    expect(shown.map((r) => [r.label, r.value])).toEqual(rows);
    expect(JSON.stringify(shown)).not.toContain('abab');
    expect(shown.filter((r) => r.danger).map((r) => r.label)).toEqual(fields.rejectReason ? ['驳回理由'] : []);
  });

  it.each([
    ['已通过', '该申请状态为「已通过」。删除这张申请单只清理流程记录， 不会回滚它生效时产生的业务变更（员工档案状态、已写入的财务记录等）。 那些是已经发生的业务事实。'],
    ['已驳回', '该申请状态为「已驳回」。删除这张申请单只清理流程记录， 不会回滚它生效时产生的业务变更。 那些是已经发生的业务事实。'],
  ])('warns before deleting an application that is %s', (status, warning) => {
    expect(deleteWarning(application({ status }))).toBe(warning);
  });
});

describe('confirmations and outcomes', () => {
  it('asks before approving, with the amount of a reimbursement', () => {
    expect(approveQuestion(application({ type: '入职', payload: { name: '赵新' } }))).toEqual({ title: '通过入职申请', message: '申请人：林会计\n对象：赵新\n\n通过后立即生效。' });
    expect(approveQuestion(application({ type: '报销', payload: { amount: 50 } }))).toEqual({ title: '通过报销申请', message: '申请人：林会计\n对象：—\n金额：¥50.00\n\n通过后立即生效。' });
  });

  it.each([
    [{ ok: false, error: '该申请已处理' }, { ok: false, text: '该申请已处理' }],
    [{ ok: false }, { ok: false, text: '审批失败' }],
    [
      { ok: true, appliedOk: false, error: '审批已通过，但生效失败：工号 A003 已存在' },
      { ok: false, text: '审批已通过，但生效失败：工号 A003 已存在\n\n审批单已标记为「已通过」，但关联的数据没有变更。\n请到「员工档案」核对，必要时手动处理或删除该审批单后重新发起。' },
    ],
    [{ ok: true, appliedOk: false }, { ok: false, text: '审批已通过，但后续操作未生效\n\n审批单已标记为「已通过」，但关联的数据没有变更。\n请到「员工档案」核对，必要时手动处理或删除该审批单后重新发起。' }],
    [{ ok: true, appliedOk: true, applied: '王小明 已标记为离职\n登录账号未停用：没有用户管理权限' }, { ok: true, text: '王小明 已标记为离职\n登录账号未停用：没有用户管理权限' }],
  ])('after approving %j the box says %j', (result, box) => {
    expect(approveOutcome(result)).toEqual(box);
  });

  it.each([
    ['待审批', null],
    ['已通过', '申请人：林会计\n对象：王小明\n状态：已通过\n\n注意：该申请通过时产生的变更（员工状态、财务记录）属于已发生的业务事实，删除这张申请单不会回滚那些变更，只是清理流程记录。\n\n删除后不可恢复。'],
    ['已驳回', '申请人：林会计\n对象：王小明\n状态：已驳回\n\n删除只清理这张流程记录，不影响任何已生效的业务数据。\n\n删除后不可恢复。'],
  ])('deleting an application that is %s', (status, message) => {
    const question = deleteQuestion(application({ type: '离职', status, payload: { name: '王小明' } }));
    expect(question).toEqual(message === null ? null : { title: '删除离职申请', message });
  });
});
