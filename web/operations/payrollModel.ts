// Payroll's pure parts: the payslip and its net pay, the text typed into amount cells, reading
// payslips from the data service (four shapes) and their wire form, the overrides record
// (`pending` payslips by id, `deleted` ids), the phase and figures of a month, the generation
// plan and the month-level transitions. No store state and no React here.

import { fenToYuan, roundYuan, toFen } from '../shell/money';
import { isRow, toText, type Row } from '../stores/normalize';
import { isPartialMonth, monthEnd, monthStart, workingDaysInMonth, worksInMonth, type Employee } from './employeeModel';

// ---- the payslip ---------------------------------------------------------------------------------

export const DRAFT = '草稿';
export const PENDING = '待审批';
export const PAID = '已发放';
export const REJECTED = '已驳回';

export interface PayslipAmounts {
  base: number;
  fullAttendance: number;
  overtime: number;
  deduction: number;
  note: string;
}

export interface Payslip {
  /** "slip_{month}_{employeeId}". */
  id: string;
  /** "YYYY-MM". */
  month: string;
  employeeId: string;
  name: string;
  post: string;
  amounts: PayslipAmounts;
  /** Net pay in yuan, at most two decimals. */
  net: number;
  /** "草稿", "待审批", "已发放" or "已驳回"; an approved payslip is a draft with `reviewedBy`. */
  status: string;
  submittedBy: string;
  submittedAt: string;
  reviewedBy: string;
  reviewedAt: string;
  rejectReason: string;
  paidBy: string;
  paidAt: string;
  accountId: string;
  financeRecordId: string;
}

export const PAYROLL_MSG = {
  offline: '数据服务不可用，工资表需联网后操作',
  noneWorking: '本月没有在职员工（无人在本月有工作时间）',
  notFound: '工资单不存在',
  paidLocked: '已发放的工资单不能修改',
  nothingToSubmit: '没有可提交的工资单',
  nothingPending: '没有待审批的工资单',
  reasonEmpty: '请填写驳回理由',
  nothingToPay: '没有可发放的工资单（需先审批通过）',
  nothingPaid: '该月没有已发放的工资单',
  financeFailed: '写入财务账目失败',
  invalidMonth: '月份格式不正确',
} as const;

export const payslipId = (month: string, employeeId: string) => `slip_${month}_${employeeId}`;

export const isApproved = (p: Payslip) => p.status === DRAFT && p.reviewedBy !== '';

// ---- money ---------------------------------------------------------------------------------------

/** The shortest decimal text of a finite number, without exponent; null otherwise. */
function decimalText(value: number): string | null {
  if (!Number.isFinite(value)) return null;
  const text = String(value);
  if (!/e/i.test(text)) return text;
  if (Math.abs(value) >= 1e21) return null;
  return value.toFixed(20).replace(/0+$/, '').replace(/\.$/, '');
}

/** A number as an exact scaled integer: value = units / 10^scale. */
function exact(value: number): { units: bigint; scale: number } {
  const text = decimalText(value);
  if (text === null) return { units: 0n, scale: 0 };
  const negative = text.startsWith('-');
  const [whole, fraction = ''] = text.replace(/^-/, '').split('.');
  const units = BigInt(whole + fraction || '0');
  return { units: negative ? -units : units, scale: fraction.length };
}

/**
 * Net pay in integer fen: base + full attendance + overtime − deductions on their decimal values,
 * rounded half up to the fen; 0 when negative (2500 + 12.345 → 251235).
 */
export function netFenOf(a: Pick<PayslipAmounts, 'base' | 'fullAttendance' | 'overtime' | 'deduction'>): number {
  const parts = [exact(a.base), exact(a.fullAttendance), exact(a.overtime), exact(a.deduction)];
  const scale = Math.max(2, ...parts.map((p) => p.scale));
  const lift = (p: { units: bigint; scale: number }) => p.units * 10n ** BigInt(scale - p.scale);
  const sum = lift(parts[0]) + lift(parts[1]) + lift(parts[2]) - lift(parts[3]);
  if (sum <= 0n) return 0;
  const divisor = 10n ** BigInt(scale - 2);
  let fen = sum / divisor;
  if ((sum % divisor) * 2n >= divisor) fen += 1n;
  return Number(fen);
}

