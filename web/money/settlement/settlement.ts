// Receivables and payables. Receivables are kept offline-first under
// "norvale.receivable.overrides" (`added`: receivables created or changed here and not yet held by
// the data service, newest change first; `deleted`: ids). A change shows at once, is queued, and
// is sent; it leaves the queue when the data service holds it, or when the data service refuses
// it (its version then shows). Payables are not stored: they are read live from purchasing
// (stocked-in orders not settled) and payroll (approved payslips not paid).
//
// Receiving books an income through the ledger first and changes nothing when the ledger refuses;
// undoing removes that income again.

import { ApiError, apiDelete, apiPath, apiPost, checkApi, type Result } from '../../api/client';
import { registerSignInReload } from '../../auth/session';
import { getPayrollState, getPayslips, isPayrollLoaded, isPayrollOffline, payslipMonths, subscribePayroll } from '../../operations/payroll';
import type { Payslip } from '../../operations/payrollModel';
import { todayText } from '../../shell/dateRange';
import { isRow, type Row } from '../../stores/normalize';
import { addedOf, deletedOf } from '../../stores/overrides';
import { createRecordStore, fail, messageOf, NO_ANSWER } from '../../stores/recordStore';
import { registerEntityQueue } from '../../sync/queues';
import { addRecord, listAllRecords, removeRecord, type FinanceRecord } from '../ledger';
import { registerFinanceOverviewSource, type FinanceOverviewFigures } from '../overviewSources';
import { FINANCE_WRITE_FAILED, receivableReceiptRecord } from '../writers';
import { purchasingSource } from './purchasingSource';
import {
  buildSettlements,
  checkReceivableForm,
  EDITABLE_FIELDS,
  migrateReceivableOverrides,
  normalizeReceivable,
  partnersOf,
  receivableOf,
  SETTLEMENT_MSG,
  SOURCE_PAYROLL,
  SOURCE_PURCHASE,
  statsOf,
  type PartnerTotal,
  type Receivable,
  type ReceivableFields,
  type SettlementItem,
  type SettlementStats,
} from './settlementModel';
import { requestOrder } from '../../stores/requestOrder';

export * from './settlementModel';

export const RECEIVABLE_OVERRIDES_KEY = 'norvale.receivable.overrides';
const QUEUES = { added: 'added', deleted: 'deleted' };

/** Newest date first; equal dates keep their order. */
function byDateDesc(list: Receivable[]): Receivable[] {
  return list
    .map((r, i) => ({ r, i }))
    .sort((a, b) => (a.r.date < b.r.date ? 1 : a.r.date > b.r.date ? -1 : a.i - b.i))
    .map((x) => x.r);
}

const store = createRecordStore<{ receivables: Receivable }>({
  tag: 'receivable',
  overridesKey: RECEIVABLE_OVERRIDES_KEY,
  debouncedPush: true,
  dropRefused: true,
  migrate: migrateReceivableOverrides,
  kinds: {
    receivables: {
      resource: '/receivables',
      normalize: normalizeReceivable,
      queues: QUEUES,
      finalize: byDateDesc,
    },
  },
  push: {
    resource: '/sync/receivables',
    payload: (o) => ({ receivables: [...addedOf<Receivable>(o, QUEUES)], deleted: [...deletedOf(o, QUEUES)] }),
  },
  messages: {
    createFailed: '写入数据库失败:',
    createError: '写入数据库异常:',
    updateFailed: '写入数据库失败:',
    updateError: '写入数据库异常:',
    deleteRefused: '删除被服务端拒绝:',
    deleteFailed: '删除异常（保留删除名单，下次同步重试）:',
  },
});

registerEntityQueue('receivables', {
  exportState: () => exportSettlementState() as unknown as Row,
  onAnswer: (answer, body) => store.acceptPushAnswer(answer, body),
});
registerSignInReload('receivables', () => reloadSettlement());

// ---- reading --------------------------------------------------------------------------------------

export type SettlementState = ReturnType<typeof store.getState>;

