// The purchasing store: suppliers and purchase orders, offline-first under
// "norvale.purchase.overrides" (`addedPurchases`: whole orders created or changed here and not yet
// held by the data service; `updatedPurchases`: older field changes of orders; `deletedPurchases`;
// and the same three for suppliers). Every change shows at once, is queued whole, and is sent to
// the data service; what it accepts leaves the queue, what it refuses leaves the queue too so that
// its version shows, and what gets no answer waits for the push of the synchronisation engine.
//
// Settling books one expense in the ledger first and changes nothing when the ledger refuses;
// undoing the settlement and cancelling the order delete that expense again.

import { apiDelete, apiPost, apiPut } from '../../api/client';
import { registerSignInReload } from '../../auth/session';
import { localTimeText } from '../../auth/userModel';
import { addRecord, removeRecord } from '../../money/ledger';
import { FINANCE_WRITE_FAILED, purchaseSettlementRecord } from '../../money/writers';
import { todayText } from '../../shell/dateRange';
import { isRow, type Row } from '../../stores/normalize';
import { addedOf, deletedOf, updatedOf, type Patch, type QueueNames } from '../../stores/overrides';
import { accepted, createRecordStore, fail, messageOf, refusal, type Result } from '../../stores/recordStore';
import { registerSeed } from '../../sync/engine';
import { registerEntityQueue } from '../../sync/queues';
import { schedulePush } from '../../sync/status';
import { runSeed, type SeedAnswer } from '../../sync/seed';
import {
  CANCELLED,
  checkLines,
  DRAFT,
  calcTotals as computeTotals,
  groupByItem as itemRanks,
  groupBySupplier as supplierRanks,
  isSettled,
  nextCode as codeAfter,
  normalizeOrder,
  normalizeSupplier,
  orderWire,
  PURCHASE_MSG,
  SEED_ORDERS,
  SEED_SUPPLIERS,
  SETTLED,
  sortOrders,
  STOCKED,
  UNSETTLED,
  type ItemRank,
  type LineInput,
  type PurchaseOrder,
  type Supplier,
  type SupplierRank,
} from './purchaseModel';
import { requestOrder } from '../../stores/requestOrder';

export { isSettled, purchaseStats } from './purchaseModel';
export type { PurchaseOrder, PurchaseLine, Supplier, PurchaseStats } from './purchaseModel';

export const PURCHASE_OVERRIDES_KEY = 'norvale.purchase.overrides';

export const ORDER_QUEUES: QueueNames = { added: 'addedPurchases', updated: 'updatedPurchases', deleted: 'deletedPurchases' };
export const SUPPLIER_QUEUES: QueueNames = { added: 'addedSuppliers', updated: 'updatedSuppliers', deleted: 'deletedSuppliers' };

const LOG = {
  orderRefused: '[purchase] 进货单写入数据库失败:',
  orderError: '[purchase] 进货单写入数据库异常:',
  supplierRefused: '[purchase] 供应商写入数据库失败:',
  supplierError: '[purchase] 供应商写入数据库异常:',
  supplierUpdateRefused: '[purchase] 供应商更新被服务端拒绝:',
  supplierUpdateError: '[purchase] 供应商更新异常（保留在待推送队列）:',
  supplierDeleteRefused: '[purchase] 供应商删除被拒绝:',
  supplierDeleteError: '[purchase] 供应商删除异常:',
};

const store = createRecordStore<{ purchases: PurchaseOrder; suppliers: Supplier }>({
  tag: 'purchase',
  overridesKey: PURCHASE_OVERRIDES_KEY,
  debouncedPush: true,
  dropRefused: true,
  kinds: {
    purchases: {
      resource: '/purchases',
      normalize: normalizeOrder,
      queues: ORDER_QUEUES,
      base: SEED_ORDERS,
      finalize: sortOrders,
    },
    suppliers: {
      resource: '/suppliers',
      normalize: normalizeSupplier,
      queues: SUPPLIER_QUEUES,
      base: SEED_SUPPLIERS,
    },
  },
  push: {
    resource: '/sync/purchase',
    payload: (o) => ({
      purchases: addedOf<PurchaseOrder>(o, ORDER_QUEUES).map(orderWire),
      suppliers: addedOf<Supplier>(o, SUPPLIER_QUEUES),
      deletedPurchases: [...deletedOf(o, ORDER_QUEUES)],
      deletedSuppliers: [...deletedOf(o, SUPPLIER_QUEUES)],
    }),
  },
});

