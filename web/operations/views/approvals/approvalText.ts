// What the approvals screen says about an application: the list item's lines, the rows of the
// detail dialog, and the texts of the confirmations and message boxes.

import { roleName } from '../../../auth/roles';
import { formatMoney } from '../../../shell/money';
import type { Row } from '../../../stores/normalize';
import { APPROVED, PENDING, type Approval } from '../../approvalModel';

const given = (value: unknown) => value !== undefined && value !== null && value !== '';
const text = (value: unknown) => (given(value) ? String(value) : '');

/** The person the application is about ("—" for a reimbursement, which names nobody). */
export function subjectName(a: Approval): string {
  return text(a.payload.name) || '—';
}

/** "¥88.50" for a reimbursement with an amount; empty otherwise. */
export function amountText(a: Approval): string {
  return a.type === '报销' && given(a.payload.amount) ? formatMoney(a.payload.amount as number | string) : '';
}

/** Who decided: the display name, else the login. */
export function reviewerText(a: Approval): string {
  return a.reviewerName || a.reviewer;
}

export interface DetailRow {
  label: string;
  value: string;
  danger?: boolean;
}

const yesNo = (value: unknown) => (value === true ? '是' : value === false ? '否' : '');

/** The rows of the detail dialog that have a value, in their fixed order. */
export function detailRows(a: Approval): DetailRow[] {
  const p: Row = a.payload;
  const money = (value: unknown) => (given(value) ? formatMoney(value as number | string) : '');
  const rows: Array<[string, string, boolean?]> = [
    ['申请类型', a.type],
    ['状态', a.status],
    ['申请人', a.applicant ? `${a.applicantName}（${a.applicant}）` : a.applicantName],
    ['提交时间', a.submittedAt],
    ['姓名', text(p.name)],
    ['工号', text(p.code) || text(p.generatedCode)],
    ['岗位', text(p.post)],
    ['部门', text(p.dept)],
    ['入职日期', text(p.hireDate)],
    ['基本工资', money(p.baseSalary)],
    ['手机', text(p.phone)],
    ['身份证', text(p.idCard)],
    ['紧急联系人', text(p.emergency)],
    ['离职日期', text(p.leaveDate)],
    ['离职原因', text(p.reason)],
    ['创建登录账号', yesNo(p.createAccount)],
    ['登录账号', text(p.username)],
    ['账号角色', given(p.role) ? roleName(String(p.role)) : ''],
    ['停用登录账号', yesNo(p.disableAccount)],
    ['垫付金额', a.type === '报销' ? money(p.amount) : ''],
    ['垫付事由', text(p.purpose)],
    ['消费日期', text(p.spendDate)],
    ['支出大类', text(p.category)],
    ['子项', text(p.item)],
    ['凭证', text(p.receipt)],
    ['备注', text(p.note)],
    ['审批人', reviewerText(a)],
    ['审批时间', a.reviewedAt],
    ['驳回理由', a.rejectReason, true],
  ];
  return rows.filter(([, value]) => value !== '').map(([label, value, danger]) => (danger ? { label, value, danger } : { label, value }));
}

/** The warning of the detail dialog for a processed application (shown to approvers). */
export function deleteWarning(a: Approval): string {
  return `该申请状态为「${a.status}」。删除这张申请单只清理流程记录， 不会回滚它生效时产生的业务变更${a.status === APPROVED ? '（员工档案状态、已写入的财务记录等）' : ''}。 那些是已经发生的业务事实。`;
}

export function approveQuestion(a: Approval): { title: string; message: string } {
  const amount = amountText(a);
  return {
    title: `通过${a.type}申请`,
    message: [`申请人：${a.applicantName}`, `对象：${subjectName(a)}`, ...(amount ? [`金额：${amount}`] : []), '', '通过后立即生效。'].join('\n'),
  };
}

/** The message box after approving. */
export function approveOutcome(result: { ok: boolean; error?: string; appliedOk?: boolean; applied?: string }): { ok: boolean; text: string } {
  if (!result.ok) return { ok: false, text: result.error || '审批失败' };
  if (result.appliedOk === false) {
    return {
      ok: false,
      text: `${result.error || '审批已通过，但后续操作未生效'}\n\n审批单已标记为「已通过」，但关联的数据没有变更。\n请到「员工档案」核对，必要时手动处理或删除该审批单后重新发起。`,
    };
  }
  return { ok: true, text: result.applied ?? '' };
}

export const PENDING_DELETE_REFUSED = '待审批的申请不能删除。\n\n请先「驳回」并写明理由（留痕），或「通过」使其生效。';

/** The confirmation before deleting a processed application; null for a pending one (refused). */
export function deleteQuestion(a: Approval): { title: string; message: string } | null {
  if (a.status === PENDING) return null;
  const note =
    a.status === APPROVED
      ? '注意：该申请通过时产生的变更（员工状态、财务记录）属于已发生的业务事实，删除这张申请单不会回滚那些变更，只是清理流程记录。'
      : '删除只清理这张流程记录，不影响任何已生效的业务数据。';
  return {
    title: `删除${a.type}申请`,
    message: [`申请人：${a.applicantName}`, `对象：${subjectName(a)}`, `状态：${a.status}`, '', note, '', '删除后不可恢复。'].join('\n'),
  };
}