/** Net pay in yuan by the net amount rule. */
export function netOf(a: Pick<PayslipAmounts, 'base' | 'fullAttendance' | 'overtime' | 'deduction'>): number {
  return fenToYuan(netFenOf(a));
}

const FULL_WIDTH_DIGIT = /[\uFF10-\uFF19]/g;
const DASHES = /[\uFF0D\u2212\u2013\u2014]/g;
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/**
 * The amount a typed text stands for, rounded half up to the fen: full-width digits, full stop
 * and minus signs are read as ASCII, commas are dropped, and text that is not a number gives its
 * longest leading number ("12元" → 12), else 0.
 */
export function parseAmountText(input: string): number {
  let text = String(input ?? '').trim();
  if (text === '') return 0;
  text = text
    .replace(FULL_WIDTH_DIGIT, (d) => String.fromCharCode(d.charCodeAt(0) - 0xff10 + 48))
    .replace(/\uFF0E/g, '.')
    .replace(DASHES, '-')
    .replace(/\u3000/g, ' ')
    .replace(/[,，]/g, '')
    .trim();
  let value = 0;
  if (DECIMAL.test(text) && Number.isFinite(Number(text))) value = Number(text);
  else {
    const leading = /^-?(\d+\.?\d*|\.\d+)/.exec(text.replace(/[^\d.-]/g, ''));
    value = leading ? Number(leading[0]) : 0;
  }
  return roundYuan(value) ?? 0;
}

// ---- reading and the wire form -------------------------------------------------------------------