export const loadSettlement = (force = false) => store.load(force);
export const ensureSettlementLoaded = store.ensureLoaded;
export const reloadSettlement = () => store.reload();
export const isSettlementLoaded = store.isLoaded;
export const isSettlementOffline = store.isOffline;
export const getSettlementState = store.getState;
/** The receivables state, after making sure a first load has started (for view bindings). */
export const getSettlementSnapshot = store.snapshot;

/** Listens to the receivables, purchasing and payroll stores: the payables follow them at once. */
export function subscribeSettlement(listener: () => void): () => void {
  const offs = [store.subscribe(listener), purchasingSource.subscribe(listener), subscribePayroll(listener)];
  return () => offs.forEach((off) => off());
}

/** The receivables, newest date first after a load, new ones on top. */
export function listReceivables(): Receivable[] {
  return store.list('receivables');
}

function findReceivable(id: string): Receivable | undefined {
  return store.getState().receivables.find((r) => r.id === id);
}

// ---- the combined list, once per state of the three stores and per day ----------------------------

interface Derived {
  receivables: readonly Receivable[];
  purchases: unknown;
  purchaseKey: unknown;
  payslips: unknown;
  today: string;
  list: SettlementItem[];
  stats: SettlementStats;
}
let derived: Derived | null = null;

/** Every payslip, through the payroll store's month index. */
function allPayslips(): Payslip[] {
  const out: Payslip[] = [];
  for (const month of payslipMonths()) out.push(...getPayslips(month));
  return out;
}

function derive(): Derived {
  const receivables = listReceivables();
  const purchases = purchasingSource.listPurchases();
  const purchaseKey = purchasingSource.key();
  const payslips = getPayrollState().payslips;
  const today = todayText();
  if (derived && derived.receivables === receivables && derived.purchases === purchases && derived.purchaseKey === purchaseKey && derived.payslips === payslips && derived.today === today) {
    return derived;
  }
  const started = performance.now();
  const list = buildSettlements({
    purchases,
    isSettled: purchasingSource.isSettled,
    supplierName: purchasingSource.supplierName,
    payslips: allPayslips(),
    receivables,
    today,
  });
  derived = { receivables, purchases, purchaseKey, payslips, today, list, stats: statsOf(list) };
  try {
    performance.measure('settlement:list', { start: started, end: performance.now() });
  } catch {
    // measurements are for benchmarks only
  }
  return derived;
}

/** Purchase payables, payroll payables and receivables; overdue first, then newest date first. */
export function listSettlements(): SettlementItem[] {
  return derive().list;
}

/** The figures of a list (default: the whole combined list, computed once per state). */
export function settlementStats(list?: readonly SettlementItem[]): SettlementStats {
  return list === undefined ? derive().stats : statsOf(list);
}

/** One entry per kind and partner, largest amount first. */
export function groupByPartner(list: readonly SettlementItem[]): PartnerTotal[] {
  return partnersOf(list);
}

// ---- sending --------------------------------------------------------------------------------------

const inflight = new Set<Promise<unknown>>();
// Receivables reach the data service in the order they were changed.
const order = requestOrder();

function track<T>(work: Promise<T>): Promise<T> {
  inflight.add(work);
  void work.finally(() => inflight.delete(work));
  return work;
}

