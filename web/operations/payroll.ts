// The payroll store: one payslip per employee and month, kept offline-first under
// "norvale.payroll.overrides" (`pending` payslips by id, `deleted` ids). The data service's
// payslips with this machine's unconfirmed changes laid over them make the list, read through an
// index by month. Amounts stay editable offline; generating, clearing and the month-level
// transitions need the data service and act on a fresh read of it, since another machine may
// have moved the month on. A push carries only the queued payslips, so a stale copy of a month
// never goes back to the data service.

import { ApiError, apiDelete, apiPath, apiPost, type Result } from '../api/client';
import { registerSignInReload } from '../auth/session';
import { localTimeText } from '../auth/userModel';
import { addRecord, listAllRecords, removeRecord, type FinanceRecord } from '../money/ledger';
import { FINANCE_WRITE_FAILED, payrollPaymentRecord } from '../money/writers';
import { fenToYuan, sumFen } from '../shell/money';
import { currentAuthor } from '../stores/authors';
import { isRow, type Row } from '../stores/normalize';
import { createRecordStore, fail, messageOf, NO_ANSWER } from '../stores/recordStore';
import { registerEntityQueue } from '../sync/queues';
import { ensureEmployeesReady } from './employees';
import {
  approveSlips,
  equalPayslips,
  holdsPayslips,
  mergePayslips,
  migratePayrollOverrides,
  normalizePayslip,
  PAID,
  payableSlips,
  PAYROLL_MSG,
  payrollPayload,
  payrollStatsOf,
  paySlips,
  planGeneration,
  queueDeletions,
  queuePayslips,
  refusedIds,
  rejectSlips,
  retirePayslips,
  retireSent,
  revokeSlips,
  samePayslip,
  submitSlips,
  toWire,
  withAmounts,
  type Payslip,
  type PayslipAmounts,
  type PayrollPayload,
  type PayrollStats,
  type TransitionResult,
} from './payrollModel';

export type { Payslip, PayslipAmounts, PayrollPhase, PayrollStats } from './payrollModel';
export { PAYROLL_MSG } from './payrollModel';

export const PAYROLL_OVERRIDES_KEY = 'norvale.payroll.overrides';

// Every published list keeps the objects of the list before it for payslips that did not change,
// so that a reload which finds nothing new leaves the month's rows as they are (the table draws a
// row again only when its payslip object changes).
let previous = new Map<string, Payslip>();

function keepUnchanged(list: Payslip[]): Payslip[] {
  const out = list.map((slip) => {
    const before = previous.get(slip.id);
    return before && equalPayslips(before, slip) ? before : slip;
  });
  previous = new Map(out.map((slip) => [slip.id, slip]));
  return out;
}

// What the data service confirmed since the last load read it (null: a confirmed deletion). The
// list shown when a later load cannot reach the data service is the last one read with these laid
// over it, so that a payment or an amount confirmed in between does not show as it was before.
const confirmed = new Map<string, Payslip | null>();

function withConfirmed(list: readonly Payslip[]): readonly Payslip[] {
  if (confirmed.size === 0) return list;
  const out: Payslip[] = [];
  const seen = new Set<string>();
  for (const slip of list) {
    seen.add(slip.id);
    const mine = confirmed.get(slip.id);
    if (mine === null) continue;
    out.push(mine ?? slip);
  }
  for (const [id, slip] of confirmed) if (slip && !seen.has(id)) out.push(slip);
  return out;
}

const store = createRecordStore<{ payslips: Payslip }>({
  tag: 'payroll',
  overridesKey: PAYROLL_OVERRIDES_KEY,
  debouncedPush: true,
  migrate: migratePayrollOverrides,
  kinds: {
    payslips: {
      resource: '/payslips',
      normalize: normalizePayslip,
      merge: (list, o) => mergePayslips(withConfirmed(list), o),
      // Called with a fresh read of the data service only: it holds what was confirmed before.
      retire: (o, server) => {
        confirmed.clear();
        return retirePayslips(o, server);
      },
      finalize: keepUnchanged,
    },
  },
});

function warn(text: string, detail: unknown): void {
  console.warn(`[payroll] ${text}`, detail);
}

