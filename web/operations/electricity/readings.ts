// Taking and deleting readings. A reading makes a bill for the energy since the meter's previous
// reading, paid from the balance as far as it reaches ("抵扣"); the rest stays owed. Only a meter's
// latest reading can be deleted (an earlier one would leave energy billed nowhere); its bill goes
// with it and what the bill had taken from the balance comes back ("补欠" by "系统").

import { localTimeText } from '../../auth/userModel';
import { parseDateText, todayText } from '../../shell/dateRange';
import { fenToYuan } from '../../shell/money';
import { fail, type Result } from '../../stores/recordStore';
import { exclusive, movements, send, withDeduction } from './balance';
import { derive, queueChanges, store } from './load';
import {
  ARREARS,
  calcUsage,
  DEDUCTION,
  ELECTRIC_MSG,
  fen,
  nextBillCode,
  nextStampedId,
  normalizeBill,
  OWING,
  PAID,
  type ElectricBill,
  type MeterReading,
} from './model';

/** The meter's readings, oldest first. */
export function readingsOfMeter(meterId: string): MeterReading[] {
  return derive().readingsByMeter.get(meterId) ?? [];
}

/** The meter's reading with the latest date. */
export function lastReading(meterId: string): MeterReading | undefined {
  const list = readingsOfMeter(meterId);
  return list[list.length - 1];
}

/** Why a reading cannot be deleted (only a meter's latest can), or null when it can. */
export function readingDeletionProblem(readingId: string): string | null {
  const reading = store.getState().readings.find((r) => r.id === readingId);
  if (!reading) return ELECTRIC_MSG.readingMissing;
  const latest = lastReading(reading.meterId);
  return latest && latest.id !== reading.id ? ELECTRIC_MSG.onlyLatest(latest.date) : null;
}

export interface NewReading {
  meterId: string;
  date: string;
  value: number;
  readBy: string;
  note?: string;
}

/** Checks a reading against its meter and the meter's latest reading; null when it passes. */
export function readingProblem(input: Pick<NewReading, 'meterId' | 'date' | 'value'>): string | null {
  if (!derive().meterById.has(input.meterId)) return ELECTRIC_MSG.noMeter;
  if (typeof input.value !== 'number' || !Number.isFinite(input.value) || input.value < 0) return ELECTRIC_MSG.badValue;
  if (!/^\d{4}-\d{2}-\d{2}$/.test(input.date ?? '') || !parseDateText(input.date)) return ELECTRIC_MSG.badDate;
  const last = lastReading(input.meterId);
  if (last && input.date <= last.date) return ELECTRIC_MSG.dateNotLater(last.date);
  if (last && input.value < last.value) return ELECTRIC_MSG.valueSmaller(last.value);
  return null;
}

export function addReading(
  input: NewReading,
): Promise<Result<{ billId: string; usage: number; amount: number; deducted: number; dueAmount: number }>> {
  return exclusive(async () => {
    const problem = readingProblem(input);
    if (problem) return fail(problem);
    const meter = derive().meterById.get(input.meterId)!;
    const prev = lastReading(meter.id);
    const { usage, amount } = calcUsage(prev?.value ?? 0, input.value, meter.ratio, meter.price);
    const moves = movements(meter.id, input.readBy);
    const deducted = Math.max(0, Math.min(moves.balance, fen(amount)));
    const note = (input.note ?? '').trim();
    const reading: MeterReading = {
      id: nextStampedId('rd', 0),
      meterId: meter.id,
      date: input.date,
      value: input.value,
      ratio: meter.ratio,
      price: meter.price,
      readBy: input.readBy,
      note,
    };
    const fresh = normalizeBill({
      id: nextStampedId('bl', 0),
      code: nextBillCode(input.date, store.getState().bills),
      meterId: meter.id,
      readingId: reading.id,
      date: input.date,
      prevValue: prev?.value ?? 0,
      currValue: input.value,
      ratio: meter.ratio,
      price: meter.price,
      usage,
      amount,
      deducted: 0,
      status: OWING,
      createdBy: input.readBy,
      createdAt: localTimeText(),
      clearedAt: '',
      note,
    })!;
    const bill: ElectricBill = deducted > 0 ? withDeduction(fresh, deducted, input.date) : fen(amount) === 0 ? { ...fresh, status: PAID, clearedAt: input.date } : fresh;
    if (deducted > 0) moves.move(-deducted, DEDUCTION, bill.code, `抵扣 ${bill.code} 电费`, {}, input.date);
    queueChanges({ readings: [reading], bills: [bill], entries: moves.entries });
    send({ meterId: meter.id, readings: [reading], bills: [bill], entries: moves.entries });
    return { ok: true as const, billId: bill.id, usage, amount, deducted: fenToYuan(deducted), dueAmount: bill.dueAmount };
  });
}

/** Deletes a meter's latest reading with its bill; the bill's deduction goes back to the balance. */
export function removeReading(readingId: string): Promise<Result> {
  return exclusive(async () => {
    const problem = readingDeletionProblem(readingId);
    if (problem) return fail(problem);
    const reading = store.getState().readings.find((r) => r.id === readingId)!;
    const bill = derive().billByReading.get(reading.id);
    const moves = movements(reading.meterId, '系统');
    if (bill && fen(bill.deducted) > 0) {
      moves.move(fen(bill.deducted), ARREARS, bill.code, `删除抄表 ${bill.code}，退回已扣金额`, {}, todayText());
    }
    const deleted = { readings: [reading.id], bills: bill ? [bill.id] : [] };
    queueChanges({ entries: moves.entries }, deleted);
    send({ meterId: reading.meterId, entries: moves.entries, deleted });
    return { ok: true as const };
  });
}
