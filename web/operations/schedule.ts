// The shift schedule: one cell per employee and date holding a shift type id, kept offline-first.
// The data service's cells with this machine's unconfirmed changes laid over them (the overrides
// record "norvale.schedule.overrides": set cells `shifts`, cleared cells `cleared`) make the shift
// map, which is read through an index by month. A cell change shows at once and is sent in the
// background; what does not arrive stays queued and goes with the next push, which carries only
// the queued cells (a stale copy of the whole map must never overwrite another machine's changes).

import { ApiError, apiDelete, apiPath, apiPost, checkApi, type Result } from '../api/client';
import { registerSignInReload } from '../auth/session';
import { currentAuthor } from '../stores/authors';
import { getConfigSnapshot } from '../stores/config';
import { isRow, toDate10, type Row } from '../stores/normalize';
import { createRecordStore, fail, messageOf, NO_ANSWER } from '../stores/recordStore';
import { registerSeed } from '../sync/engine';
import { registerEntityQueue } from '../sync/queues';
import { runSeed, type SeedAnswer } from '../sync/seed';
import {
  applyToIndex,
  buildIndex,
  datesBetween,
  holdsCells,
  mergeCells,
  normalizeCell,
  queuedKeys,
  recordChanges,
  refusedKeys,
  retireCell,
  retireCells,
  retireSent,
  scheduleOverridesOf,
  schedulePayload,
  shiftMapOf,
  shiftStatsOf,
  shiftTypesFrom,
  type CellChange,
  type ScheduleCell,
  type SchedulePayload,
  type ShiftIndex,
  type ShiftMap,
  type ShiftStats,
  type ShiftType,
} from './scheduleModel';
import { requestOrder } from '../stores/requestOrder';

export type { CellChange, ShiftIndex, ShiftMap, ShiftStats, ShiftType } from './scheduleModel';

export const SCHEDULE_OVERRIDES_KEY = 'norvale.schedule.overrides';
export const SEED_EMPTY_REASON = '种子排班为空';

/** The built-in seed schedule: empty. */
const SEED_CELLS: readonly ScheduleCell[] = [];

const store = createRecordStore<{ cells: ScheduleCell }>({
  tag: 'schedule',
  overridesKey: SCHEDULE_OVERRIDES_KEY,
  debouncedPush: true,
  kinds: {
    cells: {
      resource: '/schedules',
      normalize: normalizeCell,
      base: SEED_CELLS,
      merge: mergeCells,
      retire: retireCells,
    },
  },
});

// ---- the month index --------------------------------------------------------------------------

export interface ScheduleState {
  /** The shift map by month. */
  index: ShiftIndex;
  loaded: boolean;
  offline: boolean;
  /** Cells set or cleared here wait for the data service. */
  queued: boolean;
}

// The index belongs to the store's cell list it was built from; cell changes made here replace it
// at once (copying only the touched month and day), until the store publishes another list.
let current: { list: readonly ScheduleCell[]; index: ShiftIndex } = { list: store.getState().cells, index: buildIndex([]) };
let published: ScheduleState = { index: current.index, loaded: false, offline: false, queued: false };
// Whether cells are queued, read again after every change of the overrides record made here and
// after every list the store publishes (a load retires cells too).
let overridesTick = 0;
let queuedOf: { list: unknown; tick: number; value: boolean } | null = null;

function queuedNow(): boolean {
  const list = store.getState().cells;
  if (!queuedOf || queuedOf.list !== list || queuedOf.tick !== overridesTick) {
    queuedOf = { list, tick: overridesTick, value: hasLocalChanges() };
  }
  return queuedOf.value;
}

/** Writes the overrides record through the store and notes that the queue may have changed. */
function mutate(change: (o: Row) => boolean): void {
  store.mutateOverrides((o) => {
    const changed = change(o);
    if (changed) overridesTick += 1;
    return changed;
  });
}

function indexNow(): ShiftIndex {
  const list = store.getState().cells;
  if (current.list !== list) current = { list, index: buildIndex(list) };
  return current.index;
}

/** The state without starting a load. */
export function getScheduleState(): ScheduleState {
  const index = indexNow();
  const { loaded, offline } = store.getState();
  const queued = queuedNow();
  if (published.index !== index || published.loaded !== loaded || published.offline !== offline || published.queued !== queued) {
    published = { index, loaded, offline, queued };
  }
  return published;
}

/** The state, after making sure a first load has started (what views read). */
export function getScheduleSnapshot(): ScheduleState {
  store.ensureLoaded();
  return getScheduleState();
}

// ---- loading ------------------------------------------------------------------------------------