// ---- the month index ------------------------------------------------------------------------------

interface MonthIndex {
  list: readonly Payslip[];
  byMonth: Map<string, Payslip[]>;
  /** Months with payslips, newest first. */
  months: string[];
  stats: Map<string, PayrollStats>;
}

const NO_SLIPS: readonly Payslip[] = Object.freeze([]);
let index: MonthIndex | null = null;

function indexNow(): MonthIndex {
  const list = store.getState().payslips;
  if (index && index.list === list) return index;
  const started = performance.now();
  const byMonth = new Map<string, Payslip[]>();
  for (const slip of list) {
    const month = byMonth.get(slip.month);
    if (month) month.push(slip);
    else byMonth.set(slip.month, [slip]);
  }
  const months = [...byMonth.keys()].sort((a, b) => (a < b ? 1 : a > b ? -1 : 0));
  index = { list, byMonth, months, stats: new Map() };
  try {
    performance.measure('payroll:index', { start: started, end: performance.now() });
  } catch {
    // measurements are for benchmarks only
  }
  return index;
}

// ---- reading ---------------------------------------------------------------------------------------

export type PayrollState = ReturnType<typeof store.getState>;

export const loadPayroll = store.load;
export const ensurePayrollLoaded = store.ensureLoaded;
export const reloadPayroll = store.reload;
export const subscribePayroll = store.subscribe;
export const isPayrollLoaded = store.isLoaded;
export const isPayrollOffline = store.isOffline;
export const getPayrollState = store.getState;
/** The state, after making sure a first load has started (for view bindings). */
export const getPayrollSnapshot = store.snapshot;
/** Rises by one on every change notification: views derive figures per version. */
export const payrollSnapVersion = store.getVersion;

/** The payslips of a month ("YYYY-MM"), in store order. */
export function getPayslips(month: string): readonly Payslip[] {
  store.ensureLoaded();
  return indexNow().byMonth.get(month) ?? NO_SLIPS;
}

export function hasPayslips(month: string): boolean {
  return getPayslips(month).length > 0;
}

/** The months that have payslips, newest first. */
export function payslipMonths(): readonly string[] {
  store.ensureLoaded();
  return indexNow().months;
}

/** Head count, net total and counts by status of a month. */
export function payrollStats(month: string): PayrollStats {
  const idx = indexNow();
  let stats = idx.stats.get(month);
  if (!stats) {
    stats = payrollStatsOf(getPayslips(month));
    idx.stats.set(month, stats);
  }
  return stats;
}

// ---- local changes and their sending ---------------------------------------------------------------

/** Shows changed and removed payslips at once (one notification). */
function showLocal(changed: readonly Payslip[], removed: readonly string[] = []): void {
  const byId = new Map(changed.map((s) => [s.id, s]));
  const gone = new Set(removed);
  const out: Payslip[] = [];
  const seen = new Set<string>();
  for (const slip of store.getState().payslips) {
    if (gone.has(slip.id)) continue;
    const next = byId.get(slip.id);
    if (next) seen.add(slip.id);
    out.push(next ?? slip);
  }
  for (const slip of changed) if (!seen.has(slip.id) && !gone.has(slip.id)) out.push(slip);
  for (const slip of changed) previous.set(slip.id, slip);
  for (const id of gone) previous.delete(id);
  store.setList('payslips', out);
}

/** Queues payslips in `pending` (one write) and shows them. */
function queueAndShow(changed: readonly Payslip[], removed: readonly string[] = []): void {
  const author = currentAuthor();
  store.mutateOverrides((o) => {
    const a = queuePayslips(o, changed, author);
    const b = queueDeletions(o, removed, author);
    return a || b;
  });
  showLocal(changed, removed);
}

const inflight = new Set<Promise<unknown>>();

function track<T>(work: Promise<T>): Promise<T> {
  inflight.add(work);
  void work.finally(() => inflight.delete(work));
  return work;
}

/** Resolves when the background requests started so far have settled (for tests and benchmarks). */
export async function payrollIdle(): Promise<void> {
  while (inflight.size > 0) await Promise.allSettled([...inflight]);
}

