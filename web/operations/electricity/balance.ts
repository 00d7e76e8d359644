// Balance operations: topping up and revoking, one at a time with readings and reading deletions
// (`exclusive`), in integer fen. Every movement is a balance entry; a bill's deduction always
// equals minus the entries naming it, and a meter's balance its opening balance plus its entries.
// Changes show at once and go to the data service in the background as one request per meter
// ("/electric-balance" with the entries and the bills they changed); a refusal takes them out of
// the queue again (and undoes the ledger booking), no answer leaves them for the push.

import { apiDelete, apiPost } from '../../api/client';
import { requestOrder } from '../../stores/requestOrder';
import { addRecord, removeRecord } from '../../money/ledger';
import { electricityTopUpRecord } from '../../money/writers';
import { todayText } from '../../shell/dateRange';
import { fenToYuan, toFen } from '../../shell/money';
import { accepted, fail, messageOf, refusal, type Result } from '../../stores/recordStore';
import { balanceOf, derive, queueChanges, store, unqueue, type Queued } from './load';
import {
  ARREARS,
  CANCELLED,
  DEDUCTION,
  ELECTRIC_MSG,
  entriesInOrder,
  fen,
  nextStampedId,
  OWING,
  PAID,
  parseCreatedAt,
  TOP_UP,
  type BalanceEntry,
  type ElectricBill,
  type EntryKind,
} from './model';

export const LOG = {
  readingRefused: '[electric] 抄表写入数据库失败:',
  billRefused: '[electric] 电费单写入数据库失败:',
  readingError: '[electric] 抄表落库异常:',
  balanceRefused: '[electric] 余额流水写入数据库失败:',
  deleteRefused: '[electric] 删除抄表被数据服务拒绝:',
};

// ---- one at a time ------------------------------------------------------------------------------

let busy = false;

export function isBalanceBusy(): boolean {
  return busy;
}

function setBusy(value: boolean): void {
  busy = value;
  store.notify();
}

/** Runs a balance operation unless one is running (a double click books once). */
export async function exclusive<T extends Result>(work: () => Promise<T>): Promise<T | { ok: false; error: string }> {
  if (busy) return fail(ELECTRIC_MSG.busy);
  setBusy(true);
  try {
    return await work();
  } catch (error) {
    return fail(messageOf(error) || ELECTRIC_MSG.revokeFailed);
  } finally {
    setBusy(false);
  }
}

/** Brings the store up to date with the data service when it can be reached (offline: as it is). */
export async function refreshFromService(): Promise<void> {
  await store.load(true);
}

// ---- moving the balance -------------------------------------------------------------------------

/** Movements of one meter built in sequence: each entry's `after` follows the one before. */
export function movements(meterId: string, by: string) {
  let balance = fen(balanceOf(meterId));
  const entries: BalanceEntry[] = [];
  return {
    get balance() {
      return balance;
    },
    entries,
    move(amountFen: number, kind: EntryKind, ref: string, note: string, extra: Partial<BalanceEntry> = {}, date = todayText(), who = by) {
      balance += amountFen;
      entries.push({
        id: nextStampedId('bg', 3),
        meterId,
        date,
        amount: fenToYuan(amountFen),
        after: fenToYuan(balance),
        kind,
        ref,
        by: who,
        note,
        ...extra,
      });
    },
  };
}

/** A bill with its deduction changed by `deltaFen`; its owed amount and status follow. */
export function withDeduction(bill: ElectricBill, deltaFen: number, today: string): ElectricBill {
  const deducted = Math.max(0, Math.min(fen(bill.amount), fen(bill.deducted) + deltaFen));
  const due = fen(bill.amount) - deducted;
  const status = bill.status === CANCELLED ? CANCELLED : due === 0 ? PAID : OWING;
  const clearedAt = due === 0 ? (deltaFen > 0 ? today : bill.clearedAt) : '';
  return { ...bill, deducted: fenToYuan(deducted), dueAmount: fenToYuan(due), status, clearedAt };
}

// ---- sending ------------------------------------------------------------------------------------

const inflight = new Set<Promise<unknown>>();
// Each operation's changes (meters, readings, bills, the balance) go out after the previous
// operation's have been answered: two operations may carry the same bill (a reading books it
// owing, a top-up right after clears it), and the later version must be the one kept.
export const electricOrder = requestOrder();

