// Staff applications and approvals: how "/approvals" rows are read, the form in which the web UI
// sends one, the order of the list (submission time, newest first, read from the zh-CN date-time
// text), the figures of the screen, the expense an approved reimbursement books, and the checks
// and payload of the application form. Nothing here touches a store.

import { isValidUsername, MSG as USER_MSG, hashPassword } from '../auth/userModel';
import { reimbursementRecord, type BookedRecord } from '../money/writers';
import { toFen, fenToYuan } from '../shell/money';
import { isRow, toObject, toText, type Row } from '../stores/normalize';

export const APPROVAL_TYPES = ['入职', '离职', '复职', '调岗', '报销'] as const;
export type ApprovalType = (typeof APPROVAL_TYPES)[number];

export const PENDING = '待审批';
export const APPROVED = '已通过';
export const REJECTED = '已驳回';

/** The major expense categories a reimbursement is booked under. */
export const EXPENSE_CATEGORIES: readonly string[] = ['固定运营', '人力成本', '商品采购', '设备维护', '平台内容', '资金往来'];

export interface Approval {
  id: string;
  type: string;
  status: string;
  /** Login of the submitter. */
  applicant: string;
  applicantName: string;
  /** zh-CN local date-time text. */
  submittedAt: string;
  reviewer: string;
  reviewerName: string;
  reviewedAt: string;
  rejectReason: string;
  payload: Row;
}

export const APPROVAL_MSG = {
  notFound: '申请不存在',
  decided: '该申请已处理',
  reasonEmpty: '请填写驳回理由',
  amountInvalid: '审批已通过，但金额无效，未记账',
  applyFailed: (error: string) => `审批已通过，但生效失败：${error}`,
  applyThrew: (error: string) => `审批已通过，但生效异常：${error}`,
  bookingFailed: (error: string) => `审批已通过，但记账失败：${error}`,
  reimbursed: (amount: unknown, applicantName: string) => `已通过，将记一笔 ¥${String(amount)} 的报销支出给 ${applicantName}`,
} as const;

function firstText(row: Row, ...names: string[]): string {
  for (const name of names) {
    const value = row[name];
    if (value !== undefined && value !== null && value !== '') return String(value);
  }
  return '';
}

/** One "/approvals" row as an application; null for a row without an id. */
export function normalizeApproval(row: unknown): Approval | null {
  if (!isRow(row)) return null;
  const id = firstText(row, 'id');
  if (!id) return null;
  return {
    id,
    type: firstText(row, 'type') || '入职',
    status: firstText(row, 'status') || PENDING,
    applicant: firstText(row, 'applicant', 'appliedBy', 'applied_by'),
    applicantName: firstText(row, 'applicantName', 'employeeName', 'employee_name'),
    submittedAt: firstText(row, 'submittedAt', 'appliedAt', 'applied_at'),
    reviewer: firstText(row, 'reviewer', 'reviewedBy', 'reviewed_by'),
    reviewerName: firstText(row, 'reviewerName', 'reviewer_name'),
    reviewedAt: firstText(row, 'reviewedAt', 'reviewed_at'),
    rejectReason: firstText(row, 'rejectReason', 'reject_reason'),
    payload: { ...toObject(row.payload) },
  };
}

/** The body of POST "/approvals" and of each application in the sync push. */
export function toWire(a: Approval): Row {
  return {
    id: a.id,
    type: a.type,
    employeeId: a.payload.employeeId ?? null,
    employeeName: a.applicantName,
    payload: a.payload,
    reason: a.payload.reason ?? null,
    status: a.status,
    applicant: a.applicant,
    submittedAt: a.submittedAt,
    reviewer: a.reviewer,
    reviewedAt: a.reviewedAt,
    rejectReason: a.rejectReason,
  };
}

/** A new pending application (the field order is the one `normalizeApproval` gives). */
export function newApproval(fields: { id: string; type: string; applicant: string; applicantName: string; submittedAt: string; payload: Row }): Approval {
  return {
    id: fields.id,
    type: fields.type,
    status: PENDING,
    applicant: fields.applicant,
    applicantName: fields.applicantName,
    submittedAt: fields.submittedAt,
    reviewer: '',
    reviewerName: '',
    reviewedAt: '',
    rejectReason: '',
    payload: fields.payload,
  };
}