export const loadSchedule = store.load;
export const ensureScheduleLoaded = store.ensureLoaded;
export const reloadSchedule = store.reload;
export const subscribeSchedule = store.subscribe;
export const isScheduleLoaded = store.isLoaded;
export const isScheduleOffline = store.isOffline;

/** The shift map: date → employee id → shift type id (starts a load if needed). */
export function getShiftMap(): ShiftMap {
  return shiftMapOf(getScheduleSnapshot().index);
}

/** The cell's shift type id, or undefined for an unscheduled cell. */
export function getShift(date: string, employeeId: string): string | undefined {
  return getScheduleSnapshot().index.get(date.slice(0, 7))?.get(date)?.get(employeeId);
}

// ---- shift types -----------------------------------------------------------------------------------

let typesOf: { items: unknown; types: readonly ShiftType[] } | null = null;

/** The shift types: the configuration's enabled "shift" items with a code, else the built-in four. */
export function listShiftTypes(): readonly ShiftType[] {
  const { items } = getConfigSnapshot();
  if (!typesOf || typesOf.items !== items) typesOf = { items, types: shiftTypesFrom(items) };
  return typesOf.types;
}

export function shiftType(id: string): ShiftType | undefined {
  return listShiftTypes().find((t) => t.id === id);
}

export function shiftTypeName(id: string): string {
  return shiftType(id)?.name ?? id;
}

/** One employee's working days, rest days and hours in a month ("YYYY-MM" or "YYYY-M"). */
export function shiftStats(employeeId: string, month: string): ShiftStats {
  return shiftStatsOf(getScheduleSnapshot().index, listShiftTypes(), employeeId, month);
}

// ---- setting cells ---------------------------------------------------------------------------------

const inflight = new Set<Promise<void>>();
// One cell's changes reach the data service in the order they were made.
const order = requestOrder();

function track(work: Promise<void>): void {
  inflight.add(work);
  void work.finally(() => inflight.delete(work));
}

/** Resolves when the background requests started so far have settled (for tests). */
export async function scheduleIdle(): Promise<void> {
  while (inflight.size > 0) await Promise.allSettled([...inflight]);
}

function warn(text: string, detail: unknown): void {
  console.warn(`[schedule] ${text}`, detail);
}

/** Lays changes into the overrides record (one write) and into the shown map (one notification). */
function applyChanges(changes: readonly CellChange[]): void {
  if (changes.length === 0) return;
  const index = indexNow();
  mutate((o) => recordChanges(o, changes, currentAuthor()));
  current = { list: current.list, index: applyToIndex(index, changes) };
  store.notify();
}

function validCell(date: string, employeeId: string): boolean {
  return toDate10(date) === date && datesBetween(date, date).length === 1 && typeof employeeId === 'string' && employeeId !== '';
}

const INVALID_CELL = '日期或员工无效';

/**
 * Retires what the data service confirmed. A load that was under way may have read the data
 * service before the change reached it and would then publish without it: a fresh load follows
 * (as it does when the data service's version is to show).
 */
function settle(retire: (o: Row) => boolean, reload: boolean): void {
  const racing = store.isRunning();
  mutate(retire);
  store.notify();
  if (reload || racing) void store.reload();
}

/** The background write of one cell: POST a set cell, DELETE a cleared one. */
async function sendCell(change: CellChange): Promise<void> {
  const { date, employeeId, shift } = change;
  if (shift === null) {
    let refused = false;
    try {
      const answer: unknown = await order.run(() => apiDelete(apiPath`/schedules/${employeeId}/${date}`));
      if (isRow(answer) && answer.ok === false) {
        refused = true;
        warn('删除排班被拒绝:', answer.error ?? answer);
      }
    } catch (error) {
      warn('删除排班失败:', messageOf(error));
      // Only an answer settles the deletion; without one it waits for the next push.
      if (!(error instanceof ApiError) || error.status === 401) return;
    }
    // A refused deletion: the data service's cell shows again.
    settle((o) => retireCell(o, change), refused);
    return;
  }
  try {
    const answer = await order.run(() => apiPost('/schedules', { employeeId, date, shift }));
    if (isRow(answer) && answer.ok === true) {
      settle((o) => retireCell(o, change), false);
      return;
    }
    warn('排班写入数据库失败:', isRow(answer) ? (answer.error ?? answer) : answer);
  } catch (error) {
    warn('排班写入数据库异常:', messageOf(error));
  }
}

/** Sets (or, with null, clears) one cell. Shown at once; sent in the background. */
export function setShift(date: string, employeeId: string, shift: string | null): Result {
  if (!validCell(date, employeeId)) return fail(INVALID_CELL);
  const change: CellChange = { date, employeeId, shift: shift || null };
  applyChanges([change]);
  track(sendCell(change));
  return { ok: true };
}