/** Resolves once every operation's changes sent so far have been answered (bounded). */
export const sendsSettled = (): Promise<void> => electricOrder.settled();

/** Resolves once every background request started so far has settled. */
export async function electricIdle(): Promise<void> {
  while (inflight.size > 0) await Promise.allSettled([...inflight]);
  await store.idle();
}

/** Keeps a background request in sight of `electricIdle`. */
export function track(work: Promise<unknown>): void {
  inflight.add(work);
  void work.finally(() => inflight.delete(work));
}

export interface Outgoing {
  meterId: string;
  readings?: Queued['readings'];
  bills?: ElectricBill[];
  entries?: BalanceEntry[];
  deleted?: { readings: string[]; bills: string[] };
}

/**
 * Sends one operation's changes: new readings, deletions, then the entries with the bills they
 * changed in one "/electric-balance" request. Accepted: they leave the queue. Refused: they leave
 * the queue as well, `undo` runs (the ledger side) and the data service's version shows. No
 * answer: everything stays queued for the push. Sent after every earlier operation's changes.
 */
export function send(out: Outgoing, undo?: () => Promise<unknown>): void {
  const sent: Queued = { readings: out.readings ?? [], bills: out.bills ?? [], entries: out.entries ?? [] };
  const refused = async (log: string, answer: unknown) => {
    console.warn(log, refusal(answer));
    unqueue(sent, out.deleted ?? {});
    await undo?.();
    await store.reload();
  };
  const work = electricOrder.run(async () => {
    try {
      for (const reading of sent.readings!) {
        const answer = await apiPost('/meter-readings', reading);
        if (!accepted(answer)) return refused(LOG.readingRefused, answer);
      }
      for (const id of out.deleted?.bills ?? []) {
        const answer = await apiDelete(`/electric-bills/${encodeURIComponent(id)}`);
        if (!accepted(answer)) return refused(LOG.deleteRefused, answer);
      }
      for (const id of out.deleted?.readings ?? []) {
        const answer = await apiDelete(`/meter-readings/${encodeURIComponent(id)}`);
        if (!accepted(answer)) return refused(LOG.deleteRefused, answer);
      }
      if (sent.entries!.length > 0 || sent.bills!.length > 0) {
        const answer = await apiPost('/electric-balance', { meterId: out.meterId, entries: sent.entries, bills: sent.bills });
        if (!accepted(answer)) return refused(sent.readings!.length > 0 ? LOG.billRefused : LOG.balanceRefused, answer);
      }
      unqueue(sent, out.deleted ?? {}, true);
      await store.reload();
    } catch (error) {
      console.warn(LOG.readingError, messageOf(error));
    }
  });
  track(work);
}

// ---- topping up ---------------------------------------------------------------------------------

export interface Cleared {
  code: string;
  amount: number;
}

function oldestFirst(a: ElectricBill, b: ElectricBill): number {
  return a.date === b.date ? parseCreatedAt(a.createdAt) - parseCreatedAt(b.createdAt) || (a.id < b.id ? -1 : 1) : a.date < b.date ? -1 : 1;
}

export function recharge(
  meterId: string,
  amount: number,
  userName: string,
  accountId: string,
  note = '',
): Promise<Result<{ balance: number; cleared: Cleared[]; clearedTotal: number }>> {
  return exclusive(async () => {
    if (!derive().meterById.has(meterId)) return fail(ELECTRIC_MSG.noMeter);
    const amountFen = typeof amount === 'number' && Number.isFinite(amount) && amount > 0 ? (toFen(amount) ?? 0) : -1;
    if (amountFen < 0) return fail(ELECTRIC_MSG.badAmount);
    await refreshFromService();
    const meter = derive().meterById.get(meterId);
    if (!meter) return fail(ELECTRIC_MSG.noMeter);
    const booked = await addRecord(electricityTopUpRecord({ meterName: meter.name, amount: fenToYuan(amountFen), account: accountId, remark: note }));
    if (!booked.ok) return fail(booked.error || ELECTRIC_MSG.ledgerFailed);
    const today = todayText();
    const moves = movements(meterId, userName);
    moves.move(amountFen, TOP_UP, booked.id, note.trim() || '电费充值');
    const owing = store
      .getState()
      .bills.filter((b) => b.meterId === meterId && b.status === OWING && fen(b.dueAmount) > 0)
      .sort(oldestFirst);
    const bills: ElectricBill[] = [];
    const cleared: Cleared[] = [];
    for (const bill of owing) {
      if (moves.balance <= 0) break;
      const pay = Math.min(moves.balance, fen(bill.dueAmount));
      bills.push(withDeduction(bill, pay, today));
      cleared.push({ code: bill.code, amount: fenToYuan(pay) });
      moves.move(-pay, ARREARS, bill.code, `补缴 ${bill.code} 欠费`);
    }
    queueChanges({ entries: moves.entries, bills });
    send({ meterId, entries: moves.entries, bills }, () => removeRecord(booked.id));
    return { ok: true as const, balance: fenToYuan(moves.balance), cleared, clearedTotal: fenToYuan(cleared.reduce((s, c) => s + fen(c.amount), 0)) };
  });
}

