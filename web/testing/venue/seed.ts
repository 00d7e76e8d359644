// Pushes a generated venue into a data service through its ordinary resources, as a signed-in
// owner: each account it lacks by POST /accounts, the finance records by POST /sync/finance, the
// staff archive by POST /sync/employees, the schedule cells by POST /sync/schedules, then the
// payslips, the staff applications, the suppliers and orders (POST /sync/purchase) and the
// receivables (POST /sync/receivables), in batches. Payslips and applications go the way the
// screens take them (submitted, then decided, then paid), because the service accepts no other.

import { entryBatches } from './electricity';
import type { Venue } from './index';
import { seedShareholders } from './shareholderSeed';
import { SHIFT_TYPES } from './schedule';

export interface ServiceSession {
  /** The API address, such as "http://127.0.0.1:8911/api". */
  base: string;
  token: string;
}

export interface SeedReport {
  accounts: number;
  finance: number;
  employees: number;
  schedules: number;
  payslips: number;
  approvals: number;
  purchases: number;
  receivables: number;
  /** Meters, readings, bills and balance entries stored. */
  electricity: number;
  /** Shareholders, and equity movements with the dividends' entries. */
  shareholders: number;
  equity: number;
  /** What the service refused: record ids, and cells as "{date}|{employeeId}". */
  refused: string[];
  /** Failed requests and refused accounts, as messages. */
  errors: string[];
}

export const FINANCE_BATCH = 2000;
export const EMPLOYEE_BATCH = 200;
export const SCHEDULE_BATCH = 6000;
export const PAYSLIP_BATCH = 500;
export const APPROVAL_BATCH = 300;
export const PURCHASE_BATCH = 500;
export const RECEIVABLE_BATCH = 500;
export const ELECTRIC_BATCH = 500;

interface Answer {
  ok?: boolean;
  error?: string;
  upserted?: number;
  applied?: number;
  refused?: unknown[];
  blocked?: unknown[];
  token?: string;
}