/** Several cells at once: shown at once, then one push instead of a request per cell. */
export function setShifts(changes: readonly CellChange[]): Result<{ count: number }> {
  const valid = changes.filter((c) => validCell(c.date, c.employeeId)).map((c) => ({ ...c, shift: c.shift || null }));
  if (valid.length === 0) return { ok: true, count: 0 };
  applyChanges(valid);
  track(pushScheduleQueue().then(() => undefined));
  return { ok: true, count: valid.length };
}

/**
 * Sets or clears every cell of the employees on every date from `first` to `last` (both included,
 * walked in calendar days); one push. Answers the number of cells.
 */
export function setShiftRange(first: string, last: string, employeeIds: readonly string[], shift: string | null): Result<{ count: number }> {
  const changes: CellChange[] = [];
  for (const date of datesBetween(first, last)) for (const employeeId of employeeIds) changes.push({ date, employeeId, shift });
  return setShifts(changes);
}

// ---- pushing -------------------------------------------------------------------------------------

// The payloads handed to the synchronisation engine: each answer retires what its own body sent
// (a start-up push and a debounced one may overlap).
const exported = new WeakSet<SchedulePayload>();

/** The push payload: the signed-in user's queued cells (`items`) and cleared cells (`deleted`). */
export function exportScheduleState(): SchedulePayload {
  const payload = schedulePayload(store.overrides(), currentAuthor());
  exported.add(payload);
  return payload;
}

/**
 * An accepted push of `sent`: what was sent and is unchanged since leaves the overrides record.
 * Cells the data service refused leave too, and a reload shows its version of them.
 */
function acceptAnswer(sent: SchedulePayload, answer: Row): void {
  const refused = refusedKeys(answer);
  if (refused.size > 0) console.info('[schedule] 数据服务拒收了这些排班改动，以数据服务的版本为准:', [...refused]);
  settle((o) => retireSent(o, sent), refused.size > 0);
}

/** The engine's hook: the answer to a payload made by `exportScheduleState`. */
export function acceptSchedulePushAnswer(answer: Row, body: unknown): void {
  const sent = body as SchedulePayload;
  if (!isRow(body) || !exported.has(sent) || answer.ok === false) return;
  exported.delete(sent);
  acceptAnswer(sent, answer);
}

/** Sends the queued cells to "/sync/schedules"; on acceptance they leave the overrides record. */
export async function pushScheduleQueue(): Promise<Result> {
  const sent = schedulePayload(store.overrides(), currentAuthor());
  if (sent.items.length === 0 && sent.deleted.length === 0) return { ok: true };
  try {
    const answer: unknown = await order.run(() => apiPost('/sync/schedules', sent));
    if (!isRow(answer) || Object.keys(answer).length === 0) return fail(NO_ANSWER);
    if (answer.ok !== true) return fail(typeof answer.error === 'string' && answer.error ? answer.error : '同步失败');
    acceptAnswer(sent, answer);
    return { ok: true };
  } catch (error) {
    return fail(messageOf(error));
  }
}

/** Offers the built-in seed (empty: nothing is sent) to the data service. */
export async function seedScheduleToDatabase(): Promise<SeedAnswer> {
  if (SEED_CELLS.length > 0) {
    const o = scheduleOverridesOf(store.overrides());
    return runSeed({
      resource: '/seed/schedule',
      body: { items: SEED_CELLS.map(({ employeeId, date, shift }) => ({ employeeId, date, shift })), deleted: o.cleared },
      offlineMessage: '数据服务不可用，无法导入',
      reload: () => store.reload(),
      ensureLoaded: () => undefined,
    });
  }
  try {
    if (!(await checkApi(true))) return { ok: false, error: '数据服务不可用，无法导入' };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
  return { ok: true, skipped: true, reason: SEED_EMPTY_REASON };
}

/** Whether cells set or cleared here wait for the data service. */
export function hasLocalChanges(): boolean {
  return holdsCells(store.overrides());
}

/** The number of queued cells (set and cleared), whoever made them. */
export function pendingScheduleCells(): number {
  return queuedKeys(scheduleOverridesOf(store.overrides())).length;
}

/** Drops the queued cells without sending them, then reloads. */
export const resetAll = store.resetAll;

registerEntityQueue('schedules', {
  exportState: () => exportScheduleState() as unknown as Row,
  onAnswer: (answer, body) => acceptSchedulePushAnswer(answer, body),
});
registerSeed('schedule', seedScheduleToDatabase);
registerSignInReload('schedules', reloadSchedule);

/** For tests: the store behind the module. */
export const scheduleStoreForTests = store;
