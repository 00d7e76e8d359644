// The approvals store: staff applications (hire, resignation, reinstatement, transfer,
// reimbursement), offline-first under "norvale.approvals.overrides" (`added`: applications created
// or decided here and not yet confirmed, newest change first; `deleted`: ids). Every change shows
// at once and is sent to the data service; what gets no answer stays queued for the push, what
// the data service refuses leaves the queue so that its version shows.
//
// A decision is taken on the data service's latest word: when it can be reached, approving and
// rejecting read the applications again first and answer "该申请已处理" for one decided
// elsewhere, and wait for the data service to take the decision before anything takes effect,
// so that an application approved on two machines books its reimbursement once.

import { ApiError, apiDelete, apiPath, apiPost, checkApi, type Result } from '../api/client';
import { registerSignInReload } from '../auth/session';
import { localTimeText } from '../auth/userModel';
import { addRecord } from '../money/ledger';
import { isRow, makeId, type Row } from '../stores/normalize';
import { addedOf, deletedOf } from '../stores/overrides';
import { createRecordStore, fail, messageOf } from '../stores/recordStore';
import { registerSeed } from '../sync/engine';
import { registerEntityQueue } from '../sync/queues';
import { runSeed, type SeedAnswer } from '../sync/seed';
import {
  APPROVAL_MSG,
  APPROVED,
  PENDING,
  REJECTED,
  newApproval,
  normalizeApproval,
  reimbursedFen,
  reimbursementBooking,
  sortBySubmission,
  statsOf,
  toWire,
  type Approval,
  type ApprovalStats,
} from './approvalModel';
import { applyApproval } from './employees';
import { requestOrder } from '../stores/requestOrder';

export { APPROVAL_TYPES, EXPENSE_CATEGORIES, type Approval, type ApprovalStats } from './approvalModel';

export const APPROVALS_OVERRIDES_KEY = 'norvale.approvals.overrides';
export const SEED_EMPTY_REASON = '种子审批为空';
const QUEUES = { added: 'added', deleted: 'deleted' };

/** The built-in seed: no applications. */
const SEED: readonly Approval[] = [];

/**
 * The older shape kept decisions in `processed` (id → changes): each is laid over the queued copy
 * of that id, or else over the seed application of that id, which then joins the queue.
 */
function migrateProcessed(raw: Row): Row {
  if (!isRow(raw.processed)) return raw;
  const o: Row = { ...raw };
  const added = Array.isArray(o.added) ? [...(o.added as unknown[])] : [];
  for (const [id, changes] of Object.entries(raw.processed)) {
    if (!isRow(changes)) continue;
    const at = added.findIndex((a) => isRow(a) && a.id === id);
    if (at >= 0) added[at] = { ...(added[at] as Row), ...changes, id };
    else {
      const seed = SEED.find((a) => a.id === id);
      if (seed) added.unshift({ ...seed, ...changes, id });
    }
  }
  o.added = added;
  delete o.processed;
  return o;
}

const store = createRecordStore<{ approvals: Approval }>({
  tag: 'approval',
  overridesKey: APPROVALS_OVERRIDES_KEY,
  debouncedPush: true,
  dropRefused: true,
  migrate: migrateProcessed,
  kinds: {
    approvals: {
      resource: '/approvals',
      normalize: normalizeApproval,
      queues: QUEUES,
      base: SEED,
      finalize: sortBySubmission,
    },
  },
  push: {
    resource: '/sync/approvals',
    payload: (o) => ({ approvals: addedOf<Approval>(o, QUEUES).map(toWire), deleted: [...deletedOf(o, QUEUES)] }),
  },
});

registerEntityQueue('approvals', {
  exportState: () => store.exportState() as Row,
  onAnswer: (answer, body) => store.acceptPushAnswer(answer, body),
});
registerSeed('approvals', seedApprovalsToDatabase);
registerSignInReload('approvals', () => store.reload());

// ---- reading ------------------------------------------------------------------------------------

export type ApprovalsState = ReturnType<typeof store.getState>;

export const loadApprovals = store.load;
export const ensureApprovalsLoaded = store.ensureLoaded;
export const reloadApprovals = store.reload;
export const subscribeApprovals = store.subscribe;
export const isApprovalsLoaded = store.isLoaded;
export const isApprovalsOffline = store.isOffline;
export const getApprovalsState = store.getState;
/** The state, after making sure a first load has started (for view bindings). */
export const getApprovalsSnapshot = store.snapshot;
/** Rises by one on every change notification: derived lists are kept per version. */
export const approvalsVersion = store.getVersion;

/** All applications, newest submission first. */
export function listApprovals(): Approval[] {
  return store.list('approvals');
}

interface Derived {
  list: readonly Approval[];
  pending: Approval[];
  processed: Approval[];
  stats: ApprovalStats;
}
let derived: Derived | null = null;

/** The pending and processed lists and the figures, computed once per published list. */
export function derivedOf(list: readonly Approval[]): Derived {
  if (derived?.list !== list) {
    derived = {
      list,
      pending: list.filter((a) => a.status === PENDING),
      processed: list.filter((a) => a.status !== PENDING),
      stats: statsOf(list),
    };
  }
  return derived;
}