interface SendOutcome {
  accepted: string[];
  refused: Array<{ id: string; error: string }>;
  /** Sent without an answer: they stay queued. */
  unanswered: string[];
}

/**
 * Retires what the data service answered. A load that was under way may have read the data
 * service before the change reached it, and a refusal means its version is to show: a fresh load
 * follows in both cases.
 */
function settle(sent: PayrollPayload, refused: ReadonlySet<string>): Promise<unknown> {
  const racing = store.isRunning();
  for (const wire of sent.payslips) {
    const slip = normalizePayslip(wire);
    if (slip && !refused.has(slip.id)) confirmed.set(slip.id, slip);
  }
  for (const id of sent.deleted) if (!refused.has(id)) confirmed.set(id, null);
  const reload = refused.size > 0;
  store.mutateOverrides((o) => retireSent(o, sent));
  return reload || racing ? track(store.reload()) : Promise.resolve();
}

/**
 * Sends payslips in wire form and waits for the data service's verdict on each: one POST for a
 * single payslip; several (a month's transition) go in one "/sync/payslips" request, which the
 * data service judges payslip by payslip in one transaction. Answered ones leave `pending` if
 * unchanged since.
 */
async function send(slips: readonly Payslip[]): Promise<SendOutcome> {
  for (const s of slips) sending.set(s.id, (sending.get(s.id) ?? 0) + 1);
  try {
    return await (slips.length > 1 ? sendBatch(slips) : sendOneByOne(slips));
  } finally {
    for (const s of slips) {
      const left = (sending.get(s.id) ?? 1) - 1;
      if (left > 0) sending.set(s.id, left);
      else sending.delete(s.id);
    }
  }
}

// Payslips on their way to the data service right now, by id (how many sends). The push leaves
// them out: a second copy racing the first would be judged after it (an approver may write a
// payslip only in the approval step itself) and could report a refusal of a write that went through.
const sending = new Map<string, number>();

/** The push payload without the payslips being sent right now (they are pushed next time if still queued). */
function outgoing(): PayrollPayload {
  const payload = payrollPayload(store.overrides(), currentAuthor());
  if (sending.size === 0) return payload;
  return { payslips: payload.payslips.filter((w) => !sending.has(String(w.id))), deleted: payload.deleted };
}

async function sendBatch(slips: readonly Payslip[]): Promise<SendOutcome> {
  const wires = slips.map(toWire);
  let answer: unknown;
  try {
    answer = await apiPost('/sync/payslips', { payslips: wires, deleted: [] });
  } catch (error) {
    warn('工资单写入数据库异常:', messageOf(error));
    return { accepted: [], refused: [], unanswered: slips.map((s) => s.id) };
  }
  if (!isRow(answer) || answer.ok !== true) {
    warn('工资单写入数据库失败:', isRow(answer) ? (answer.error ?? answer) : answer);
    // A whole batch refused (no right to write payslips at all): each one's verdict, with its reason.
    return isRow(answer) && Object.keys(answer).length > 0 ? sendOneByOne(slips) : { accepted: [], refused: [], unanswered: slips.map((s) => s.id) };
  }
  const refusedHere = refusedIds(answer);
  const accepted = slips.filter((s) => !refusedHere.has(s.id));
  const refused = slips.filter((s) => refusedHere.has(s.id));
  const outcome: SendOutcome = { accepted: accepted.map((s) => s.id), refused: [], unanswered: [] };
  if (refused.length > 0) {
    // The batch answer names the refused payslips only; the first one sent alone says why.
    const alone = await sendOneByOne(refused.slice(0, 1), false);
    const reason = alone.refused[0]?.error ?? '';
    outcome.accepted.push(...alone.accepted);
    for (const s of refused) if (!alone.accepted.includes(s.id)) outcome.refused.push({ id: s.id, error: reason || '数据服务拒收了工资单' });
    warn('工资单写入数据库失败:', { refused: [...refusedHere], reason });
  }
  await settle({ payslips: wires, deleted: [] }, new Set(outcome.refused.map((r) => r.id)));
  return outcome;
}