// ---- order ------------------------------------------------------------------------------------

const DATE_TIME = /^\s*(\d{4})[/.-](\d{1,2})[/.-](\d{1,2})(?:[\sT]+(上午|下午)?\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?/;

/**
 * A sortable number for a zh-CN local date-time text ("2026/9/30 14:05:09", also with "-" and an
 * ISO "T", or a 12-hour "下午2:05:09"); -Infinity for text that is not a date.
 */
export function timeKey(text: string): number {
  const m = DATE_TIME.exec(text);
  if (!m) return Number.NEGATIVE_INFINITY;
  let hour = Number(m[5] ?? 0);
  if (m[4] === '下午' && hour < 12) hour += 12;
  if (m[4] === '上午' && hour === 12) hour = 0;
  const parts = [Number(m[1]), Number(m[2]), Number(m[3]), hour, Number(m[6] ?? 0), Number(m[7] ?? 0)];
  const [y, mo, d, h, mi, s] = parts as [number, number, number, number, number, number];
  return ((((y * 100 + mo) * 100 + d) * 100 + h) * 100 + mi) * 100 + s;
}

/** Newest submission first; applications with the same time keep their order. */
export function sortBySubmission(list: readonly Approval[]): Approval[] {
  const keyed = list.map((a, i) => ({ a, i, k: timeKey(a.submittedAt) }));
  keyed.sort((x, y) => (x.k === y.k ? x.i - y.i : y.k > x.k ? 1 : -1));
  return keyed.map((x) => x.a);
}

// ---- figures ----------------------------------------------------------------------------------

export interface ApprovalStats {
  total: number;
  pending: number;
  approved: number;
  rejected: number;
}

export function statsOf(list: readonly Approval[]): ApprovalStats {
  const stats: ApprovalStats = { total: list.length, pending: 0, approved: 0, rejected: 0 };
  for (const a of list) {
    if (a.status === PENDING) stats.pending += 1;
    else if (a.status === APPROVED) stats.approved += 1;
    else if (a.status === REJECTED) stats.rejected += 1;
  }
  return stats;
}

// ---- the reimbursement --------------------------------------------------------------------------

/** The reimbursed amount in fen, or null when it is not a number above 0. */
export function reimbursedFen(payload: Row): number | null {
  const fen = toFen(payload.amount);
  return fen !== null && fen > 0 ? fen : null;
}

/** The expense an approved reimbursement books into the ledger (from the company account). */
export function reimbursementBooking(a: Pick<Approval, 'applicantName' | 'payload'>, today?: string): BookedRecord {
  const p = a.payload;
  return reimbursementRecord({
    amount: typeof p.amount === 'number' ? p.amount : Number(p.amount),
    applicantName: a.applicantName,
    spendDate: toText(p.spendDate),
    category: toText(p.category),
    item: toText(p.item),
    purpose: toText(p.purpose),
    receipt: toText(p.receipt),
    ...(today ? { today } : {}),
  });
}

// ---- the application form ---------------------------------------------------------------------

export const FORM_MSG = {
  pickEmployee: '请选择员工',
  amount: '请填写垫付金额（大于 0）',
  purpose: '请填写垫付事由',
  spendDate: '请选择消费日期',
  name: '请填写姓名',
  code: '请填写工号',
  salary: '基本工资必须是不小于 0 的数字',
  username: '请填写登录账号',
  password: '账号密码至少 6 位',
  leaveReason: '请填写离职原因',
} as const;

/** Everything the form can hold, as typed. */
export interface ApplicationDraft {
  employeeId: string;
  name: string;
  code: string;
  post: string;
  dept: string;
  store: string;
  hireDate: string;
  baseSalary: string;
  phone: string;
  idCard: string;
  emergency: string;
  createAccount: boolean;
  username: string;
  role: string;
  password: string;
  leaveDate: string;
  reason: string;
  disableAccount: boolean;
  amount: string;
  purpose: string;
  spendDate: string;
  category: string;
  item: string;
  receipt: string;
  note: string;
}

export function emptyDraft(today: string, code: string): ApplicationDraft {
  return {
    employeeId: '',
    name: '',
    code,
    post: '收银员',
    dept: '前台',
    store: 's1',
    hireDate: today,
    baseSalary: '',
    phone: '',
    idCard: '',
    emergency: '',
    createAccount: false,
    username: '',
    role: 'cashier',
    password: '',
    leaveDate: today,
    reason: '',
    disableAccount: true,
    amount: '',
    purpose: '',
    spendDate: today,
    category: '设备维护',
    item: '',
    receipt: '',
    note: '',
  };
}

/** Typed money as fen: full-width digits and point, thousands commas and "¥" are accepted. */
export function typedFen(text: string): number | null {
  const plain = text
    .trim()
    .replace(/[０-９]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
    .replace(/[．。]/g, '.')
    .replace(/[,，\s¥￥]/g, '');
  if (plain === '') return null;
  return toFen(plain);
}

/** A typed salary: absent when empty, the yuan amount rounded to the fen, or null when invalid. */
function typedSalary(text: string): number | undefined | null {
  if (text.trim() === '') return undefined;
  const fen = typedFen(text);
  return fen === null || fen < 0 ? null : fenToYuan(fen);
}

/** The first failing check of the form for a type, or null. */
export function draftProblem(type: string, d: ApplicationDraft): string | null {
  switch (type) {
    case '报销': {
      const fen = typedFen(d.amount);
      if (fen === null || fen <= 0) return FORM_MSG.amount;
      if (!d.purpose.trim()) return FORM_MSG.purpose;
      if (!d.spendDate) return FORM_MSG.spendDate;
      return null;
    }
    case '入职':
      if (!d.name.trim()) return FORM_MSG.name;
      if (!d.code.trim()) return FORM_MSG.code;
      if (typedSalary(d.baseSalary) === null) return FORM_MSG.salary;
      if (d.createAccount) {
        if (!d.username.trim()) return FORM_MSG.username;
        if (!isValidUsername(d.username.trim())) return USER_MSG.usernameRule;
        if (d.password.length < 6) return FORM_MSG.password;
      }
      return null;
    case '离职':
      if (!d.employeeId) return FORM_MSG.pickEmployee;
      if (!d.reason.trim()) return FORM_MSG.leaveReason;
      return null;
    case '复职':
    case '调岗':
      if (!d.employeeId) return FORM_MSG.pickEmployee;
      if (typedSalary(d.baseSalary) === null) return FORM_MSG.salary;
      return null;
    default:
      return null;
  }
}

/**
 * The payload of a checked draft. A hire keeps only the hash of the initial password, never the
 * password itself; the reimbursed amount is rounded half up to the fen.
 */
export function draftPayload(type: string, d: ApplicationDraft): Row {
  const note = d.note.trim();
  const salary = typedSalary(d.baseSalary) ?? undefined;
  switch (type) {
    case '报销': {
      const category = d.category || '资金往来';
      return {
        amount: fenToYuan(typedFen(d.amount) ?? 0),
        purpose: d.purpose.trim(),
        spendDate: d.spendDate,
        category,
        item: d.item.trim() || category,
        receipt: d.receipt.trim(),
        note,
      };
    }
    case '入职': {
      const payload: Row = {
        name: d.name.trim(),
        code: d.code.trim(),
        post: d.post,
        dept: d.dept,
        store: d.store,
        hireDate: d.hireDate,
        baseSalary: salary ?? 0,
        phone: d.phone.trim(),
        idCard: d.idCard.trim(),
        emergency: d.emergency.trim(),
        createAccount: d.createAccount,
      };
      if (d.createAccount) {
        payload.username = d.username.trim();
        payload.role = d.role || 'cashier';
        payload.passwordHash = hashPassword(d.password);
      }
      payload.note = note;
      return payload;
    }
    case '离职':
      return { employeeId: d.employeeId, name: d.name, post: d.post, leaveDate: d.leaveDate, reason: d.reason.trim(), disableAccount: d.disableAccount, note };
    case '复职': {
      const payload: Row = { employeeId: d.employeeId, name: d.name, post: d.post, store: d.store };
      if (salary !== undefined) payload.baseSalary = salary;
      payload.note = note;
      return payload;
    }
    case '调岗': {
      const payload: Row = { employeeId: d.employeeId, name: d.name, post: d.post, dept: d.dept };
      if (salary !== undefined) payload.baseSalary = salary;
      payload.note = note;
      return payload;
    }
    default:
      return { note };
  }
}