registerEntityQueue('purchase', {
  exportState: () => store.exportState() as Row,
  onAnswer: (answer, body) => store.acceptPushAnswer(answer, body),
});
registerSeed('purchase', seedToDatabase);
registerSignInReload('purchase', () => store.reload());

// ---- reading ------------------------------------------------------------------------------------

export type PurchaseState = ReturnType<typeof store.getState>;

export interface PurchaseSnapshot {
  orders: PurchaseOrder[];
  suppliers: Supplier[];
  version: number;
  offline: boolean;
  loaded: boolean;
}

export const loadPurchases = (force = false) => store.load(force);
export const ensurePurchasesLoaded = store.ensureLoaded;
export const reloadPurchases = store.reload;
export const subscribePurchase = store.subscribe;
export const isPurchaseLoaded = store.isLoaded;
export const isPurchaseOffline = store.isOffline;
export const getPurchaseState = store.getState;
export const hasLocalChanges = store.hasLocalChanges;
export const purchaseStoreForTests = store;

let snapshot: PurchaseSnapshot | null = null;
let snapshotOf: PurchaseState | null = null;

/** Orders, suppliers, a version that rises on every change and the offline flag (one object per state). */
export function getPurchaseSnapshot(): PurchaseSnapshot {
  const state = store.snapshot();
  if (snapshot === null || snapshotOf !== state) {
    snapshotOf = state;
    snapshot = { orders: state.purchases, suppliers: state.suppliers, version: store.getVersion(), offline: state.offline, loaded: state.loaded };
  }
  return snapshot;
}

export function listPurchases(): PurchaseOrder[] {
  return store.list('purchases');
}

export function listSuppliers(): Supplier[] {
  return store.list('suppliers');
}

let names: { of: readonly Supplier[]; map: Map<string, string> } | null = null;

/** Supplier id → name, built once per supplier list. */
export function supplierNames(suppliers: readonly Supplier[] = store.getState().suppliers): Map<string, string> {
  if (names?.of !== suppliers) names = { of: suppliers, map: new Map(suppliers.map((s) => [s.id, s.name])) };
  return names.map;
}

/** The supplier's name, or the id itself. */
export function supplierName(id: string): string {
  return supplierNames().get(id) ?? id;
}

export function nextCode(date: string): string {
  return codeAfter(date, store.getState().purchases);
}

export const calcTotals = computeTotals;

export function groupBySupplier(orders: readonly PurchaseOrder[]): SupplierRank[] {
  return supplierRanks(orders, supplierName);
}

export function groupByItem(orders: readonly PurchaseOrder[]): ItemRank[] {
  return itemRanks(orders);
}

export function localToday(): string {
  return todayText();
}

/** Suppliers, orders and both deletion lists as the data service's synchronisation takes them. */
export function exportPurchaseState(): Row {
  return store.exportState() as Row;
}

export async function resetAll(): Promise<Result> {
  return store.resetAll();
}

function findOrder(id: string): PurchaseOrder | undefined {
  return store.getState().purchases.find((o) => o.id === id);
}

// ---- sending ------------------------------------------------------------------------------------

const inflight = new Set<Promise<unknown>>();
// Orders and suppliers reach the data service in the order they were changed.
const requests = requestOrder();

function track<T>(work: Promise<T>): Promise<T> {
  inflight.add(work);
  void work.finally(() => inflight.delete(work));
  return work;
}

