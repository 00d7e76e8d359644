// The venue's staff archive: 60 people, most of them hired in the years before the three years
// the generator covers, a few hired during them (the latest still on probation) and a few who
// resigned. The people of the payroll roster (`STAFF_NAMES`) come first, in hiring order, so the
// names in the ledger's notes belong to employees of the archive. Records are in the data
// service's wire form, in its field order.

import { addDays, chinaInstant, dateText, daysBetween, daysInMonth, parseDate, type Day } from './calendar';
import { STAFF_NAMES } from './profile';
import { createRandom, type Random } from './random';

export type EmployeeStatus = '在职' | '试用' | '离职';
export type Post = '店长' | '收银员' | '网管' | '财务' | '保洁' | '厨师';

export interface VenueEmployee {
  id: string;
  code: string;
  name: string;
  post: Post;
  dept: string;
  store: string;
  hireDate: string;
  /** Monthly base salary in yuan, at most two decimals. */
  baseSalary: number;
  phone: string;
  status: EmployeeStatus;
  leaveDate?: string;
  leaveReason?: string;
  note: string;
  regularDate: string;
  idCard: string;
  emergency: string;
  userId: null;
}

export const EMPLOYEE_COUNT = 60;
export const STORE_ID = 's1';

/** How many of each post the venue employs (60 in all). */
const POSTS: ReadonlyArray<{ post: Post; count: number; dept: string; salary: [number, number, number] }> = [
  // [lowest, highest, step] in yuan
  { post: '店长', count: 2, dept: '营运部', salary: [8000, 9800, 100] },
  { post: '财务', count: 2, dept: '财务部', salary: [5500, 6600, 100] },
  { post: '网管', count: 18, dept: '技术部', salary: [4200, 5600, 50] },
  { post: '收银员', count: 18, dept: '营运部', salary: [3800, 4800, 50] },
  { post: '厨师', count: 10, dept: '后勤部', salary: [4500, 6000, 100] },
  { post: '保洁', count: 10, dept: '后勤部', salary: [3300, 3900, 50] },
];

/** Front-line posts, whose people come and go; the managers and the bookkeepers stay. */
const TURNOVER_POSTS: readonly Post[] = ['网管', '收银员', '厨师', '保洁'];
const RESIGNED = 4;
/** Hired during the three years: some early on, the last ones still on probation. */
const HIRED_EARLY = 2;
const HIRED_RECENTLY = 2;
const PROBATION_MONTHS = 3;

/** Names after the payroll roster's thirty; "m"/"f" marks who is who for the identity cards. */
const MORE_NAMES = [
  '黄志远', '胡雅琴', '朱国栋', '郭欣怡', '叶晨', '邱美玲', '廖伟', '董佳琪', '方一鸣', '石慧',
  '贺俊', '熊丹', '龚建华', '姚倩', '万鹏', '段晓琳', '雷子豪', '钱芳', '汤昊', '尹秀梅',
  '黎明轩', '易红', '常浩', '武婉婷', '乔峰', '贾璐', '夏天宇', '丁丽', '付强', '沈嘉欣',
] as const;
const GENDERS = 'mfmfmfmfmf' + 'mfmfmfmfmf' + 'mfmmfmmfmf' + 'mfmfmfmfmf' + 'mfmfmfmfmf' + 'mfmfmfmfmf';

const PHONE_PREFIXES = ['134', '135', '136', '137', '138', '139', '150', '151', '152', '158', '159', '177', '180', '186', '187', '188', '199'];
/** Counties around the venue, for the first six digits of identity-card numbers. */
const AREA_CODES = ['430102', '430103', '430104', '430111', '430121', '430181', '430421', '430521', '430623', '431003', '431121', '360425', '421002', '441402'];
const PARENT_NAMES = { m: ['建国', '志刚', '国强', '建华', '德明', '振华'], f: ['秀英', '桂兰', '玉珍', '淑芬', '美华', '春梅'] } as const;
const SURNAMES = ['王', '李', '张', '刘', '陈', '杨', '黄', '赵', '周', '吴'];
const NOTES = ['持健康证', '夜班为主', '兼任酒店前台', '持电竞赛事裁判证', '由实习生转正', '会简单电脑维修', '持消防员证'];
const LEAVE_REASONS = ['个人原因', '回老家发展', '考上研究生', '家庭原因', '找到新工作', '合同到期不再续签'];

/** ISO 7064 MOD 11-2 check character of an 18-character identity-card number. */
export function idCardCheck(first17: string): string {
  const weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2];
  let sum = 0;
  for (let i = 0; i < 17; i++) sum += Number(first17[i]) * weights[i];
  return '10X98765432'[sum % 11];
}

function idCard(random: Random, birth: string, male: boolean): string {
  const order = random.int(0, 49) * 2 + (male ? 1 : 0);
  const first17 = `${random.pick(AREA_CODES)}${birth.replaceAll('-', '')}${random.int(0, 9)}${String(order).padStart(2, '0')}`;
  return first17 + idCardCheck(first17);
}

function salary(random: Random, [low, high, step]: readonly [number, number, number], years: number): number {
  const fen = (low + random.int(0, Math.round((high - low) / step)) * step + Math.min(5, years) * 100) * 100;
  // Now and then an odd amount from a negotiated raise.
  return (fen + (random.chance(0.12) ? random.pick([50, 25, 80, 66]) * (random.chance(0.5) ? 1 : 10) : 0)) / 100;
}