/** POSTs the payslips one after another; with `retire` false the caller settles them itself. */
async function sendOneByOne(slips: readonly Payslip[], retire = true): Promise<SendOutcome> {
  const outcome: SendOutcome = { accepted: [], refused: [], unanswered: [] };
  const answered: Row[] = [];
  for (const slip of slips) {
    const wire = toWire(slip);
    try {
      const answer: unknown = await apiPost('/payslips', wire);
      if (isRow(answer) && answer.ok === true) {
        outcome.accepted.push(slip.id);
        answered.push(wire);
        continue;
      }
      const error = isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : NO_ANSWER;
      warn('工资单写入数据库失败:', isRow(answer) ? (answer.error ?? answer) : answer);
      // Without a verdict (an empty answer, an expired session) the payslip waits for the next push.
      if (!isRow(answer) || Object.keys(answer).length === 0) outcome.unanswered.push(slip.id);
      else {
        outcome.refused.push({ id: slip.id, error });
        answered.push(wire);
      }
    } catch (error) {
      warn('工资单写入数据库异常:', messageOf(error));
      outcome.unanswered.push(slip.id);
    }
  }
  // A refusal is followed by a fresh load, so that the data service's version shows when the caller hears of it.
  if (retire && answered.length > 0) await settle({ payslips: answered, deleted: [] }, new Set(outcome.refused.map((r) => r.id)));
  return outcome;
}

// Amount edits come in bursts (a note is committed on every keystroke): the ids wait here and a
// single worker sends the latest queued copy of each, so a burst becomes few requests.
const dirty = new Set<string>();
let worker: Promise<void> | null = null;

function sendSoon(id: string): void {
  dirty.add(id);
  if (worker) return;
  worker = track(
    (async () => {
      while (dirty.size > 0) {
        const ids = [...dirty];
        dirty.clear();
        const { pending } = payrollOverridesNow();
        const slips = ids.map((id) => pending[id]).filter((s): s is Payslip => s !== undefined);
        if (slips.length > 0) await send(slips);
      }
    })().finally(() => {
      worker = null;
    }),
  );
}

function payrollOverridesNow(): { pending: Record<string, Payslip>; deleted: string[] } {
  const o = store.overrides();
  const pending = isRow(o.pending) ? (o.pending as Record<string, unknown>) : {};
  const out: Record<string, Payslip> = {};
  for (const [id, row] of Object.entries(pending)) {
    const slip = normalizePayslip(row);
    if (slip) out[id] = slip;
  }
  return { pending: out, deleted: Array.isArray(o.deleted) ? (o.deleted as string[]) : [] };
}

/** DELETEs a path in the background; once answered (either way) the ids leave `deleted`. */
function deleteLater(path: string, ids: readonly string[]): Promise<void> {
  return track(
    (async () => {
      let refused = false;
      try {
        const answer: unknown = await apiDelete(path);
        refused = isRow(answer) && answer.ok === false;
      } catch (error) {
        // Only an answer settles the deletion; without one it waits for the next push.
        if (!(error instanceof ApiError) || error.status === 0 || error.status === 401) return;
        refused = true;
      }
      await settle({ payslips: [], deleted: [...ids] }, refused ? new Set(ids) : new Set());
    })(),
  );
}

// ---- acting on a fresh read ------------------------------------------------------------------------

/**
 * Reads the payroll afresh from the data service (another machine may have moved the month on)
 * and answers the month's payslips; fails while the data service cannot be reached.
 */
async function freshMonth(month: string): Promise<Result<{ slips: readonly Payslip[] }>> {
  for (let attempt = 0; attempt < 3; attempt++) {
    const result = await store.reload();
    if (result.ok) return { ok: true, slips: getPayslips(month) };
    if (store.isOffline()) break;
  }
  return fail(PAYROLL_MSG.offline);
}

const firstError = (outcome: SendOutcome) => outcome.refused[0]?.error ?? '';

/** Applies a transition's changed payslips and waits for the data service's verdict. */
async function commit(result: TransitionResult): Promise<Result<{ count: number }>> {
  if (!result.ok) return result;
  queueAndShow(result.changed);
  const outcome = await track(send(result.changed));
  if (outcome.refused.length > 0) return fail(firstError(outcome));
  return { ok: true, count: result.changed.length };
}

const now = () => localTimeText();

