// The venue's staff applications over the three years: every reimbursement the ledger paid was an
// approved application (same amount, spending date, purpose and person), a few more were rejected
// or still wait; every hire and resignation of the archive went through one; pay rises were filed
// as transfers. Applications are in the data service's wire form, oldest first.

import { addDays, chinaInstant, daysBetween, parseDate, zhDateTime } from './calendar';
import type { VenueEmployee } from './employees';
import type { VenueFinanceRecord } from './finance';
import { REIMBURSE_PURPOSES } from './profile';
import { createRandom, type Random } from './random';

export type ApprovalType = '入职' | '离职' | '复职' | '调岗' | '报销';
export type ApprovalStatus = '待审批' | '已通过' | '已驳回';

export interface VenueApproval {
  id: string;
  type: ApprovalType;
  /** The employee concerned (the payload's), empty for reimbursements and hires before approval. */
  employeeId: string;
  /** The applicant's display name. */
  employeeName: string;
  payload: Record<string, unknown>;
  reason: string;
  status: ApprovalStatus;
  applicant: string;
  submittedAt: string;
  reviewer: string;
  reviewedAt: string;
  rejectReason: string;
}

/** Logins of the people who file and decide: the bookkeeper files staff changes, the owner decides. */
export const CLERK_LOGIN = 'caiwu';
export const OWNER_LOGIN = 'admin';

const REJECT_REASONS = ['凭证不清晰，请补充发票', '不属于公司报销范围', '金额与凭证不符', '请先走采购流程'];
const RESIGN_REASONS_FALLBACK = '个人原因';

interface Draft {
  date: string;
  seconds: number;
  type: ApprovalType;
  employeeId: string;
  applicantName: string;
  applicant: string;
  payload: Record<string, unknown>;
  status: ApprovalStatus;
  /** Days after submission when it was decided. */
  decidedAfter: number;
  rejectReason?: string;
}

const login = (e: VenueEmployee) => e.code.toLowerCase();

function reimbursements(random: Random, finance: readonly VenueFinanceRecord[], byName: ReadonlyMap<string, VenueEmployee>, until: string): Draft[] {
  const drafts: Draft[] = [];
  const file = (spendDate: string, person: VenueEmployee | undefined, name: string, fen: number, purpose: string, status: ApprovalStatus, rejectReason?: string) => {
    const submitted = addDays(spendDate, random.int(0, 2));
    drafts.push({
      date: submitted > until ? until : submitted,
      seconds: random.int(9 * 3600, 21 * 3600),
      type: '报销',
      employeeId: '',
      applicantName: name,
      applicant: person ? login(person) : CLERK_LOGIN,
      payload: { amount: fen / 100, purpose, spendDate, category: '资金往来', item: '报销', receipt: random.chance(0.6) ? `发票 ${random.int(10_000_000, 99_999_999)}` : '', note: '' },
      status,
      decidedAfter: random.int(0, 2),
      rejectReason,
    });
  };
  for (const record of finance) {
    if (record.item !== '报销') continue;
    // "报销 · {name} · {purpose}"
    const [, name = '', purpose = ''] = (record.note ?? '').split(' · ');
    file(record.date, byName.get(name), name, Math.round(record.amount * 100), purpose, '已通过');
  }
  // Claims that were turned down, and a few that still wait for the owner.
  const people = [...byName.values()];
  const first = drafts.reduce((earliest, d) => (d.date < earliest ? d.date : earliest), until);
  const span = daysBetween(first, until);
  const rejected = Math.round(drafts.length * 0.07);
  for (let i = 0; i < rejected; i++) {
    const person = random.pick(people);
    file(addDays(first, random.int(0, span)), person, person.name, random.int(2_000, 60_000), random.pick(REIMBURSE_PURPOSES), '已驳回', random.pick(REJECT_REASONS));
  }
  for (let i = 0; i < 3; i++) {
    const person = random.pick(people);
    file(addDays(until, -random.int(0, 4)), person, person.name, random.int(2_000, 30_000), random.pick(REIMBURSE_PURPOSES), '待审批');
  }
  return drafts.filter((d) => d.date <= until);
}