const num = (value: unknown): number => {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const str = (value: unknown): string => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

const TEXT_FIELDS = [
  'submittedBy',
  'submittedAt',
  'reviewedBy',
  'reviewedAt',
  'rejectReason',
  'paidBy',
  'paidAt',
  'accountId',
  'financeRecordId',
] as const;

function build(row: Row, amounts: PayslipAmounts, net: number): Payslip {
  const slip: Payslip = {
    id: str(row.id),
    month: str(row.month),
    employeeId: str(row.employeeId ?? row.employee_id),
    name: str(row.name),
    post: str(row.post),
    amounts,
    net,
    status: str(row.status) || DRAFT,
    submittedBy: '',
    submittedAt: '',
    reviewedBy: '',
    reviewedAt: '',
    rejectReason: '',
    paidBy: '',
    paidAt: '',
    accountId: '',
    financeRecordId: '',
  };
  for (const field of TEXT_FIELDS) slip[field] = str(row[field]);
  return slip;
}

const FLAT_KEYS = ['base', 'baseSalary', 'fullAttendance', 'full_attendance', 'overtime'];

/**
 * A payslip of the data service (or of an older local copy), by the first rule that applies:
 * an `amounts` object; a `calc` object; flat amounts; none (zero amounts). Null for anything that
 * is not an object or has no id.
 */
export function normalizePayslip(row: unknown): Payslip | null {
  if (!isRow(row)) return null;
  if (str(row.id) === '') return null;
  if (isRow(row.amounts)) {
    const a = row.amounts;
    const amounts = { base: num(a.base), fullAttendance: num(a.fullAttendance), overtime: num(a.overtime), deduction: num(a.deduction), note: typeof a.note === 'string' ? a.note : '' };
    const received = typeof row.net === 'number' && Number.isFinite(row.net) && row.net !== 0 ? row.net : null;
    return build(row, amounts, received ?? netOf(amounts));
  }
  if (isRow(row.calc)) {
    const c = row.calc;
    const amounts = { base: num(c.base), fullAttendance: num(c.fullAttendance), overtime: num(c.overtime), deduction: num(c.absenceDeduction) + num(c.lateDeduction), note: '' };
    return build(row, amounts, netOf(amounts));
  }
  if (FLAT_KEYS.some((k) => row[k] !== undefined)) {
    const amounts = {
      base: num(row.base ?? row.baseSalary),
      fullAttendance: num(row.fullAttendance ?? row.full_attendance),
      overtime: num(row.overtime),
      deduction: num(row.deduction),
      note: str(row.note),
    };
    return build(row, amounts, row.net !== undefined && row.net !== null ? num(row.net) : netOf(amounts));
  }
  return build(row, { base: 0, fullAttendance: 0, overtime: 0, deduction: 0, note: '' }, 0);
}

/** The flat wire form, in its field order. */
export function toWire(p: Payslip): Row {
  return {
    id: p.id,
    month: p.month,
    employeeId: p.employeeId,
    name: p.name,
    post: p.post,
    base: p.amounts.base,
    fullAttendance: p.amounts.fullAttendance,
    overtime: p.amounts.overtime,
    deduction: p.amounts.deduction,
    net: p.net,
    status: p.status,
    note: p.amounts.note,
    submittedBy: p.submittedBy,
    submittedAt: p.submittedAt,
    reviewedBy: p.reviewedBy,
    reviewedAt: p.reviewedAt,
    rejectReason: p.rejectReason,
    paidBy: p.paidBy,
    paidAt: p.paidAt,
    accountId: p.accountId,
    financeRecordId: p.financeRecordId,
  };
}

/** Field by field: the same payslip in every field that travels (quicker than comparing texts). */
export function equalPayslips(a: Payslip, b: Payslip): boolean {
  if (a === b) return true;
  const x = a.amounts;
  const y = b.amounts;
  if (x.base !== y.base || x.fullAttendance !== y.fullAttendance || x.overtime !== y.overtime || x.deduction !== y.deduction || x.note !== y.note) return false;
  if (a.id !== b.id || a.month !== b.month || a.employeeId !== b.employeeId || a.name !== b.name || a.post !== b.post || a.net !== b.net || a.status !== b.status) return false;
  return TEXT_FIELDS.every((f) => a[f] === b[f]);
}

const wireText = (p: Payslip) => JSON.stringify(toWire(p));

/** Whether two payslips are the same in every field that travels. */
export const samePayslip = (a: Payslip, b: Payslip) => wireText(a) === wireText(b);

// ---- times ---------------------------------------------------------------------------------------

/**
 * Milliseconds of a local date-time text as the zh-CN locale writes it ("2026/10/1 09:30:05"),
 * also "2026-10-01 09:30:05" and ISO text; NaN when it cannot be read. Texts are ordered through
 * this, never compared as text ("2026/10/1" comes after "2026/9/30").
 */
export function localTimeValue(text: string): number {
  const m = /^(\d{4})[/-](\d{1,2})[/-](\d{1,2})(?:[ T]+(?:(上午|下午)\s*)?(\d{1,2}):(\d{2})(?::(\d{2}))?)?/.exec(text.trim());
  if (!m) return Number.NaN;
  let hour = Number(m[5] ?? 0);
  if (m[4] === '下午' && hour < 12) hour += 12;
  if (m[4] === '上午' && hour === 12) hour = 0;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), hour, Number(m[6] ?? 0), Number(m[7] ?? 0)).getTime();
}

/** The latest of some local date-time texts (unreadable ones ignored), or ''. */
export function latestTime(texts: readonly string[]): string {
  let best = '';
  let bestValue = Number.NEGATIVE_INFINITY;
  for (const text of texts) {
    const value = localTimeValue(text);
    if (Number.isFinite(value) && value > bestValue) {
      best = text;
      bestValue = value;
    }
  }
  return best;
}

// ---- the overrides record ------------------------------------------------------------------------

export interface PayrollOverrides {
  /** Payslips changed here and not yet confirmed, by id. */
  pending: Record<string, Payslip>;
  /** Ids deleted here whose deletion is not yet confirmed. */
  deleted: string[];
  /** Id → the user who made the queued change. */
  authors: Record<string, string>;
}