async function post(session: { base: string; token?: string }, path: string, body: unknown): Promise<Answer> {
  const response = await fetch(`${session.base.replace(/\/$/, '')}${path}`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      ...(session.token ? { Authorization: `Bearer ${session.token}` } : {}),
    },
    body: JSON.stringify(body),
  });
  const text = await response.text();
  let answer: Answer;
  try {
    answer = JSON.parse(text) as Answer;
  } catch {
    throw new Error(`${path}: HTTP ${response.status}，回答不是 JSON`);
  }
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status} ${answer.error ?? ''}`.trim());
  return answer;
}

async function getList<T>(session: ServiceSession, path: string): Promise<T[]> {
  const response = await fetch(`${session.base.replace(/\/$/, '')}${path}`, {
    headers: { Authorization: `Bearer ${session.token}` },
  });
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  const list: unknown = await response.json();
  return Array.isArray(list) ? (list as T[]) : [];
}

/** A refused entry as text: an id, or a cell as "{date}|{employeeId}". */
function refusedText(entry: unknown): string {
  if (entry !== null && typeof entry === 'object') {
    const { id, date, employeeId } = entry as { id?: unknown; date?: unknown; employeeId?: unknown };
    if (date !== undefined && employeeId !== undefined) return `${String(date)}|${String(employeeId)}`;
    if (id !== undefined) return String(id);
    return JSON.stringify(entry);
  }
  return String(entry);
}

/**
 * Sends the items in batches to a sync resource; counts what it took, collects what it refused
 * and logs "[venue] {label} {sent}/{all}" after each batch.
 */
async function pushBatches<T>(
  session: ServiceSession,
  report: SeedReport,
  log: (line: string) => void,
  options: { path: string; label: string; items: readonly T[]; batch: number; body: (items: T[]) => unknown },
): Promise<number> {
  const { path, label, items, batch } = options;
  let taken = 0;
  const refused: string[] = [];
  for (let start = 0; start < items.length; start += batch) {
    const part = items.slice(start, start + batch);
    const answer = await post(session, path, options.body(part));
    if (!answer.ok) {
      report.errors.push(`${label} ${start + 1}–${start + part.length}: ${answer.error ?? '写入失败'}`);
      continue;
    }
    taken += answer.upserted ?? answer.applied ?? 0;
    refused.push(...(answer.refused ?? []).map(refusedText));
    log(`[venue] ${label} ${start + part.length}/${items.length}`);
  }
  if (refused.length > 0) {
    log(`[venue] 数据服务拒收 ${refused.length} 条${label}: ${refused.slice(0, 10).join(', ')}${refused.length > 10 ? ' …' : ''}`);
  }
  report.refused.push(...refused);
  return taken;
}

/** Warns when the service's enabled shift types lack a code the schedule uses (cells would show unknown shifts). */
async function checkShiftTypes(session: ServiceSession, log: (line: string) => void): Promise<void> {
  interface ConfigItem {
    type?: string;
    code?: string | null;
    enabled?: boolean;
  }
  const items = await getList<ConfigItem>(session, '/app-config').catch(() => []);
  const codes = new Set(items.filter((i) => i.type === 'shift' && i.enabled !== false && i.code).map((i) => i.code));
  // Without shift items the web UI uses its built-in types, which have the same codes.
  if (codes.size === 0) return;
  const missing = SHIFT_TYPES.map((t) => t.code).filter((code) => !codes.has(code));
  if (missing.length > 0) log(`[venue] 注意：数据服务的班次配置里没有 ${missing.join('、')}，这些排班会显示为未知班次`);
}

/** Signs in and answers the session. */
export async function signInToService(base: string, username: string, password: string): Promise<ServiceSession> {
  const answer = await post({ base }, '/auth/login', { username, password });
  if (!answer.ok || !answer.token) throw new Error(`登录失败: ${answer.error ?? '没有 token'}`);
  return { base, token: answer.token };
}

export async function seedVenue(
  session: ServiceSession,
  venue: Venue,
  log: (line: string) => void = (line) => console.log(line),
): Promise<SeedReport> {
  const report: SeedReport = { accounts: 0, finance: 0, employees: 0, schedules: 0, payslips: 0, approvals: 0, purchases: 0, receivables: 0, electricity: 0, shareholders: 0, equity: 0, refused: [], errors: [] };

  // Newer services make "company" themselves; it is created here only when the list lacks it.
  const existing = new Set((await getList<{ id: string }>(session, '/accounts')).map((a) => a.id));
  const accounts = venue.accounts.filter((a) => !existing.has(a.id));
  for (const account of accounts) {
    const answer = await post(session, '/accounts', account);
    if (answer.ok) report.accounts++;
    else report.errors.push(`账户「${account.name}」: ${answer.error ?? '新增失败'}`);
  }
  log(`[venue] 账户 ${report.accounts}/${accounts.length}`);

  report.finance = await pushBatches(session, report, log, {
    path: '/sync/finance',
    label: '财务记录',
    items: venue.finance,
    batch: FINANCE_BATCH,
    body: (records) => ({ records, deleted: [] }),
  });
  // The archive before the schedule, whose cells refer to it.
  report.employees = await pushBatches(session, report, log, {
    path: '/sync/employees',
    label: '员工档案',
    items: venue.employees,
    batch: EMPLOYEE_BATCH,
    body: (employees) => ({ employees, deleted: [] }),
  });
  await checkShiftTypes(session, log);
  report.schedules = await pushBatches(session, report, log, {
    path: '/sync/schedules',
    label: '排班',
    items: venue.schedule,
    batch: SCHEDULE_BATCH,
    body: (items) => ({ items, deleted: [] }),
  });
  report.payslips = await seedPayslips(session, report, log, venue.payslips);
  report.approvals = await seedApprovals(session, report, log, venue.approvals);
  // The suppliers before the orders that name them.
  await pushBatches(session, report, log, {
    path: '/sync/purchase',
    label: '供应商',
    items: venue.suppliers,
    batch: PURCHASE_BATCH,
    body: (suppliers) => ({ purchases: [], suppliers, deletedPurchases: [], deletedSuppliers: [] }),
  });
  report.purchases = await pushBatches(session, report, log, {
    path: '/sync/purchase',
    label: '进货单',
    items: venue.purchases,
    batch: PURCHASE_BATCH,
    body: (purchases) => ({ purchases, suppliers: [], deletedPurchases: [], deletedSuppliers: [] }),
  });
  report.receivables = await pushBatches(session, report, log, {
    path: '/sync/receivables',
    label: '应收款',
    items: venue.receivables,
    batch: RECEIVABLE_BATCH,
    body: (receivables) => ({ receivables, deleted: [] }),
  });
  report.electricity = await seedElectricity(session, report, log, venue.electricity);
  await seedShareholders(session, report, log, venue.equity);
  for (const error of report.errors) log(`[venue] ${error}`);
  return report;
}

const PAID_FIELDS = ['paidBy', 'paidAt', 'accountId', 'financeRecordId'] as const;
const REVIEW_FIELDS = ['reviewedBy', 'reviewedAt', 'rejectReason'] as const;

function without<T extends object>(record: T, fields: readonly string[], changes: Partial<T>): T {
  const copy = { ...record, ...changes } as Record<string, unknown>;
  for (const field of fields) copy[field] = '';
  return copy as T;
}

/** Payslips: drafts and submitted ones as they are; approved and paid ones submitted, approved, then paid. */
async function seedPayslips(session: ServiceSession, report: SeedReport, log: (line: string) => void, payslips: Venue['payslips']): Promise<number> {
  const send = (label: string, items: Venue['payslips']) =>
    pushBatches(session, report, log, { path: '/sync/payslips', label, items, batch: PAYSLIP_BATCH, body: (part) => ({ payslips: part, deleted: [] }) });
  const paid = payslips.filter((p) => p.status === '已发放');
  const submitted = paid.map((p) => without(p, [...PAID_FIELDS, ...REVIEW_FIELDS], { status: '待审批' }));
  const approved = paid.map((p) => without(p, PAID_FIELDS, { status: '草稿' }));
  await send('工资单（提交）', [...payslips.filter((p) => p.status !== '已发放'), ...submitted]);
  await send('工资单（审批）', approved);
  // The service records who approved (the signed-in owner); paying changes nothing else.
  const stored = new Map((await getList<Venue['payslips'][number]>(session, '/payslips')).map((p) => [p.id, p]));
  const review = (p: Venue['payslips'][number]) => {
    const s = stored.get(p.id);
    return s ? { ...p, reviewedBy: s.reviewedBy, reviewedAt: s.reviewedAt } : p;
  };
  await send('工资单（发放）', paid.map(review));
  return payslips.length;
}

/** Applications: every one filed as pending, then the decided ones decided. */
async function seedApprovals(session: ServiceSession, report: SeedReport, log: (line: string) => void, approvals: Venue['approvals']): Promise<number> {
  const send = (label: string, items: Venue['approvals']) =>
    pushBatches(session, report, log, { path: '/sync/approvals', label, items, batch: APPROVAL_BATCH, body: (part) => ({ approvals: part, deleted: [] }) });
  const decided = approvals.filter((a) => a.status !== '待审批');
  await send('审批（提交）', approvals.map((a) => (a.status === '待审批' ? a : { ...a, status: '待审批', reviewer: '', reviewedAt: '', rejectReason: '' })));
  await send('审批（处理）', decided);
  return approvals.length;
}

/** Meters, then readings, bills and the balance entries (a revocation never cut from its top-up) by POST /sync/electric. */
async function seedElectricity(session: ServiceSession, report: SeedReport, log: (line: string) => void, electricity: Venue['electricity']): Promise<number> {
  const empty = { meters: [], readings: [], bills: [], entries: [], deletedMeters: [], deletedReadings: [], deletedBills: [] };
  const refusedBefore = report.refused.length;
  const send = <T>(label: string, items: readonly T[], field: keyof typeof empty, batch = ELECTRIC_BATCH) =>
    pushBatches(session, report, log, { path: '/sync/electric', label, items, batch, body: (part) => ({ ...empty, [field]: part }) });
  await send('电表', electricity.meters, 'meters');
  await send('抄表', electricity.readings, 'readings');
  await send('电费单', electricity.bills, 'bills');
  for (const part of entryBatches(electricity.entries, ELECTRIC_BATCH)) await send('余额流水', part, 'entries', part.length);
  const all = electricity.meters.length + electricity.readings.length + electricity.bills.length + electricity.entries.length;
  return all - (report.refused.length - refusedBefore);
}