function staffChanges(random: Random, employees: readonly VenueEmployee[], first: string, until: string, clerkName: string): Draft[] {
  const drafts: Draft[] = [];
  for (const e of employees) {
    if (e.hireDate >= first) {
      drafts.push({
        date: addDays(e.hireDate, -random.int(3, 10)),
        seconds: random.int(9 * 3600, 18 * 3600),
        type: '入职',
        employeeId: e.id,
        applicantName: clerkName,
        applicant: CLERK_LOGIN,
        payload: {
          name: e.name,
          code: e.code,
          post: e.post,
          dept: e.dept,
          store: e.store,
          hireDate: e.hireDate,
          baseSalary: e.baseSalary,
          phone: e.phone,
          idCard: e.idCard,
          emergency: e.emergency,
          createAccount: false,
          note: '',
          employeeId: e.id,
          generatedCode: e.code,
        },
        status: '已通过',
        decidedAfter: random.int(0, 2),
      });
    }
    if (e.leaveDate && e.leaveDate >= first) {
      drafts.push({
        date: addDays(e.leaveDate, -random.int(10, 25)),
        seconds: random.int(9 * 3600, 18 * 3600),
        type: '离职',
        employeeId: e.id,
        applicantName: clerkName,
        applicant: CLERK_LOGIN,
        payload: { employeeId: e.id, name: e.name, post: e.post, leaveDate: e.leaveDate, reason: e.leaveReason ?? RESIGN_REASONS_FALLBACK, disableAccount: false, note: '' },
        status: '已通过',
        decidedAfter: random.int(0, 3),
      });
    }
  }
  // Pay reviews: about two a month, filed as transfers that keep the position and set the salary.
  const span = daysBetween(first, until);
  const reviews = Math.round((span / 30) * 2.5);
  for (let i = 0; i < reviews; i++) {
    const date = addDays(first, random.int(0, span));
    const working = employees.filter((e) => e.hireDate <= date && (!e.leaveDate || e.leaveDate > date));
    if (working.length === 0) continue;
    const e = random.pick(working);
    const refused = random.chance(0.08);
    drafts.push({
      date,
      seconds: random.int(9 * 3600, 18 * 3600),
      type: '调岗',
      employeeId: e.id,
      applicantName: clerkName,
      applicant: CLERK_LOGIN,
      payload: { employeeId: e.id, name: e.name, post: e.post, dept: e.dept, baseSalary: e.baseSalary, note: '年度调薪' },
      status: refused ? '已驳回' : '已通过',
      decidedAfter: random.int(0, 4),
      rejectReason: refused ? '本季度暂不调薪' : undefined,
    });
  }
  return drafts.filter((d) => d.date <= until);
}

export function generateApprovals(options: {
  seed: number;
  /** The first day covered. */
  first: string;
  /** The last day written. */
  until: string;
  employees: readonly VenueEmployee[];
  finance: readonly VenueFinanceRecord[];
}): VenueApproval[] {
  const random = createRandom(options.seed, 'approvals');
  const byName = new Map(options.employees.map((e) => [e.name, e]));
  const clerkName = options.employees.find((e) => e.post === '财务')?.name ?? '财务';
  const drafts = [
    ...reimbursements(random, options.finance, byName, options.until),
    ...staffChanges(random, options.employees, options.first, options.until, clerkName),
  ].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.seconds - b.seconds));

  const ids = new Set<string>();
  return drafts.map((d) => {
    const { year, month, day } = parseDate(d.date);
    let ms = chinaInstant(year, month, day, d.seconds);
    while (ids.has(`ap_${ms.toString(36)}`)) ms += 1;
    const id = `ap_${ms.toString(36)}`;
    ids.add(id);
    const pending = d.status === '待审批';
    let decided = addDays(d.date, d.decidedAfter);
    if (decided > options.until) decided = options.until;
    return {
      id,
      type: d.type,
      employeeId: d.type === '报销' ? '' : d.employeeId,
      employeeName: d.applicantName,
      payload: d.payload,
      reason: typeof d.payload.reason === 'string' ? d.payload.reason : '',
      status: d.status,
      applicant: d.applicant,
      submittedAt: zhDateTime(d.date, d.seconds),
      reviewer: pending ? '' : OWNER_LOGIN,
      reviewedAt: pending ? '' : zhDateTime(decided, Math.min(23 * 3600, d.seconds + 3600 + random.int(0, 7200))),
      rejectReason: d.rejectReason ?? '',
    };
  });
}