/** An older record kept `months` (month → payslips) and no `pending`: every payslip with an id is pending. */
export function migratePayrollOverrides(raw: Row): Row {
  if (raw.pending !== undefined || !isRow(raw.months)) return raw;
  const pending: Record<string, unknown> = {};
  for (const list of Object.values(raw.months)) {
    if (!Array.isArray(list)) continue;
    for (const row of list) if (isRow(row) && str(row.id) !== '') pending[str(row.id)] = row;
  }
  const { months: _old, ...rest } = raw;
  return { ...rest, pending };
}

/**
 * The record's members, read defensively (anything malformed is empty). The members are written
 * back into `o`, so changes to them change the record.
 */
export function payrollOverridesOf(o: Row): PayrollOverrides {
  const pending: Record<string, Payslip> = {};
  if (isRow(o.pending)) {
    for (const [id, row] of Object.entries(o.pending)) {
      const slip = normalizePayslip(row);
      if (slip && slip.id === id) pending[id] = slip;
    }
  }
  const deleted = Array.isArray(o.deleted) ? [...new Set(o.deleted.filter((id): id is string => typeof id === 'string' && id !== ''))] : [];
  const authors: Record<string, string> = {};
  if (isRow(o.authors)) for (const [id, who] of Object.entries(o.authors)) if (typeof who === 'string') authors[id] = who;
  o.pending = pending;
  o.deleted = deleted;
  o.authors = authors;
  return { pending, deleted, authors };
}

/** Forgets the authors of ids no longer queued; drops an empty `authors`. */
function pruneAuthors(o: Row, r: PayrollOverrides): void {
  for (const id of Object.keys(r.authors)) if (!(id in r.pending) && !r.deleted.includes(id)) delete r.authors[id];
  if (Object.keys(r.authors).length === 0) delete o.authors;
}

/** Puts payslips into `pending` (withdrawing a deletion of the same id), stamped with `author`. */
export function queuePayslips(o: Row, slips: readonly Payslip[], author: string): boolean {
  const r = payrollOverridesOf(o);
  if (slips.length === 0) return false;
  const ids = new Set(slips.map((s) => s.id));
  for (const slip of slips) {
    r.pending[slip.id] = slip;
    if (author) r.authors[slip.id] = author;
    else delete r.authors[slip.id];
  }
  o.deleted = r.deleted.filter((id) => !ids.has(id));
  r.deleted = o.deleted as string[];
  pruneAuthors(o, r);
  return true;
}

/** Takes ids out of `pending` and puts them into `deleted`, stamped with `author`. */
export function queueDeletions(o: Row, ids: readonly string[], author: string): boolean {
  const r = payrollOverridesOf(o);
  if (ids.length === 0) return false;
  for (const id of ids) {
    delete r.pending[id];
    if (!r.deleted.includes(id)) r.deleted.push(id);
    if (author) r.authors[id] = author;
    else delete r.authors[id];
  }
  pruneAuthors(o, r);
  return true;
}

/** Whether the record holds any queued payslip or deletion. */
export function holdsPayslips(o: Row): boolean {
  const r = payrollOverridesOf({ ...o });
  return r.deleted.length > 0 || Object.keys(r.pending).length > 0;
}

/**
 * The data service's payslips with the overrides laid over them: the service's payslips not
 * deleted here, a pending copy replacing the service's where they differ, then the pending
 * payslips the service lacks. Deleted ids are left out.
 */
export function mergePayslips(list: readonly Payslip[], raw: Row): Payslip[] {
  const { pending, deleted } = payrollOverridesOf({ ...raw });
  const pendingIds = Object.keys(pending);
  if (pendingIds.length === 0 && deleted.length === 0) return [...list];
  const gone = new Set(deleted);
  const out: Payslip[] = [];
  const seen = new Set<string>();
  for (const slip of list) {
    if (gone.has(slip.id)) continue;
    seen.add(slip.id);
    const mine = pending[slip.id];
    out.push(mine && !samePayslip(mine, slip) ? mine : slip);
  }
  for (const id of pendingIds) if (!seen.has(id) && !gone.has(id)) out.push(pending[id]);
  return out;
}

