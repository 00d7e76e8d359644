// Meters: adding, editing, switching on and off, and deleting one that has no history. Changed
// meters are queued whole until the data service holds them (a meter made while it is down stays
// listed and queued); a deletion the data service refuses is undone.

import { apiDelete, apiPost, apiPut } from '../../api/client';
import { schedulePush } from '../../sync/status';
import { accepted, fail, messageOf, refusal, type Result } from '../../stores/recordStore';
import { isRow } from '../../stores/normalize';
import { electricOrder, track } from './balance';
import { derive, queueChanges, store, unqueue } from './load';
import { ELECTRIC_MSG, normalizeMeter, type Meter } from './model';

const LOG = {
  refused: '[electric] 电表写入数据库失败:',
  error: '[electric] 电表写入数据库异常:',
  updateError: '[electric] 电表更新落库异常（已记入覆盖层待重推）:',
  deleteError: '[electric] 电表删除落库异常（已记入删除名单待重推）:',
};

export function getMeter(id: string): Meter | undefined {
  return derive().meterById.get(id);
}

/** The meter's name, or the id itself. */
export function meterName(id: string): string {
  return getMeter(id)?.name ?? id;
}

function newMeterId(): string {
  const taken = (id: string) => derive().meterById.has(id);
  const random = (n: number) => {
    let s = '';
    while (s.length < n) s += Math.random().toString(36).slice(2);
    return s.slice(0, n);
  };
  const stamp = Date.now().toString(36);
  for (let i = 0; i < 50; i += 1) {
    const id = `mtr_${stamp}${random(4)}`;
    if (!taken(id)) return id;
  }
  return `mtr_${stamp}_${random(8)}`;
}

export type MeterInput = Partial<Omit<Meter, 'id'>>;

/** Sends a whole meter; accepted or refused it leaves the queue (a refusal shows the service's copy). */
function sendMeter(meter: Meter, write: () => Promise<unknown>, onError: string): void {
  track(
    (async () => {
      try {
        const answer = await electricOrder.run(write);
        const held = accepted(answer);
        if (!held) console.warn(LOG.refused, refusal(answer));
        unqueue({ meters: [meter] }, {}, held);
        await store.reload();
      } catch (error) {
        console.warn(onError, messageOf(error));
        schedulePush();
      }
    })(),
  );
}

export function addMeter(input: MeterInput): Meter {
  const meter = normalizeMeter({
    name: '',
    serial: '',
    location: '',
    ratio: 1,
    price: 0,
    active: true,
    openingBalance: 0,
    note: '',
    ...input,
    id: newMeterId(),
  })!;
  queueChanges({ meters: [meter] });
  sendMeter(meter, () => apiPost('/meters', meter), LOG.error);
  return meter;
}

export function updateMeter(id: string, changes: MeterInput): void {
  const current = getMeter(id);
  if (!current) return;
  const meter = normalizeMeter({ ...current, ...changes, id })!;
  queueChanges({ meters: [meter] });
  sendMeter(meter, () => apiPut(`/meters/${encodeURIComponent(id)}`, changes), LOG.updateError);
}

export function setMeterActive(id: string, active: boolean): Result {
  if (!getMeter(id)) return fail(ELECTRIC_MSG.noMeter);
  updateMeter(id, { active });
  return { ok: true };
}

export interface MeterUsage {
  readings: number;
  bills: number;
  balanceEntries: number;
  used: number;
}

export function meterUsage(id: string): MeterUsage {
  const state = store.getState();
  const readings = state.readings.filter((r) => r.meterId === id).length;
  const bills = state.bills.filter((b) => b.meterId === id).length;
  const balanceEntries = state.entries.filter((e) => e.meterId === id).length;
  return { readings, bills, balanceEntries, used: readings + bills + balanceEntries };
}

export async function removeMeter(id: string): Promise<Result> {
  const meter = getMeter(id);
  if (!meter) return fail(ELECTRIC_MSG.noMeter);
  const usage = meterUsage(id);
  if (usage.readings > 0 || usage.bills > 0) return fail(ELECTRIC_MSG.meterInUse(usage.readings, usage.bills));
  if (usage.balanceEntries > 0) return fail(ELECTRIC_MSG.meterHasEntries(usage.balanceEntries));
  const queued = store.overrides();
  const wasAdded = Array.isArray(queued.addedMeters) && queued.addedMeters.some((m) => isRow(m) && m.id === id);
  queueChanges({}, { meters: [id] });
  try {
    const answer = await electricOrder.run(() => apiDelete(`/meters/${encodeURIComponent(id)}`));
    if (accepted(answer)) {
      unqueue({}, { meters: [id] }, true);
      void store.reload();
      return { ok: true };
    }
    unqueue({}, { meters: [id] });
    if (wasAdded) queueChanges({ meters: [meter] });
    else store.refreshLocal();
    const error = isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : ELECTRIC_MSG.deleteRefused;
    return fail(error);
  } catch (error) {
    console.warn(LOG.deleteError, messageOf(error));
    schedulePush();
    return { ok: true };
  }
}