/** Resolves once every background request started so far has settled. */
export async function purchasingIdle(): Promise<void> {
  while (inflight.size > 0) await Promise.allSettled([...inflight]);
  await store.idle();
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/** The whole record replaces its queued copy (or joins the queue) and the shown list. */
function keep(kind: 'purchases' | 'suppliers', record: PurchaseOrder | Supplier): void {
  const q = kind === 'purchases' ? ORDER_QUEUES : SUPPLIER_QUEUES;
  store.mutateOverrides((o) => {
    const added = addedOf<PurchaseOrder | Supplier>(o, q);
    const at = added.findIndex((r) => r.id === record.id);
    if (at >= 0) added[at] = record;
    else added.push(record);
    o[q.deleted] = deletedOf(o, q).filter((id) => id !== record.id);
    delete updatedOf(o, q)[record.id];
    return true;
  });
  const list = store.getState()[kind] as Array<PurchaseOrder | Supplier>;
  const at = list.findIndex((r) => r.id === record.id);
  const next = at < 0 ? [...list, record] : list.map((r) => (r.id === record.id ? record : r));
  if (kind === 'purchases') store.setList('purchases', sortOrders(next as PurchaseOrder[]));
  else store.setList('suppliers', next as Supplier[]);
}

/** Takes the copy that was sent out of the queue, unless it changed meanwhile. */
function unqueue(kind: 'purchases' | 'suppliers', sent: unknown): void {
  const q = kind === 'purchases' ? ORDER_QUEUES : SUPPLIER_QUEUES;
  const id = isRow(sent) ? sent.id : undefined;
  store.mutateOverrides((o) => {
    const added = addedOf<PurchaseOrder | Supplier>(o, q);
    const kept = added.filter((r) => r.id !== id || !same(r, sent));
    o[q.added] = kept;
    return kept.length !== added.length;
  });
}

/**
 * POST of one whole record. Accepted: it leaves the queue. Refused: it leaves the queue as well
 * and the data service's version shows after the reload. No answer: it stays queued for the push.
 */
function send(kind: 'purchases' | 'suppliers', record: PurchaseOrder | Supplier): void {
  const body = kind === 'purchases' ? orderWire(record as PurchaseOrder) : record;
  const refused = kind === 'purchases' ? LOG.orderRefused : LOG.supplierRefused;
  const failed = kind === 'purchases' ? LOG.orderError : LOG.supplierError;
  void track(
    (async () => {
      try {
        const answer = await requests.run(() => apiPost(kind === 'purchases' ? '/purchases' : '/suppliers', body));
        const ok = accepted(answer);
        if (!ok) console.warn(refused, refusal(answer));
        unqueue(kind, record);
        await store.reload();
        // A settlement the data service refused: the expense booked for it goes again, unless the
        // data service's copy of the order names that expense.
        const booked = kind === 'purchases' ? (record as PurchaseOrder).financeRecordId : null;
        if (!ok && booked && findOrder(record.id)?.financeRecordId !== booked) await removeRecord(booked);
      } catch (error) {
        console.warn(failed, messageOf(error));
      }
    })(),
  );
}

// ---- orders -------------------------------------------------------------------------------------

export interface NewPurchase {
  date: string;
  supplierId: string;
  items: readonly LineInput[];
  note?: string;
  createdBy?: string;
}

function makeId(prefix: string): string {
  const now = Date.now();
  let id = `${prefix}${now.toString(36)}`;
  const taken = (candidate: string) => store.getState().purchases.some((o) => o.id === candidate) || store.getState().suppliers.some((s) => s.id === candidate);
  for (let n = 1; taken(id); n += 1) id = `${prefix}${(now + n).toString(36)}`;
  return id;
}

export function createPurchase(input: NewPurchase): Result<{ id: string }> {
  const problem = checkLines(input.items);
  if (problem) return fail(problem);
  const { items, total } = computeTotals(input.items);
  const date = input.date || todayText();
  const order: PurchaseOrder = {
    id: makeId('po_'),
    code: nextCode(date),
    date,
    supplierId: input.supplierId,
    items,
    total,
    status: DRAFT,
    settleStatus: UNSETTLED,
    note: (input.note ?? '').trim(),
    createdBy: input.createdBy ?? '',
    createdAt: localTimeText(),
    confirmedBy: null,
    confirmedAt: null,
    settledBy: null,
    settledAt: null,
    settleAccountId: null,
    financeRecordId: null,
  };
  keep('purchases', order);
  send('purchases', order);
  return { ok: true, id: order.id };
}

export function updatePurchase(id: string, changes: Partial<PurchaseOrder> & { items?: readonly LineInput[] }): Result<{ id: string }> {
  const current = findOrder(id);
  if (!current) return fail(PURCHASE_MSG.notFound);
  const merged = { ...current, ...changes, id } as PurchaseOrder;
  if (changes.items) {
    const totals = computeTotals(changes.items);
    merged.items = totals.items;
    merged.total = changes.total ?? totals.total;
  }
  const order = orderWire(merged);
  keep('purchases', order);
  send('purchases', order);
  return { ok: true, id };
}

export function confirmPurchase(id: string, userName: string): Result {
  const order = findOrder(id);
  if (!order) return fail(PURCHASE_MSG.notFound);
  if (order.status === STOCKED) return fail(PURCHASE_MSG.alreadyStocked);
  if (order.status === CANCELLED) return fail(PURCHASE_MSG.cancelledNoStock);
  return updatePurchase(id, { status: STOCKED, confirmedBy: userName, confirmedAt: localTimeText() });
}

export async function settlePurchase(id: string, userName: string, accountId: string): Promise<Result<{ amount: number }>> {
  const order = findOrder(id);
  if (!order) return fail(PURCHASE_MSG.notFound);
  if (order.status === CANCELLED) return fail(PURCHASE_MSG.cancelledNoSettle);
  if (isSettled(order)) return fail(PURCHASE_MSG.alreadySettled);
  if (order.status !== STOCKED) return fail(PURCHASE_MSG.stockFirst);
  let booked: Awaited<ReturnType<typeof addRecord>>;
  try {
    booked = await addRecord(
      purchaseSettlementRecord({
        orderCode: order.code,
        supplierName: supplierName(order.supplierId),
        total: order.total,
        account: accountId,
        orderNote: order.note,
      }),
    );
  } catch (error) {
    return fail(messageOf(error) || FINANCE_WRITE_FAILED);
  }
  if (!booked.ok) return fail(booked.error || PURCHASE_MSG.ledgerFailed);
  // The order may have changed while the ledger was writing: take its latest copy.
  const now = findOrder(id);
  if (!now || now.status !== STOCKED || isSettled(now)) {
    await removeRecord(booked.id);
    return fail(!now ? PURCHASE_MSG.notFound : now.status === CANCELLED ? PURCHASE_MSG.cancelledNoSettle : isSettled(now) ? PURCHASE_MSG.alreadySettled : PURCHASE_MSG.stockFirst);
  }
  updatePurchase(id, {
    settleStatus: SETTLED,
    settledBy: userName,
    settledAt: localTimeText(),
    settleAccountId: accountId,
    financeRecordId: booked.id,
  });
  return { ok: true, amount: order.total };
}

const UNSETTLE: Partial<PurchaseOrder> = {
  settleStatus: UNSETTLED,
  settledBy: null,
  settledAt: null,
  settleAccountId: null,
  financeRecordId: null,
};

export async function unsettlePurchase(id: string): Promise<Result> {
  const order = findOrder(id);
  if (!order) return fail(PURCHASE_MSG.notFound);
  if (!isSettled(order)) return fail(PURCHASE_MSG.notSettled);
  if (order.financeRecordId) {
    const removed = await removeRecord(order.financeRecordId);
    if (!removed.ok) return fail(removed.error);
  }
  return updatePurchase(id, UNSETTLE);
}

export async function cancelPurchase(id: string): Promise<Result> {
  const order = findOrder(id);
  if (!order) return fail(PURCHASE_MSG.notFound);
  if (order.financeRecordId) {
    const removed = await removeRecord(order.financeRecordId);
    if (!removed.ok) return fail(removed.error);
  }
  return updatePurchase(id, { ...UNSETTLE, status: CANCELLED, confirmedBy: null, confirmedAt: null });
}

export function deletePurchase(id: string): Result {
  const order = findOrder(id);
  if (!order) return fail(PURCHASE_MSG.notFound);
  if (order.status === STOCKED) return fail(PURCHASE_MSG.stockedNoDelete);
  store.mutateOverrides((o) => {
    o.addedPurchases = addedOf<PurchaseOrder>(o, ORDER_QUEUES).filter((r) => r.id !== id);
    delete updatedOf(o, ORDER_QUEUES)[id];
    const deleted = deletedOf(o, ORDER_QUEUES);
    if (!deleted.includes(id)) deleted.push(id);
    return true;
  });
  store.setList(
    'purchases',
    store.getState().purchases.filter((r) => r.id !== id),
  );
  void track(
    (async () => {
      try {
        const answer = await requests.run(() => apiDelete(`/purchases/${encodeURIComponent(id)}`));
        if (accepted(answer)) {
          forgetDeletion(ORDER_QUEUES, id);
          await store.reload();
        } else if (isRow(answer) && answer.ok === false) {
          // Refused: the order stays at the data service and shows again.
          console.warn(LOG.orderRefused, refusal(answer));
          forgetDeletion(ORDER_QUEUES, id);
          await store.reload();
        }
      } catch {
        // the id stays queued for the next push
      }
    })(),
  );
  return { ok: true };
}

function forgetDeletion(q: QueueNames, id: string): void {
  store.mutateOverrides((o) => {
    const deleted = deletedOf(o, q);
    o[q.deleted] = deleted.filter((d) => d !== id);
    return deleted.length !== (o[q.deleted] as string[]).length;
  });
}

// ---- suppliers ----------------------------------------------------------------------------------

export interface SupplierInput {
  name: string;
  contact?: string;
  phone?: string;
  settlement?: string;
  note?: string;
}

export function addSupplier(input: SupplierInput): Supplier {
  const supplier: Supplier = {
    id: makeId('sup_'),
    name: input.name.trim(),
    contact: (input.contact ?? '').trim(),
    phone: (input.phone ?? '').trim(),
    settlement: input.settlement || '现结',
    note: (input.note ?? '').trim(),
  };
  keep('suppliers', supplier);
  send('suppliers', supplier);
  return supplier;
}

/**
 * The whole changed supplier is queued (the push carries it) and the changes are PUT at once.
 * Accepted or refused, the queued copy leaves the queue (a refusal shows the data service's
 * version); without an answer it stays for the push.
 */
export function updateSupplier(id: string, changes: Partial<SupplierInput>): void {
  const current = store.getState().suppliers.find((s) => s.id === id);
  if (!current) return;
  const patch: Patch = {};
  for (const [key, value] of Object.entries(changes)) {
    if (value !== undefined) patch[key] = typeof value === 'string' && key !== 'settlement' ? value.trim() : value;
  }
  const supplier = normalizeSupplier({ ...current, ...patch, id }) ?? current;
  keep('suppliers', supplier);
  void track(
    (async () => {
      try {
        const answer = await requests.run(() => apiPut(`/suppliers/${encodeURIComponent(id)}`, patch));
        if (!accepted(answer)) {
          console.warn(LOG.supplierUpdateRefused, refusal(answer));
          schedulePush();
        }
        unqueue('suppliers', supplier);
        await store.reload();
      } catch (error) {
        console.warn(LOG.supplierUpdateError, messageOf(error));
        schedulePush();
      }
    })(),
  );
}

export type SupplierDeletion = { ok: true } | { ok: false; error: string; used?: number };

export async function deleteSupplier(id: string): Promise<SupplierDeletion> {
  const list = store.getState().suppliers;
  const at = list.findIndex((s) => s.id === id);
  const supplier = list[at];
  store.mutateOverrides((o) => {
    o.addedSuppliers = addedOf<Supplier>(o, SUPPLIER_QUEUES).filter((s) => s.id !== id);
    delete updatedOf(o, SUPPLIER_QUEUES)[id];
    const deleted = deletedOf(o, SUPPLIER_QUEUES);
    if (!deleted.includes(id)) deleted.push(id);
    return true;
  });
  store.setList(
    'suppliers',
    list.filter((s) => s.id !== id),
  );
  const putBack = () => {
    if (!supplier) return;
    const now = store.getState().suppliers;
    if (now.some((s) => s.id === id)) return;
    const next = [...now];
    next.splice(Math.min(at, next.length), 0, supplier);
    store.setList('suppliers', next);
  };
  return track(
    (async (): Promise<SupplierDeletion> => {
      try {
        const answer = await requests.run(() => apiDelete(`/suppliers/${encodeURIComponent(id)}`));
        if (accepted(answer)) {
          forgetDeletion(SUPPLIER_QUEUES, id);
          await store.reload();
          return { ok: true };
        }
        console.warn(LOG.supplierDeleteRefused, refusal(answer));
        putBack();
        const row = isRow(answer) ? answer : {};
        const used = typeof row.used === 'number' ? row.used : undefined;
        return { ok: false, error: typeof row.error === 'string' && row.error ? row.error : '删除失败', ...(used === undefined ? {} : { used }) };
      } catch (error) {
        console.warn(LOG.supplierDeleteError, messageOf(error));
        putBack();
        return fail(messageOf(error));
      }
    })(),
  );
}

// ---- seed ---------------------------------------------------------------------------------------

export function seedToDatabase(): Promise<SeedAnswer> {
  const o = store.overrides();
  return runSeed({
    resource: '/seed/purchase',
    body: {
      suppliers: SEED_SUPPLIERS,
      purchases: SEED_ORDERS.map(orderWire),
      deletedPurchases: [...deletedOf(o, ORDER_QUEUES)],
      deletedSuppliers: [...deletedOf(o, SUPPLIER_QUEUES)],
    },
    offlineMessage: PURCHASE_MSG.seedOffline,
    reload: () => store.reload(),
    ensureLoaded: () => store.ensureLoaded(),
  });
}