/**
 * After a load: `deleted` keeps the ids the data service still has; `pending` keeps the deleted
 * ids' payslips and those the service lacks or holds differently. Answers whether anything went.
 */
export function retirePayslips(raw: Row, server: readonly Payslip[]): boolean {
  const r = payrollOverridesOf(raw);
  const pendingIds = Object.keys(r.pending);
  if (pendingIds.length === 0 && r.deleted.length === 0) return false;
  const held = new Map(server.map((s) => [s.id, s]));
  let changed = false;
  const keptDeleted = r.deleted.filter((id) => held.has(id));
  if (keptDeleted.length !== r.deleted.length) {
    raw.deleted = keptDeleted;
    r.deleted = keptDeleted;
    changed = true;
  }
  const gone = new Set(r.deleted);
  for (const id of pendingIds) {
    const theirs = held.get(id);
    if (!gone.has(id) && theirs && samePayslip(theirs, r.pending[id])) {
      delete r.pending[id];
      changed = true;
    }
  }
  if (changed) pruneAuthors(raw, r);
  return changed;
}

/** What a push sends: the queued payslips in wire form and the queued deletions. */
export interface PayrollPayload {
  payslips: Row[];
  deleted: string[];
}

const mineOf = (r: PayrollOverrides, me: string) => (id: string) => {
  const author = r.authors[id];
  return author === undefined || author === '' || author === me;
};

/** The push payload: only the queued payslips (never the whole list), only `me`'s. */
export function payrollPayload(raw: Row, me: string): PayrollPayload {
  const r = payrollOverridesOf({ ...raw });
  const mine = mineOf(r, me);
  return {
    payslips: Object.values(r.pending)
      .filter((s) => mine(s.id))
      .map(toWire),
    deleted: r.deleted.filter(mine),
  };
}

/** The ids an answer lists as refused (ids, or payslips with an id). */
export function refusedIds(answer: Row): Set<string> {
  const ids = new Set<string>();
  for (const name of ['refused', 'blocked']) {
    const list = answer[name];
    if (!Array.isArray(list)) continue;
    for (const entry of list) {
      if (typeof entry === 'string') ids.add(entry);
      else if (isRow(entry) && entry.id !== undefined && entry.id !== null) ids.add(str(entry.id));
    }
  }
  return ids;
}

/**
 * An answered push of `sent` (accepted or refused alike): each sent payslip leaves `pending` if it
 * is still the copy that was sent (a change made since stays queued), each sent deletion leaves
 * `deleted`. Answers whether the record changed.
 */
export function retireSent(raw: Row, sent: PayrollPayload): boolean {
  const r = payrollOverridesOf(raw);
  let changed = false;
  for (const row of sent.payslips) {
    const id = str(row.id);
    const queued = r.pending[id];
    if (queued && JSON.stringify(toWire(queued)) === JSON.stringify(row)) {
      delete r.pending[id];
      changed = true;
    }
  }
  const sentDeleted = new Set(sent.deleted);
  const kept = r.deleted.filter((id) => !sentDeleted.has(id));
  if (kept.length !== r.deleted.length) {
    raw.deleted = kept;
    r.deleted = kept;
    changed = true;
  }
  if (changed) pruneAuthors(raw, r);
  return changed;
}

// ---- a month's figures ---------------------------------------------------------------------------

export type PayrollPhase = 'empty' | 'draft' | 'pending' | 'approved' | 'rejected' | 'paid';

/** The month's phase by the mix of its payslips' statuses. */
export function payrollPhase(slips: readonly Payslip[]): PayrollPhase {
  if (slips.length === 0) return 'empty';
  if (slips.some((s) => s.status === PAID)) return 'paid';
  if (slips.some((s) => s.status === PENDING)) return 'pending';
  const drafts = slips.filter((s) => s.status === DRAFT);
  if (drafts.length === 0 && slips.some((s) => s.status === REJECTED)) return 'rejected';
  if (drafts.some((s) => s.reviewedBy !== '')) return 'approved';
  return 'draft';
}