// ---- generating ------------------------------------------------------------------------------------

export type GenerateResult = Result<{ count: number; warnings: string[]; removed: string[] }>;

/**
 * Generates or regenerates a month from the archive: every existing payslip of the month stays
 * as it is, employees with working time in the month and no payslip get a draft, unpaid payslips
 * of people without working time go.
 */
export async function generateMonth(month: string): Promise<GenerateResult> {
  const fresh = await freshMonth(month);
  if (!fresh.ok) return fresh;
  const employees = await ensureEmployeesReady();
  const plan = planGeneration(month, employees, fresh.slips);
  if ('error' in plan) return fail(plan.error);
  const removedIds = plan.removed.map((s) => s.id);
  queueAndShow(plan.created, removedIds);
  for (const id of removedIds) void deleteLater(apiPath`/payslips/${id}`, [id]);
  if (plan.created.length > 0) {
    const outcome = await track(send(plan.created));
    if (outcome.refused.length > 0 && outcome.accepted.length === 0) return fail(firstError(outcome));
  }
  return { ok: true, count: plan.slips.length, warnings: plan.warnings, removed: plan.removed.map((s) => s.name) };
}

// ---- amounts ---------------------------------------------------------------------------------------

/**
 * Changes amounts of one payslip (found by id; the month is not used) and recomputes its net.
 * Shown at once, sent in the background; works offline too.
 */
export function updateAmounts(_month: string, id: string, changes: Partial<PayslipAmounts>): Result {
  const slip = store.getState().payslips.find((s) => s.id === id);
  if (!slip) return fail(PAYROLL_MSG.notFound);
  if (slip.status === PAID) return fail(PAYROLL_MSG.paidLocked);
  const next = withAmounts(slip, changes);
  if (samePayslip(next, slip)) return { ok: true };
  queueAndShow([next]);
  sendSoon(id);
  return { ok: true };
}

// ---- month-level transitions -----------------------------------------------------------------------

export async function submitForApproval(month: string, user: string): Promise<Result<{ count: number }>> {
  const fresh = await freshMonth(month);
  if (!fresh.ok) return fresh;
  return commit(submitSlips(fresh.slips, user, now()));
}

export async function approveAll(month: string, user: string): Promise<Result<{ count: number }>> {
  const fresh = await freshMonth(month);
  if (!fresh.ok) return fresh;
  return commit(approveSlips(fresh.slips, user, now()));
}

export async function rejectAll(month: string, user: string, reason: string): Promise<Result<{ count: number }>> {
  if (!String(reason ?? '').trim()) return fail(PAYROLL_MSG.reasonEmpty);
  const fresh = await freshMonth(month);
  if (!fresh.ok) return fresh;
  return commit(rejectSlips(fresh.slips, user, now(), reason));
}

/**
 * Pays the month's approved payslips out of `accountId`: books one expense through the ledger
 * first and marks the payslips paid only when that succeeded; waits for their push. When the data
 * service refuses them, the booked expense is removed again and the service's error is the result.
 */
export async function payAll(month: string, user: string, accountId: string): Promise<Result<{ count: number; amount: number }>> {
  const fresh = await freshMonth(month);
  if (!fresh.ok) return fresh;
  const approved = payableSlips(fresh.slips);
  if (approved.length === 0) return fail(PAYROLL_MSG.nothingToPay);
  const netPays = approved.map((s) => s.net);
  const booked = await addRecord(payrollPaymentRecord({ month, netPays, account: accountId }));
  if (!booked.ok) return fail(booked.error || FINANCE_WRITE_FAILED);
  const paid = paySlips(approved, user, now(), accountId, booked.id);
  if (!paid.ok) {
    await removeRecord(booked.id);
    return paid;
  }
  queueAndShow(paid.changed);
  const outcome = await track(send(paid.changed));
  if (outcome.refused.length > 0) {
    await removeRecord(booked.id);
    // Payslips the data service took as paid would name an expense that no longer exists.
    const taken = paid.changed.filter((s) => outcome.accepted.includes(s.id));
    const undone = revokeSlips(taken);
    if (undone.ok) {
      queueAndShow(undone.changed);
      await track(send(undone.changed));
    }
    await store.reload();
    return fail(firstError(outcome));
  }
  return { ok: true, count: paid.changed.length, amount: fenToYuan(sumFen(netPays)) };
}