/** The date `months` calendar months after `date`, on the same day or the month's last. */
function addMonths(date: string, months: number): string {
  const { year, month, day } = parseDate(date);
  const index = year * 12 + month - 1 + months;
  const y = Math.floor(index / 12);
  const m = (index % 12) + 1;
  return dateText(y, m, Math.min(day, daysInMonth(y, m)));
}

interface Plan {
  post: Post;
  dept: string;
  salary: readonly [number, number, number];
  hireDate: string;
  leaveDate?: string;
}

/**
 * The archive for the covered days `first` … `last` (the last day written, "today" of the data).
 * Deterministic for the seed and the two dates.
 */
export function generateEmployees(seed: number, first: Day, last: string): VenueEmployee[] {
  const random = createRandom(seed, 'employees');
  const start = first.date;
  const span = daysBetween(start, last);

  const plans: Plan[] = POSTS.flatMap(({ post, count, dept, salary }) =>
    Array.from({ length: count }, () => ({ post, dept, salary, hireDate: '' })),
  );
  // Who came during the three years and who left: front-line people only.
  const frontLine = plans.filter((p) => TURNOVER_POSTS.includes(p.post));
  const shuffled = [...frontLine];
  for (let i = shuffled.length - 1; i > 0; i--) {
    const j = random.int(0, i);
    [shuffled[i], shuffled[j]] = [shuffled[j], shuffled[i]];
  }
  const early = shuffled.slice(0, HIRED_EARLY);
  const recent = shuffled.slice(HIRED_EARLY, HIRED_EARLY + HIRED_RECENTLY);
  const leaving = shuffled.slice(HIRED_EARLY + HIRED_RECENTLY, HIRED_EARLY + HIRED_RECENTLY + RESIGNED);
  for (const plan of early) plan.hireDate = addDays(start, random.int(20, Math.min(330, span)));
  for (const plan of recent) plan.hireDate = addDays(last, -random.int(20, 80));
  // Resignations in the last year and a half, a few weeks apart.
  leaving.forEach((plan, index) => {
    const back = Math.round(((index + 0.5) * Math.min(540, span)) / RESIGNED) + random.int(-20, 20);
    plan.leaveDate = addDays(last, -Math.max(1, back));
  });
  // Everyone else was there before: the managers and bookkeepers first, over six years.
  for (const plan of plans) {
    if (plan.hireDate) continue;
    const seniority = plan.post === '店长' || plan.post === '财务' ? random.int(5 * 365, 6 * 365) : random.int(15, 5 * 365);
    plan.hireDate = addDays(start, -seniority);
  }
  plans.sort((a, b) => (a.hireDate < b.hireDate ? -1 : a.hireDate > b.hireDate ? 1 : 0));

  const names: readonly string[] = [...STAFF_NAMES, ...MORE_NAMES];
  const phones = new Set<string>();
  const newPhone = () => {
    let phone: string;
    do phone = `${random.pick(PHONE_PREFIXES)}${String(random.int(0, 99_999_999)).padStart(8, '0')}`;
    while (phones.has(phone));
    phones.add(phone);
    return phone;
  };
  const ids = new Set<string>();

  return plans.slice(0, EMPLOYEE_COUNT).map((plan, index) => {
    const name = names[index];
    const male = GENDERS[index] === 'm';
    const hire = parseDate(plan.hireDate);
    // Made on the hire day in the afternoon, the way the archive dialog makes ids.
    let ms = chinaInstant(hire.year, hire.month, hire.day, random.int(9 * 3600, 18 * 3600)) + random.int(0, 999);
    while (ids.has(`e_${ms.toString(36)}`)) ms += 1;
    const id = `e_${ms.toString(36)}`;
    ids.add(id);

    const age = plan.post === '店长' ? random.int(28, 38) : random.int(19, 42);
    const birth = addDays(dateText(hire.year - age, 1, 1), random.int(0, 364));
    const onProbation = !plan.leaveDate && addMonths(plan.hireDate, PROBATION_MONTHS) > last;
    const status: EmployeeStatus = plan.leaveDate ? '离职' : onProbation ? '试用' : '在职';
    const years = Math.floor(daysBetween(plan.hireDate, plan.leaveDate ?? last) / 365);
    const relation = random.pick(['父亲', '母亲', '配偶', '哥哥', '姐姐'] as const);
    const contactMale = relation === '父亲' || relation === '哥哥' || (relation === '配偶' && !male);
    const contactSurname = relation === '配偶' || relation === '母亲' ? random.pick(SURNAMES) : name[0];
    const contact = `${contactSurname}${random.pick(PARENT_NAMES[contactMale ? 'm' : 'f'])}`;

    const employee: VenueEmployee = {
      id,
      code: `A${String(index + 1).padStart(3, '0')}`,
      name,
      post: plan.post,
      dept: plan.dept,
      store: STORE_ID,
      hireDate: plan.hireDate,
      baseSalary: salary(random, plan.salary, years),
      phone: newPhone(),
      status,
      ...(plan.leaveDate ? { leaveDate: plan.leaveDate, leaveReason: random.pick(LEAVE_REASONS) } : {}),
      note: random.chance(0.15) ? random.pick(NOTES) : '',
      regularDate: onProbation ? plan.hireDate : addMonths(plan.hireDate, PROBATION_MONTHS),
      idCard: idCard(random, birth, male),
      emergency: `${contact}（${relation}）${newPhone()}`,
      userId: null,
    };
    return employee;
  });
}

/** Whether the employee works on the date: from the hire date up to the day before leaving. */
export function employedOn(employee: Pick<VenueEmployee, 'hireDate' | 'leaveDate'>, date: string): boolean {
  return employee.hireDate <= date && (employee.leaveDate === undefined || date < employee.leaveDate);
}