export interface PayrollStats {
  count: number;
  /** Sum of net pay in yuan (an integer-fen sum). */
  total: number;
  draft: number;
  pending: number;
  paid: number;
  rejected: number;
}

export function payrollStatsOf(slips: readonly Payslip[]): PayrollStats {
  const stats: PayrollStats = { count: slips.length, total: 0, draft: 0, pending: 0, paid: 0, rejected: 0 };
  let fen = 0;
  for (const s of slips) {
    fen += toFen(s.net) ?? 0;
    if (s.status === DRAFT) stats.draft += 1;
    else if (s.status === PENDING) stats.pending += 1;
    else if (s.status === PAID) stats.paid += 1;
    else if (s.status === REJECTED) stats.rejected += 1;
  }
  stats.total = fenToYuan(fen);
  return stats;
}

/** The exact sum of the payslips' net pay, in yuan. */
export function netTotal(slips: readonly Payslip[]): number {
  let fen = 0;
  for (const s of slips) fen += toFen(s.net) ?? 0;
  return fenToYuan(fen);
}

// ---- generating a month --------------------------------------------------------------------------

type Dated = Pick<Employee, 'hireDate' | 'leaveDate'>;

const dateOf = (value: string | null | undefined) => (typeof value === 'string' ? value.slice(0, 10) : '');

/** Why a partial month is partial, as the generation warning says it. */
export function partialReason(e: Dated, month: string): string {
  const leave = dateOf(e.leaveDate);
  if (leave && leave < monthEnd(month)) return `已离职（离职日期 ${leave}）`;
  const hire = dateOf(e.hireDate);
  if (hire && hire > monthStart(month)) return `月中入职（入职日期 ${hire}）`;
  return '本月在职不满整月';
}

/** Why a partial month is partial, as the row's badge says it. */
export function partialBadgeReason(e: Dated, month: string): string {
  const leave = dateOf(e.leaveDate);
  if (leave && leave < monthEnd(month)) return `月中离职（离职日期 ${leave}）`;
  return `月中入职（入职日期 ${dateOf(e.hireDate)}）`;
}

export function generationWarning(e: Dated & { name: string }, month: string): string {
  return `${e.name}：${partialReason(e, month)}，本月在职 ${workingDaysInMonth(e, month)} 天，金额仍取基本工资，请手动折算。`;
}

export function newPayslip(e: Pick<Employee, 'id' | 'name' | 'post' | 'baseSalary'>, month: string): Payslip {
  const amounts = { base: Number.isFinite(e.baseSalary) ? e.baseSalary : 0, fullAttendance: 0, overtime: 0, deduction: 0, note: '' };
  return build({ id: payslipId(month, e.id), month, employeeId: e.id, name: e.name, post: e.post, status: DRAFT }, amounts, netOf(amounts));
}

export interface GenerationPlan {
  /** One payslip per working employee: the one they had, else a new draft. */
  slips: Payslip[];
  /** The new ones among `slips`. */
  created: Payslip[];
  /** Unpaid payslips of the month whose employee is gone or has no working time in it. */
  removed: Payslip[];
  warnings: string[];
}

/**
 * Generating (or regenerating) a month from the archive: existing payslips stay exactly as they
 * are, employees with working time and no payslip get a new draft, unpaid payslips of people
 * without working time go.
 */
export function planGeneration(month: string, employees: readonly Employee[], monthSlips: readonly Payslip[]): GenerationPlan | { error: string } {
  if (!monthStart(month)) return { error: PAYROLL_MSG.invalidMonth };
  const working = employees.filter((e) => worksInMonth(e, month));
  if (working.length === 0) return { error: PAYROLL_MSG.noneWorking };
  const byEmployee = new Map<string, Payslip>();
  for (const s of monthSlips) {
    const had = byEmployee.get(s.employeeId);
    if (!had || s.id === payslipId(month, s.employeeId)) byEmployee.set(s.employeeId, s);
  }
  const slips: Payslip[] = [];
  const created: Payslip[] = [];
  const warnings: string[] = [];
  for (const e of working) {
    const had = byEmployee.get(e.id);
    const slip = had ?? newPayslip(e, month);
    if (!had) created.push(slip);
    slips.push(slip);
    if (isPartialMonth(e, month)) warnings.push(generationWarning(e, month));
  }
  const kept = new Set(slips.map((s) => s.id));
  const workingIds = new Set(working.map((e) => e.id));
  const removed = monthSlips.filter((s) => s.status !== PAID && !kept.has(s.id) && !workingIds.has(s.employeeId));
  return { slips, created, removed, warnings };
}