// ---- revoking -----------------------------------------------------------------------------------

export function revokeRecharge(entryId: string): Promise<Result<{ refunded: number; restored: number }>> {
  return exclusive(async () => {
    const find = () => store.getState().entries.find((e) => e.id === entryId);
    const check = (e: BalanceEntry | undefined) =>
      !e ? ELECTRIC_MSG.entryMissing : e.kind !== TOP_UP ? '只能撤销充值记录' : e.revokedAt ? ELECTRIC_MSG.alreadyRevoked : null;
    const early = check(find());
    if (early) return fail(early);
    await refreshFromService();
    const topUp = find();
    const problem = check(topUp);
    if (problem || !topUp) return fail(problem ?? ELECTRIC_MSG.entryMissing);
    const { meterId } = topUp;
    const today = todayText();
    const amountFen = fen(topUp.amount);
    const moves = movements(meterId, '系统');
    // Money still in the balance goes first; only the rest is taken back from the bills this
    // meter paid since the top-up, the most recent payment first.
    let rest = amountFen - Math.min(Math.max(moves.balance, 0), amountFen);
    const { billByCode } = derive();
    const log = entriesInOrder(store.getState().entries.filter((e) => e.meterId === meterId));
    // After those, earlier payments: another revocation may have taken this top-up's money from
    // the balance, leaving its own to the bills paid before.
    const at = log.findIndex((e) => e.id === topUp.id);
    const since = [...log.slice(at + 1).reverse(), ...log.slice(0, at).reverse()];
    const changed = new Map<string, ElectricBill>();
    for (const payment of since) {
      if (rest <= 0) break;
      if ((payment.kind !== DEDUCTION && payment.kind !== ARREARS) || fen(payment.amount) >= 0) continue;
      const original = billByCode.get(payment.ref);
      if (!original || original.meterId !== meterId || original.status === CANCELLED) continue;
      const bill = changed.get(original.id) ?? original;
      const give = Math.min(rest, -fen(payment.amount), fen(bill.deducted));
      if (give <= 0) continue;
      changed.set(bill.id, withDeduction(bill, -give, today));
      moves.move(give, ARREARS, bill.code, `撤销充值，退回 ${bill.code} 已扣金额`, { revokes: topUp.id });
      rest -= give;
    }
    // What neither the balance nor the bills can give back (movements made elsewhere that do not
    // add up): nothing is changed, the expense stays.
    if (rest > 0) return fail(ELECTRIC_MSG.revokeFailed);
    if (topUp.ref) {
      const removed = await removeRecord(topUp.ref);
      if (!removed.ok) return fail(removed.error || ELECTRIC_MSG.revokeFailed);
    }
    const refunded = amountFen - Math.min(Math.max(fen(balanceOf(meterId)), 0), amountFen);
    moves.move(-amountFen, ARREARS, topUp.ref, `撤销充值（原充值 ${topUp.date}）`, { revokes: topUp.id });
    const marked: BalanceEntry = { ...topUp, revokedAt: today };
    const entries = [marked, ...moves.entries];
    const bills = [...changed.values()];
    queueChanges({ entries, bills });
    // A refusal needs no ledger undo: the data service refuses the expense's deletion for the
    // same want of right, and a top-up revoked elsewhere has lost its expense there already.
    send({ meterId, entries, bills });
    return { ok: true as const, refunded: fenToYuan(refunded), restored: bills.length };
  });
}