/**
 * Revokes the month's payment: the booked expense is removed first, then the paid payslips go
 * back to plain drafts; waits for their push. When the data service refuses them, the expense is
 * booked again as it was.
 */
export async function revokePayment(month: string): Promise<Result> {
  const fresh = await freshMonth(month);
  if (!fresh.ok) return fresh;
  const revoked = revokeSlips(fresh.slips);
  if (!revoked.ok) return revoked;
  const paidSlips = fresh.slips.filter((s) => s.status === PAID);
  const recordIds = [...new Set(paidSlips.map((s) => s.financeRecordId).filter(Boolean))];
  const before = listAllRecords();
  const records = recordIds.map((id) => before.find((r) => r.id === id)).filter((r): r is FinanceRecord => r !== undefined);
  for (const id of recordIds) {
    const removed = await removeRecord(id);
    if (!removed.ok) return fail(removed.error);
  }
  queueAndShow(revoked.changed);
  const outcome = await track(send(revoked.changed));
  if (outcome.refused.length > 0) {
    for (const record of records) await addRecord(record);
    return fail(firstError(outcome));
  }
  return { ok: true };
}

/** Clears the month's unpaid payslips (paid ones stay); needs the data service. */
export async function resetMonth(month: string): Promise<Result<{ count: number }>> {
  const fresh = await freshMonth(month);
  if (!fresh.ok) return fresh;
  const ids = fresh.slips.filter((s) => s.status !== PAID).map((s) => s.id);
  queueAndShow([], ids);
  if (ids.length > 0) await deleteLater(apiPath`/payslips/month/${month}`, ids);
  return { ok: true, count: ids.length };
}

// ---- pushing ---------------------------------------------------------------------------------------

// The payloads handed to the synchronisation engine: each answer retires what its own body sent.
const exported = new WeakSet<PayrollPayload>();

/**
 * The push payload: the signed-in user's queued payslips (wire form) and deletions, nothing
 * else, and none that is being sent right now.
 */
export function exportPayrollState(): PayrollPayload {
  const payload = outgoing();
  exported.add(payload);
  return payload;
}

function acceptAnswer(sent: PayrollPayload, answer: Row): void {
  const refused = refusedIds(answer);
  if (refused.size > 0) console.info('[payroll] 数据服务拒收了这些工资单改动，以数据服务的版本为准:', [...refused]);
  void settle(sent, refused);
}

/** The engine's hook: the answer to a payload made by `exportPayrollState`. */
export function acceptPayrollPushAnswer(answer: Row, body: unknown): void {
  const sent = body as PayrollPayload;
  if (!isRow(body) || !exported.has(sent) || answer.ok === false) return;
  exported.delete(sent);
  acceptAnswer(sent, answer);
}

/** Sends the queued payslips to "/sync/payslips"; what was sent leaves the queue once answered. */
export async function pushPayrollQueue(): Promise<Result> {
  const sent = outgoing();
  if (sent.payslips.length === 0 && sent.deleted.length === 0) return { ok: true };
  try {
    const answer: unknown = await apiPost('/sync/payslips', sent);
    if (!isRow(answer) || Object.keys(answer).length === 0) return fail(NO_ANSWER);
    if (answer.ok !== true) return fail(typeof answer.error === 'string' && answer.error ? answer.error : '同步失败');
    acceptAnswer(sent, answer);
    return { ok: true };
  } catch (error) {
    return fail(messageOf(error));
  }
}

/** Whether payslips changed or deleted here wait for the data service. */
export function hasLocalChanges(): boolean {
  return holdsPayslips(store.overrides());
}

/** Drops the queued changes without sending them, then reloads. */
export const resetAll = store.resetAll;

registerEntityQueue('payslips', {
  exportState: () => exportPayrollState() as unknown as Row,
  onAnswer: (answer, body) => acceptPayrollPushAnswer(answer, body),
});
registerSignInReload('payroll', reloadPayroll);

/** For tests: the store behind the module. */
export const payrollStoreForTests = store;