export function listPending(): Approval[] {
  return derivedOf(listApprovals()).pending;
}

export function listProcessed(): Approval[] {
  return derivedOf(listApprovals()).processed;
}

export function approvalStats(): ApprovalStats {
  return derivedOf(listApprovals()).stats;
}

function findApproval(id: string): Approval | undefined {
  return store.getState().approvals.find((a) => a.id === id);
}

// ---- sending ------------------------------------------------------------------------------------

const inflight = new Set<Promise<unknown>>();
// Applications and decisions reach the data service in the order they were made.
const order = requestOrder();

function track<T>(work: Promise<T>): Promise<T> {
  inflight.add(work);
  void work.finally(() => inflight.delete(work));
  return work;
}

/** Resolves once every background request started so far has settled. */
export async function approvalsIdle(): Promise<void> {
  while (inflight.size > 0) await Promise.allSettled([...inflight]);
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** Puts the application first in `added` (replacing its older copy) and in the shown list. */
function keep(approval: Approval): void {
  store.mutateOverrides((o) => {
    o.added = [approval, ...addedOf<Approval>(o, QUEUES).filter((a) => a.id !== approval.id)];
    return true;
  });
  const list = store.getState().approvals;
  const at = list.findIndex((a) => a.id === approval.id);
  store.setList('approvals', sortBySubmission(at < 0 ? [approval, ...list] : list.map((a) => (a.id === approval.id ? approval : a))));
}

/** Takes the copy that was sent out of `added`, unless it changed meanwhile. */
function unqueue(sent: Approval): void {
  store.mutateOverrides((o) => {
    const added = addedOf<Approval>(o, QUEUES);
    const kept = added.filter((a) => a.id !== sent.id || !same(a, sent));
    o.added = kept;
    return kept.length !== added.length;
  });
}

type Sent = { outcome: 'accepted' } | { outcome: 'refused'; error: string } | { outcome: 'unanswered' };

/**
 * POST of one application. Accepted: it leaves the queue. Refused: it leaves the queue too, and
 * the data service's version shows after the reload. No answer: it stays queued for the push.
 */
async function send(approval: Approval): Promise<Sent> {
  try {
    const answer: unknown = await order.run(() => apiPost('/approvals', toWire(approval)));
    if (isRow(answer) && answer.ok === false) {
      console.warn('[approval] 审批写入数据库失败:', answer.error ?? answer);
      unqueue(approval);
      await store.reload();
      return { outcome: 'refused', error: typeof answer.error === 'string' && answer.error ? answer.error : '保存失败' };
    }
    unqueue(approval);
    await store.reload();
    return { outcome: 'accepted' };
  } catch (error) {
    if (error instanceof ApiError && error.status >= 400 && error.status < 500 && error.status !== 401) {
      console.warn('[approval] 审批写入数据库失败:', error.message);
      unqueue(approval);
      await store.reload();
      return { outcome: 'refused', error: error.message || '保存失败' };
    }
    console.warn('[approval] 审批写入数据库异常:', messageOf(error));
    return { outcome: 'unanswered' };
  }
}

// ---- submitting and deciding -------------------------------------------------------------------

export interface NewApplication {
  type: string;
  applicant: string;
  applicantName: string;
  payload: Row;
}

/** Files a pending application: shown at once, sent in the background. */
export function submitApproval(input: NewApplication): Result<{ id: string; approval: Approval }> {
  const approval = newApproval({
    id: makeId('ap'),
    type: input.type,
    applicant: input.applicant,
    applicantName: input.applicantName,
    submittedAt: localTimeText(),
    payload: { ...input.payload },
  });
  keep(approval);
  void track(send(approval));
  return { ok: true, id: approval.id, approval };
}

/**
 * The pending application of that id, on the data service's latest word when it can be reached.
 * Answers whether the data service was reached.
 */
async function pendingOne(id: string): Promise<{ ok: true; approval: Approval; online: boolean } | { ok: false; error: string }> {
  const online = await checkApi(true).catch(() => false);
  if (online) await store.reload();
  const approval = findApproval(id);
  if (!approval) return fail(APPROVAL_MSG.notFound);
  if (approval.status !== PENDING) return fail(APPROVAL_MSG.decided);
  return { ok: true, approval, online };
}

/**
 * Records a decision and sends it. Online, the data service's verdict is awaited: a refusal (an
 * application decided meanwhile on another machine) fails, and its version shows.
 */
async function decide(decided: Approval, online: boolean): Promise<Result> {
  keep(decided);
  if (!online) {
    void track(send(decided));
    return { ok: true };
  }
  const sent = await track(send(decided));
  if (sent.outcome === 'refused') return fail(sent.error);
  return { ok: true };
}

export type ApproveResult = Result<{ appliedOk: boolean; applied?: string; error?: string }>;

/** Books the expense of an approved reimbursement. */
async function reimburse(approval: Approval): Promise<ApproveResult> {
  if (reimbursedFen(approval.payload) === null) return { ok: true, appliedOk: false, error: APPROVAL_MSG.amountInvalid };
  try {
    const booked = await addRecord(reimbursementBooking(approval));
    if (!booked.ok) {
      console.warn('[报销] 记账失败:', booked.error);
      return { ok: true, appliedOk: false, error: APPROVAL_MSG.bookingFailed(booked.error) };
    }
  } catch (error) {
    console.warn('[报销] 记账异常:', error);
    return { ok: true, appliedOk: false, error: APPROVAL_MSG.bookingFailed(messageOf(error)) };
  }
  return { ok: true, appliedOk: true, applied: APPROVAL_MSG.reimbursed(approval.payload.amount, approval.applicantName) };
}

/**
 * Approves a pending application, which takes effect at once: a reimbursement books its expense,
 * the other types change the staff archive (and the linked login account). The application stays
 * approved whatever the effect's outcome, which the answer reports.
 */
export async function approve(id: string, reviewer: string, reviewerName: string): Promise<ApproveResult> {
  const found = await pendingOne(id);
  if (!found.ok) return found;
  const decided: Approval = { ...found.approval, status: APPROVED, reviewer, reviewerName, reviewedAt: localTimeText() };
  const taken = await decide(decided, found.online);
  if (!taken.ok) return taken;
  if (decided.type === '报销') return reimburse(decided);
  try {
    const applied = await applyApproval(decided, { reloadApprovals: () => store.reload() });
    if (!applied.ok) return { ok: true, appliedOk: false, error: APPROVAL_MSG.applyFailed(applied.error) };
    return { ok: true, appliedOk: true, applied: applied.message };
  } catch (error) {
    return { ok: true, appliedOk: false, error: APPROVAL_MSG.applyThrew(messageOf(error)) };
  }
}

/** Rejects a pending application with a reason. */
export async function reject(id: string, reviewer: string, reviewerName: string, reason: string): Promise<Result> {
  const why = (reason ?? '').trim();
  if (!why) return fail(APPROVAL_MSG.reasonEmpty);
  const found = await pendingOne(id);
  if (!found.ok) return found;
  const decided: Approval = { ...found.approval, status: REJECTED, reviewer, reviewerName, reviewedAt: localTimeText(), rejectReason: why };
  return decide(decided, found.online);
}

/**
 * Removes an application (as a record only: what it changed stays). Shown at once; on any answer
 * of the data service the id leaves the deletion list and a reload shows its verdict.
 */
export function deleteApproval(id: string): Result {
  store.mutateOverrides((o) => {
    o.added = addedOf<Approval>(o, QUEUES).filter((a) => a.id !== id);
    const deleted = deletedOf(o, QUEUES);
    if (!deleted.includes(id)) deleted.push(id);
    return true;
  });
  store.setList(
    'approvals',
    store.getState().approvals.filter((a) => a.id !== id),
  );
  void track(
    (async () => {
      try {
        const answer: unknown = await order.run(() => apiDelete(apiPath`/approvals/${id}`));
        if (isRow(answer) && answer.ok === false) console.warn('[approval] 审批删除被拒绝:', answer.error ?? answer);
      } catch (error) {
        if (!(error instanceof ApiError) || error.status === 401 || error.status >= 500) {
          console.warn('[approval] 审批删除未送达，保留到下次同步:', messageOf(error));
          return;
        }
      }
      store.mutateOverrides((o) => {
        const deleted = deletedOf(o, QUEUES);
        o.deleted = deleted.filter((d) => d !== id);
        return deleted.length !== (o.deleted as string[]).length;
      });
      await store.reload();
    })(),
  );
  return { ok: true };
}

// ---- synchronisation ----------------------------------------------------------------------------

/** The "/sync/approvals" body: the signed-in user's queued applications (wire form) and deletions. */
export function exportApprovalState(): { approvals: Row[]; deleted: string[] } {
  return store.exportState() as { approvals: Row[]; deleted: string[] };
}

/**
 * Sends the queue; what the data service accepted or refused leaves it, and a fresh load shows
 * the data service's version of what it refused.
 */
export function pushApprovalQueue(): Promise<Result> {
  // The store reloads by itself when the data service refused something.
  return store.pushQueue();
}

/** Offers the built-in seed (empty: nothing is sent). */
export async function seedApprovalsToDatabase(): Promise<SeedAnswer> {
  if (SEED.length > 0) {
    return runSeed({
      resource: '/sync/approvals',
      body: { approvals: SEED.map(toWire), deleted: [...deletedOf(store.overrides(), QUEUES)] },
      offlineMessage: '数据服务不可用，无法导入',
      reload: () => store.reload(),
      ensureLoaded: () => store.ensureLoaded(),
    });
  }
  try {
    if (!(await checkApi(true))) return { ok: false, error: '数据服务不可用，无法导入' };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
  return { ok: true, skipped: true, reason: SEED_EMPTY_REASON };
}

export const hasLocalChanges = store.hasLocalChanges;
export const pendingApprovalChanges = store.pendingChanges;

/** Drops every queued change without sending it, then reloads. */
export function resetAll(): Promise<Result> {
  return store.resetAll();
}

/** For tests: the store behind the module. */
export const approvalsStoreForTests = store;