/** Resolves once every background request started so far has settled (tests and benchmarks). */
export async function settlementIdle(): Promise<void> {
  while (inflight.size > 0) await Promise.allSettled([...inflight]);
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** Puts the receivable first in `added` (replacing its older copy) and into the shown list. */
function keep(r: Receivable, onTop: boolean): void {
  store.mutateOverrides((o) => {
    o.added = [r, ...addedOf<Receivable>(o, QUEUES).filter((a) => a.id !== r.id)];
    return true;
  });
  const list = store.getState().receivables;
  const at = list.findIndex((a) => a.id === r.id);
  store.setList('receivables', at < 0 || onTop ? [r, ...list.filter((a) => a.id !== r.id)] : list.map((a) => (a.id === r.id ? r : a)));
}

/** Takes the copy that was sent out of `added`, unless it changed meanwhile. */
function unqueue(sent: Receivable): void {
  store.mutateOverrides((o) => {
    const added = addedOf<Receivable>(o, QUEUES);
    const kept = added.filter((a) => a.id !== sent.id || !same(a, sent));
    o.added = kept;
    return kept.length !== added.length;
  });
}

type Sent = { outcome: 'accepted' } | { outcome: 'refused'; error: string } | { outcome: 'unanswered' };

const errorOf = (answer: Row, fallback: string) => (typeof answer.error === 'string' && answer.error ? answer.error : fallback);

/** A 4xx answer other than 401 is the data service's refusal; anything else got no answer. */
const isRefusal = (error: unknown) => error instanceof ApiError && error.status >= 400 && error.status < 500 && error.status !== 401;

/**
 * POST of the whole receivable. Accepted or refused, it leaves the queue and a reload shows the
 * data service's version; without an answer it stays queued for the next push.
 */
async function send(r: Receivable): Promise<Sent> {
  try {
    const answer: unknown = await order.run(() => apiPost('/receivables', r));
    if (isRow(answer) && answer.ok === true) {
      unqueue(r);
      await store.reload();
      return { outcome: 'accepted' };
    }
    console.warn('[receivable] 写入数据库失败:', isRow(answer) ? (answer.error ?? answer) : answer);
    if (!isRow(answer) || answer.ok !== false) return { outcome: 'unanswered' };
    unqueue(r);
    await store.reload();
    return { outcome: 'refused', error: errorOf(answer, SETTLEMENT_MSG.saveFailed) };
  } catch (error) {
    if (isRefusal(error)) {
      console.warn('[receivable] 写入数据库失败:', messageOf(error));
      unqueue(r);
      await store.reload();
      return { outcome: 'refused', error: messageOf(error) || SETTLEMENT_MSG.saveFailed };
    }
    console.warn('[receivable] 写入数据库异常:', messageOf(error));
    return { outcome: 'unanswered' };
  }
}

// ---- receivables ----------------------------------------------------------------------------------

/** Creates a receivable (not received): shown on top at once, sent in the background. */
export function addReceivable(fields: ReceivableFields): Result<{ id: string; receivable: Receivable }> {
  const checked = checkFields(fields);
  if (!checked.ok) return checked;
  const f = checked.fields;
  const r = receivableOf({ id: newReceivableId(), partner: f.partner, bill: f.bill, amount: f.amount, date: f.date, terms: f.terms, source: f.source, incomeItem: f.incomeItem, settled: false });
  keep(r, true);
  void track(send(r));
  return { ok: true, id: r.id, receivable: r };
}

/** The store's own checks (the form makes the same ones first): trimmed names, an amount above 0 kept to the fen. */
function checkFields(fields: ReceivableFields): { ok: true; fields: ReceivableFields } | { ok: false; error: string } {
  return checkReceivableForm({
    partner: String(fields.partner ?? ''),
    bill: String(fields.bill ?? ''),
    amount: typeof fields.amount === 'number' ? fields.amount : String(fields.amount ?? ''),
    date: fields.date || todayText(),
    terms: fields.terms,
    source: fields.source,
    incomeItem: fields.incomeItem,
  });
}

/**
 * "ar_" and the time in base 36; two receivables made within one millisecond (or under a stopped
 * clock) take the next free millisecond instead of sharing an id.
 */
function newReceivableId(): string {
  const taken = new Set([...store.getState().receivables.map((r) => r.id), ...addedOf<Receivable>(store.overrides(), QUEUES).map((r) => r.id)]);
  let at = Date.now();
  while (taken.has(`ar_${at.toString(36)}`)) at += 1;
  return `ar_${at.toString(36)}`;
}

function pickFields(changes: Partial<ReceivableFields>): Partial<ReceivableFields> {
  const out: Partial<ReceivableFields> = {};
  for (const key of EDITABLE_FIELDS) {
    if (changes[key] !== undefined) (out as Row)[key] = changes[key];
  }
  return out;
}

/** Changes the given fields of a receivable that is not received; sent in the background. */
export function updateReceivable(id: string, changes: Partial<ReceivableFields>): Result {
  const current = findReceivable(id);
  if (!current) return fail(SETTLEMENT_MSG.notFound);
  if (current.settled) return fail(SETTLEMENT_MSG.editReceived);
  const picked = pickFields(changes);
  const checked = checkFields({ ...current, ...picked });
  if (!checked.ok) return checked;
  const next = receivableOf({ ...current, ...checked.fields, id });
  keep(next, false);
  void track(send(next));
  return { ok: true };
}

/** Removes the id from the deletion list (the data service answered either way). */
function forgetDeletion(id: string): void {
  store.mutateOverrides((o) => {
    const deleted = deletedOf(o, QUEUES);
    o.deleted = deleted.filter((d) => d !== id);
    return deleted.length !== (o.deleted as string[]).length;
  });
}

/**
 * Deletes a receivable that is not received. Hidden at once; the data service's refusal brings it
 * back (it keeps the record); without an answer the id stays queued for the next push.
 */
export async function deleteReceivable(id: string): Promise<Result> {
  const current = findReceivable(id);
  if (!current) return fail(SETTLEMENT_MSG.notFound);
  if (current.settled) return fail(SETTLEMENT_MSG.deleteReceived);
  store.mutateOverrides((o) => {
    o.added = addedOf<Receivable>(o, QUEUES).filter((a) => a.id !== id);
    const deleted = deletedOf(o, QUEUES);
    if (!deleted.includes(id)) deleted.push(id);
    return true;
  });
  store.setList(
    'receivables',
    store.getState().receivables.filter((r) => r.id !== id),
  );
  return track(
    (async (): Promise<Result> => {
      try {
        const answer: unknown = await order.run(() => apiDelete(apiPath`/receivables/${id}`));
        if (isRow(answer) && answer.ok === true) {
          forgetDeletion(id);
          await store.reload();
          return { ok: true };
        }
        console.warn('[receivable] 删除被服务端拒绝:', isRow(answer) ? (answer.error ?? answer) : answer);
        forgetDeletion(id);
        await store.reload();
        return fail(isRow(answer) ? errorOf(answer, SETTLEMENT_MSG.deleteFailed) : SETTLEMENT_MSG.deleteFailed);
      } catch (error) {
        if (isRefusal(error)) {
          console.warn('[receivable] 删除被服务端拒绝:', messageOf(error));
          forgetDeletion(id);
          await store.reload();
          return fail(messageOf(error) || SETTLEMENT_MSG.deleteFailed);
        }
        console.warn('[receivable] 删除异常（保留删除名单，下次同步重试）:', messageOf(error));
        return fail(messageOf(error) || SETTLEMENT_MSG.deleteFailed);
      }
    })(),
  );
}

/** Makes sure a first load has finished (bounded), so that an id can be looked up. */
async function ready(): Promise<void> {
  if (!store.isLoaded()) await store.ensureReady(4000);
}

/**
 * Receives a receivable into an account: books the income (today, its income category, its
 * amount, note "收款 · {partner} · {bill}"), then marks it received and waits for the data
 * service. A ledger refusal changes nothing; a data-service refusal takes the income back.
 */
export async function receiveReceivable(id: string, account: string): Promise<Result<{ amount: number }>> {
  await ready();
  const current = findReceivable(id);
  if (!current) return fail(SETTLEMENT_MSG.notFound);
  if (current.settled) return fail(SETTLEMENT_MSG.alreadyReceived);
  const today = todayText();
  const booked = await addRecord(
    receivableReceiptRecord({ amount: current.amount, account, partner: current.partner, billNo: current.bill, incomeCategory: current.incomeItem, today }),
  );
  if (!booked.ok) return fail(booked.error || FINANCE_WRITE_FAILED);
  const next = receivableOf({ ...current, settled: true, settledAt: today, financeRecordId: booked.id });
  keep(next, false);
  const sent = await track(send(next));
  if (sent.outcome === 'refused') {
    await removeRecord(booked.id);
    return fail(sent.error);
  }
  return { ok: true, amount: current.amount };
}

/**
 * Undoes a receipt: the booked income leaves the ledger and the receivable is open again. A
 * data-service refusal puts the income back and keeps the receipt.
 */
export async function unreceiveReceivable(id: string): Promise<Result> {
  await ready();
  const current = findReceivable(id);
  if (!current) return fail(SETTLEMENT_MSG.notFound);
  if (!current.settled) return fail(SETTLEMENT_MSG.notReceived);
  let removed: FinanceRecord | undefined;
  if (current.financeRecordId) {
    removed = listAllRecords().find((r) => r.id === current.financeRecordId);
    const gone = await removeRecord(current.financeRecordId);
    if (!gone.ok) return fail(gone.error || SETTLEMENT_MSG.undoFailed);
  }
  const next = receivableOf({ ...current, settled: false, settledAt: null, financeRecordId: null });
  keep(next, false);
  const sent = await track(send(next));
  if (sent.outcome === 'refused') {
    if (removed) await addRecord(removed);
    return fail(sent.error);
  }
  return { ok: true };
}

// ---- synchronisation ------------------------------------------------------------------------------

/** The "/sync/receivables" body: the signed-in user's queued receivables and deletions. */
export function exportSettlementState(): { receivables: Receivable[]; deleted: string[] } {
  return store.exportState() as { receivables: Receivable[]; deleted: string[] };
}

/** Sends the queue; what the data service took or refused leaves it. */
export async function pushSettlementQueue(): Promise<Result> {
  const o = store.overrides();
  if (addedOf(o, QUEUES).length === 0 && deletedOf(o, QUEUES).length === 0) return { ok: true };
  const pushed = await store.pushQueue();
  if (!pushed.ok) return pushed.error === NO_ANSWER ? fail(NO_ANSWER) : pushed;
  return { ok: true };
}

export function hasReceivableChanges(): boolean {
  return store.hasLocalChanges();
}

/** Drops the queued changes without sending them, then reloads. */
export function resetReceivables(): Promise<Result> {
  return store.resetAll();
}

/** Whether the data service can be reached now (for screens that need a fresh answer). */
export async function settlementOnline(): Promise<boolean> {
  return checkApi(false).catch(() => false);
}

// ---- the finance overview's figures -----------------------------------------------------------------

/**
 * Payables by source, receipts and overdue items for the finance overview. A figure is given only
 * when every store behind it has loaded from the data service.
 */
export function overviewFigures(): FinanceOverviewFigures | null {
  // Reading the list starts the first load of the receivables and payroll stores.
  const stats = settlementStats();
  const receivablesKnown = store.isLoaded() && !store.isOffline();
  const purchasesKnown = purchasingSource.isKnown();
  const payrollKnown = isPayrollLoaded() && !isPayrollOffline();
  if (!receivablesKnown && !purchasesKnown && !payrollKnown) return null;
  const of = (source: string) => {
    const s = stats.bySource.find((b) => b.source === source);
    return { amount: s?.amount ?? 0, count: s?.count ?? 0 };
  };
  const figures: FinanceOverviewFigures = {};
  if (purchasesKnown) figures.purchasePayables = of(SOURCE_PURCHASE);
  if (payrollKnown) figures.payrollPayables = of(SOURCE_PAYROLL);
  if (receivablesKnown) figures.receivedTotal = stats.received;
  if (receivablesKnown && purchasesKnown && payrollKnown) figures.overdue = { amount: stats.overdueAmount, count: stats.overdue };
  return figures;
}

registerFinanceOverviewSource('settlement', { read: overviewFigures, subscribe: subscribeSettlement });

/** For tests: the store behind the module. */
export const settlementStoreForTests = store;