// ---- month-level transitions ---------------------------------------------------------------------

export type TransitionResult = { ok: true; changed: Payslip[] } | { ok: false; error: string };

const changedOr = (changed: Payslip[], error: string): TransitionResult => (changed.length > 0 ? { ok: true, changed } : { ok: false, error });

/** Drafts and rejected payslips go to approval. */
export function submitSlips(slips: readonly Payslip[], user: string, at: string): TransitionResult {
  const changed = slips
    .filter((s) => s.status === DRAFT || s.status === REJECTED)
    .map((s) => ({ ...s, status: PENDING, submittedBy: user, submittedAt: at, rejectReason: '' }));
  return changedOr(changed, PAYROLL_MSG.nothingToSubmit);
}

/** Payslips awaiting approval become approved drafts (only the review fields change). */
export function approveSlips(slips: readonly Payslip[], user: string, at: string): TransitionResult {
  const changed = slips.filter((s) => s.status === PENDING).map((s) => ({ ...s, status: DRAFT, reviewedBy: user, reviewedAt: at }));
  return changedOr(changed, PAYROLL_MSG.nothingPending);
}

/** Payslips awaiting approval are rejected with the trimmed reason. */
export function rejectSlips(slips: readonly Payslip[], user: string, at: string, reason: string): TransitionResult {
  const why = String(reason ?? '').trim();
  if (!why) return { ok: false, error: PAYROLL_MSG.reasonEmpty };
  const changed = slips.filter((s) => s.status === PENDING).map((s) => ({ ...s, status: REJECTED, reviewedBy: user, reviewedAt: at, rejectReason: why }));
  return changedOr(changed, PAYROLL_MSG.nothingPending);
}

/** The approved payslips of a month (what paying takes). */
export const payableSlips = (slips: readonly Payslip[]) => slips.filter(isApproved);

/** Approved payslips become paid out of the account, all naming the one booked expense. */
export function paySlips(slips: readonly Payslip[], user: string, at: string, accountId: string, financeRecordId: string): TransitionResult {
  const changed = payableSlips(slips).map((s) => ({ ...s, status: PAID, paidBy: user, paidAt: at, accountId, financeRecordId }));
  return changedOr(changed, PAYROLL_MSG.nothingToPay);
}

/** Paid payslips go back to plain drafts: the pay, review and submission fields are cleared. */
export function revokeSlips(slips: readonly Payslip[]): TransitionResult {
  const changed = slips
    .filter((s) => s.status === PAID)
    .map((s) => ({
      ...s,
      status: DRAFT,
      paidBy: '',
      paidAt: '',
      accountId: '',
      financeRecordId: '',
      reviewedBy: '',
      reviewedAt: '',
      submittedBy: '',
      submittedAt: '',
    }));
  return changedOr(changed, PAYROLL_MSG.nothingPaid);
}

/** A payslip with some amounts changed and its net recomputed; the typed ones rounded to the fen. */
export function withAmounts(slip: Payslip, changes: Partial<PayslipAmounts>): Payslip {
  const amounts = { ...slip.amounts };
  for (const key of ['base', 'fullAttendance', 'overtime', 'deduction'] as const) {
    const value = changes[key];
    if (value !== undefined) amounts[key] = roundYuan(value) ?? 0;
  }
  if (changes.note !== undefined) amounts.note = toText(changes.note);
  return { ...slip, amounts, net: netOf(amounts) };
}
