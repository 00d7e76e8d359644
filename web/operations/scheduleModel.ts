// The schedule's pure parts: shift types, cells and their overrides record, the month index of
// the shift map, month statistics, and the arithmetic of the schedule grid (column widths, the
// wheel, row order). No store state and no React here.

import { addDays, parseDateText } from '../shell/dateRange';
import type { ConfigItem } from '../stores/config';
import { compareZh, isRow, pick, toDate10, toText, type Row } from '../stores/normalize';

// ---- shift types ---------------------------------------------------------------------------------

export interface ShiftType {
  id: string;
  name: string;
  /** "08:00-16:00", or "—". */
  time: string;
  /** Working hours the shift counts for; 0 marks a rest shift. */
  hours: number;
  /** "#rrggbb". */
  color: string;
}

export const BUILTIN_SHIFT_TYPES: readonly ShiftType[] = Object.freeze([
  { id: 'morning', name: '早班', time: '08:00-16:00', hours: 8, color: '#3b82f6' },
  { id: 'middle', name: '中班', time: '16:00-24:00', hours: 8, color: '#8b5cf6' },
  { id: 'night', name: '晚班', time: '00:00-08:00', hours: 8, color: '#f59e0b' },
  { id: 'off', name: '休息', time: '—', hours: 0, color: '#52525b' },
]);

const DEFAULT_COLOR = '#52525b';

function hoursOf(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : 0;
}

/**
 * The shift types of the configuration: its enabled "shift" items with a code, in configured
 * order (the items come sorted); the built-in list when there is none.
 */
export function shiftTypesFrom(items: readonly ConfigItem[]): readonly ShiftType[] {
  const types: ShiftType[] = [];
  for (const item of items) {
    if (item.type !== 'shift' || !item.enabled || !item.code) continue;
    const extra = item.extra;
    const start = toText(extra.startTime).trim();
    const end = toText(extra.endTime).trim();
    const color = toText(extra.color).trim();
    types.push({
      id: item.code,
      name: item.name,
      time: start && end ? `${start}-${end}` : '—',
      hours: hoursOf(extra.hours),
      color: /^#[0-9a-fA-F]{6}$/.test(color) ? color : DEFAULT_COLOR,
    });
  }
  return types.length > 0 ? types : BUILTIN_SHIFT_TYPES;
}

/** A rest shift: the id "rest", or a type of 0 hours. An unknown id is a working shift. */
export function isRestShift(id: string, types: readonly ShiftType[]): boolean {
  if (id === 'rest') return true;
  const type = types.find((t) => t.id === id);
  return type !== undefined && type.hours === 0;
}

/** The first character of a name (a whole character). */
export function firstChar(text: string): string {
  return Array.from(text)[0] ?? '';
}

/** The look of a cell, by the shift's id: the four known ids have their own, the rest neutral. */
export type ShiftTone = 'morning' | 'middle' | 'night' | 'rest' | 'neutral';

export function shiftTone(id: string): ShiftTone {
  return id === 'morning' || id === 'middle' || id === 'night' || id === 'rest' ? id : 'neutral';
}

// ---- months and dates -----------------------------------------------------------------------------

export interface Month {
  year: number;
  /** 1 to 12. */
  month: number;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM" or "YYYY-M"; null for anything else (month 0 or 13, a short year, extra text). */
export function parseMonth(text: unknown): Month | null {
  if (typeof text !== 'string') return null;
  const match = /^(\d{4})-(\d{1,2})$/.exec(text);
  if (!match) return null;
  const year = Number(match[1]);
  const month = Number(match[2]);
  return month >= 1 && month <= 12 ? { year, month } : null;
}

export function monthText({ year, month }: Month): string {
  return `${String(year).padStart(4, '0')}-${pad2(month)}`;
}

export function monthOfDate(date: string): Month | null {
  const parsed = parseDateText(date);
  return parsed ? { year: parsed.year, month: parsed.month } : null;
}

export function stepMonth({ year, month }: Month, by: number): Month {
  const index = year * 12 + (month - 1) + by;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/** The month's dates, walked day by day from the 1st by date arithmetic. */
export function datesOfMonth(m: Month): string[] {
  const first = `${monthText(m)}-01`;
  const out: string[] = [];
  for (let date = first; date.startsWith(monthText(m)); date = addDays(date, 1)) out.push(date);
  return out;
}

export const WEEKDAYS = ['一', '二', '三', '四', '五', '六', '日'] as const;

/** 0 for Monday … 6 for Sunday. */
export function weekdayIndex(date: string): number {
  const parsed = parseDateText(date);
  if (!parsed) return 0;
  return (new Date(Date.UTC(parsed.year, parsed.month - 1, parsed.day)).getUTCDay() + 6) % 7;
}

/** Every date from `first` to `last`, both included, by date arithmetic; empty when out of order or invalid. */
export function datesBetween(first: string, last: string): string[] {
  const from = first.slice(0, 10);
  const to = last.slice(0, 10);
  if (!parseDateText(from) || !parseDateText(to) || from > to) return [];
  const out: string[] = [];
  for (let date = from; date <= to; date = addDays(date, 1)) out.push(date);
  return out;
}

// ---- cells -----------------------------------------------------------------------------------------

export interface ScheduleCell {
  /** "{date}|{employeeId}". */
  id: string;
  date: string;
  employeeId: string;
  shift: string;
}

export function cellKey(date: string, employeeId: string): string {
  return `${date}|${employeeId}`;
}

export function splitCellKey(key: string): { date: string; employeeId: string } | null {
  const at = key.indexOf('|');
  if (at <= 0 || at === key.length - 1) return null;
  return { date: key.slice(0, at), employeeId: key.slice(at + 1) };
}

/**
 * A cell as a small class: a load makes some 66,000 of them, and building each key text only
 * when it is asked for keeps that quick.
 */
class Cell implements ScheduleCell {
  private key: string | undefined = undefined;
  constructor(
    readonly date: string,
    readonly employeeId: string,
    readonly shift: string,
  ) {}
  get id(): string {
    return (this.key ??= cellKey(this.date, this.employeeId));
  }
  toJSON(): ScheduleCell {
    return { id: this.id, date: this.date, employeeId: this.employeeId, shift: this.shift };
  }
}

const cellOf = (date: string, employeeId: string, shift: string): ScheduleCell => new Cell(date, employeeId, shift);

const text = (value: unknown): string => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));

/** A cell of the data service; null when the date, the employee or the shift is missing. */
export function normalizeCell(row: unknown): ScheduleCell | null {
  if (!isRow(row)) return null;
  const rawDate = text(row.date);
  const date = rawDate.length > 10 ? rawDate.slice(0, 10) : rawDate;
  const employeeId = text(row.employeeId ?? row.employee_id);
  const shift = text(row.shift);
  if (!date || !employeeId || !shift) return null;
  return new Cell(date, employeeId, shift);
}

// ---- the overrides record ------------------------------------------------------------------------

/** date → employee id → shift type id. */
export type ShiftMap = Record<string, Record<string, string>>;

export interface ScheduleOverrides {
  /** Cells set here and not yet confirmed. */
  shifts: ShiftMap;
  /** Cells cleared here and not yet confirmed, "{date}|{employeeId}". */
  cleared: string[];
  /** Cell key → id of the user who made the queued change. */
  authors: Record<string, string>;
}

/**
 * The overrides record's members, read defensively: anything missing or malformed is empty. The
 * members are the record's own objects (cleaned in place), so changes to them change the record.
 */
export function scheduleOverridesOf(o: Row): ScheduleOverrides {
  const shifts: ShiftMap = {};
  if (isRow(o.shifts)) {
    for (const [date, row] of Object.entries(o.shifts)) {
      if (!isRow(row)) continue;
      const day: Record<string, string> = {};
      for (const [employeeId, shift] of Object.entries(row)) if (typeof shift === 'string' && shift) day[employeeId] = shift;
      if (Object.keys(day).length > 0) shifts[date] = day;
    }
  }
  const cleared = Array.isArray(o.cleared) ? [...new Set(o.cleared.filter((k): k is string => typeof k === 'string' && splitCellKey(k) !== null))] : [];
  const authors: Record<string, string> = {};
  if (isRow(o.authors)) for (const [key, who] of Object.entries(o.authors)) if (typeof who === 'string') authors[key] = who;
  o.shifts = shifts;
  o.cleared = cleared;
  o.authors = authors;
  return { shifts, cleared, authors };
}

/** Drops empty members, so that an emptied record reads as holding nothing. */
export function tidyOverrides(o: Row): void {
  const { authors } = scheduleOverridesOf(o);
  if (Object.keys(authors).length === 0) delete o.authors;
}

export interface CellChange {
  date: string;
  employeeId: string;
  /** null clears the cell. */
  shift: string | null;
}

/**
 * Lays changes into the overrides record: a set cell goes into `shifts` and leaves `cleared`; a
 * cleared one leaves `shifts` (a date left empty goes) and joins `cleared` once. Each change is
 * stamped with `author`. Answers whether the record changed.
 */
export function recordChanges(o: Row, changes: readonly CellChange[], author: string): boolean {
  const { shifts, cleared, authors } = scheduleOverridesOf(o);
  const clearedSet = new Set(cleared);
  let changed = false;
  for (const { date, employeeId, shift } of changes) {
    const key = cellKey(date, employeeId);
    if (shift) {
      if (shifts[date]?.[employeeId] !== shift) {
        (shifts[date] ??= {})[employeeId] = shift;
        changed = true;
      }
      if (clearedSet.delete(key)) changed = true;
    } else {
      const day = shifts[date];
      if (day && employeeId in day) {
        delete day[employeeId];
        if (Object.keys(day).length === 0) delete shifts[date];
        changed = true;
      }
      if (!clearedSet.has(key)) {
        clearedSet.add(key);
        changed = true;
      }
    }
    if (author) authors[key] = author;
    else delete authors[key];
  }
  o.cleared = [...clearedSet];
  return changed;
}

/** Cells the overrides hold, as keys (for authors and pending counts). */
export function queuedKeys(o: ScheduleOverrides): string[] {
  const keys: string[] = [];
  for (const [date, day] of Object.entries(o.shifts)) for (const employeeId of Object.keys(day)) keys.push(cellKey(date, employeeId));
  return keys.concat(o.cleared);
}

/** Forgets the authors of cells no longer queued. */
function pruneAuthors(o: ScheduleOverrides): void {
  const queued = new Set(queuedKeys(o));
  for (const key of Object.keys(o.authors)) if (!queued.has(key)) delete o.authors[key];
}

/** Whether the record holds any queued cell. */
export function holdsCells(o: Row): boolean {
  const { shifts, cleared } = scheduleOverridesOf({ ...o });
  return cleared.length > 0 || Object.keys(shifts).length > 0;
}

/**
 * The data service's cells with the overrides laid over them: a set cell replaces or adds the
 * service's, a cleared cell is left out. One pass over the list.
 */
export function mergeCells(list: readonly ScheduleCell[], raw: Row): ScheduleCell[] {
  const { shifts, cleared } = scheduleOverridesOf({ ...raw });
  const touched = touchedDates({ shifts, cleared });
  if (touched.size === 0) return [...list];
  const gone = new Set(cleared);
  const out: ScheduleCell[] = [];
  const seen = new Set<string>();
  for (const cell of list) {
    if (!touched.has(cell.date)) {
      out.push(cell);
      continue;
    }
    if (gone.has(cell.id)) continue;
    const mine = shifts[cell.date]?.[cell.employeeId];
    if (mine !== undefined) {
      seen.add(cell.id);
      out.push(mine === cell.shift ? cell : cellOf(cell.date, cell.employeeId, mine));
    } else {
      out.push(cell);
    }
  }
  for (const [date, day] of Object.entries(shifts)) {
    for (const [employeeId, shift] of Object.entries(day)) {
      const key = cellKey(date, employeeId);
      if (!seen.has(key) && !gone.has(key)) out.push(cellOf(date, employeeId, shift));
    }
  }
  return out;
}

/** The dates the overrides set or clear cells on. */
function touchedDates(o: Pick<ScheduleOverrides, 'shifts' | 'cleared'>): Set<string> {
  const dates = new Set(Object.keys(o.shifts));
  for (const key of o.cleared) dates.add(key.slice(0, key.indexOf('|')));
  return dates;
}

/**
 * After a load: `cleared` keeps only cells the data service still has, `shifts` only cells whose
 * value differs from the service's. Answers whether anything was retired.
 */
export function retireCells(raw: Row, server: readonly ScheduleCell[]): boolean {
  const o = scheduleOverridesOf(raw);
  if (o.cleared.length === 0 && Object.keys(o.shifts).length === 0) return false;
  const touched = touchedDates(o);
  const held = new Map<string, string>();
  for (const cell of server) if (touched.has(cell.date)) held.set(cell.id, cell.shift);
  let changed = false;
  const keptCleared = o.cleared.filter((key) => held.has(key));
  if (keptCleared.length !== o.cleared.length) {
    raw.cleared = keptCleared;
    o.cleared = keptCleared;
    changed = true;
  }
  for (const [date, day] of Object.entries(o.shifts)) {
    for (const [employeeId, shift] of Object.entries(day)) {
      if (held.get(cellKey(date, employeeId)) === shift) {
        delete day[employeeId];
        changed = true;
      }
    }
    if (Object.keys(day).length === 0) delete o.shifts[date];
  }
  if (changed) {
    pruneAuthors(o);
    tidyOverrides(raw);
  }
  return changed;
}

/**
 * A single cell the data service confirmed: a set cell leaves `shifts` if it still holds the
 * confirmed value (a later change stays), a cleared one leaves `cleared`. Answers whether the
 * record changed.
 */
export function retireCell(raw: Row, { date, employeeId, shift }: CellChange): boolean {
  return retireSent(raw, shift ? { items: [{ employeeId, date, shift }], deleted: [] } : { items: [], deleted: [{ employeeId, date }] });
}

/** What a push sends: the signed-in user's set cells and cleared cells. */
export interface SchedulePayload {
  items: Array<{ employeeId: string; date: string; shift: string }>;
  deleted: Array<{ employeeId: string; date: string }>;
}

const mineOf = (o: ScheduleOverrides, me: string) => (key: string) => {
  const author = o.authors[key];
  return author === undefined || author === '' || author === me;
};

/** The push payload: only the overrides' cells (never the whole map), only `me`'s. */
export function schedulePayload(raw: Row, me: string): SchedulePayload {
  const o = scheduleOverridesOf({ ...raw });
  const mine = mineOf(o, me);
  const items: SchedulePayload['items'] = [];
  for (const [date, day] of Object.entries(o.shifts)) {
    for (const [employeeId, shift] of Object.entries(day)) if (mine(cellKey(date, employeeId))) items.push({ employeeId, date, shift });
  }
  const deleted: SchedulePayload['deleted'] = [];
  for (const key of o.cleared) {
    const cell = splitCellKey(key);
    if (cell && mine(key)) deleted.push({ employeeId: cell.employeeId, date: cell.date });
  }
  return { items, deleted };
}

/** Keys of the cells an answer lists as refused: "{date}|{employeeId}" texts or cell objects. */
export function refusedKeys(answer: Row): Set<string> {
  const keys = new Set<string>();
  for (const name of ['refused', 'blocked']) {
    const list = answer[name];
    if (!Array.isArray(list)) continue;
    for (const entry of list) {
      if (typeof entry === 'string') keys.add(entry);
      else if (isRow(entry)) {
        const date = toDate10(entry.date);
        const employeeId = toText(pick(entry, 'employeeId', 'employee_id'));
        if (date && employeeId) keys.add(cellKey(date, employeeId));
      }
    }
  }
  return keys;
}

/**
 * An accepted push of `sent`: its set cells leave `shifts` where they still hold the sent value
 * (a change made while the push was under way stays), its cleared cells leave `cleared`.
 * Answers whether the record changed.
 */
export function retireSent(raw: Row, sent: SchedulePayload): boolean {
  const o = scheduleOverridesOf(raw);
  let changed = false;
  for (const { employeeId, date, shift } of sent.items) {
    const day = o.shifts[date];
    if (day?.[employeeId] === shift) {
      delete day[employeeId];
      if (Object.keys(day).length === 0) delete o.shifts[date];
      changed = true;
    }
  }
  const sentCleared = new Set(sent.deleted.map((c) => cellKey(c.date, c.employeeId)));
  const kept = o.cleared.filter((key) => !sentCleared.has(key));
  if (kept.length !== o.cleared.length) {
    raw.cleared = kept;
    o.cleared = kept;
    changed = true;
  }
  if (changed) {
    pruneAuthors(o);
    tidyOverrides(raw);
  }
  return changed;
}

// ---- the month index of the shift map --------------------------------------------------------------

/** One month of the shift map: date → employee id → shift type id. */
export type MonthCells = ReadonlyMap<string, ReadonlyMap<string, string>>;

/** The shift map indexed by month: a month's cells are gathered when first asked for. */
export interface ShiftIndex {
  /** The cells of a month ("YYYY-MM"), or undefined when it has none. */
  get(month: string): MonthCells | undefined;
  /** The months that hold cells. */
  months(): string[];
}

/** A cell list grouped by month (one pass, when first needed) and its months' maps, built once each. */
class CellSource {
  private byMonth: Map<string, ScheduleCell[][]> | null = null;
  private readonly built = new Map<string, MonthCells | undefined>();
  constructor(private readonly cells: readonly ScheduleCell[]) {}

  private groups(): Map<string, ScheduleCell[][]> {
    if (this.byMonth) return this.byMonth;
    const started = performance.now();
    // By date first: the dates are few, so only they are cut to their month.
    const byDate = new Map<string, ScheduleCell[]>();
    for (const cell of this.cells) {
      const list = byDate.get(cell.date);
      if (list) list.push(cell);
      else byDate.set(cell.date, [cell]);
    }
    const byMonth = new Map<string, ScheduleCell[][]>();
    for (const [date, list] of byDate) {
      const month = date.slice(0, 7);
      const lists = byMonth.get(month);
      if (lists) lists.push(list);
      else byMonth.set(month, [list]);
    }
    this.byMonth = byMonth;
    try {
      // For the staff benchmark.
      performance.measure('schedule:index', { start: started, end: performance.now() });
    } catch {
      // measurements are optional
    }
    return byMonth;
  }

  month(key: string): MonthCells | undefined {
    if (this.built.has(key)) return this.built.get(key);
    const lists = this.groups().get(key);
    let days: Map<string, Map<string, string>> | undefined;
    if (lists) {
      days = new Map();
      for (const list of lists) {
        const day = new Map<string, string>();
        for (const cell of list) day.set(cell.employeeId, cell.shift);
        days.set(list[0]!.date, day);
      }
    }
    this.built.set(key, days);
    return days;
  }

  months(): string[] {
    return [...this.groups().keys()];
  }
}

class LazyIndex implements ShiftIndex {
  constructor(
    private readonly source: CellSource,
    /** Months changed since the source was taken: these win over the source's. */
    private readonly own: ReadonlyMap<string, MonthCells>,
  ) {}

  get(month: string): MonthCells | undefined {
    const own = this.own.get(month);
    if (own) return own.size > 0 ? own : undefined;
    return this.source.month(month);
  }

  months(): string[] {
    const all = new Set(this.source.months());
    for (const key of this.own.keys()) all.add(key);
    return [...all].filter((key) => this.get(key) !== undefined);
  }

  /** A new index with the changes applied; untouched months and days are shared with this one. */
  with(changes: readonly CellChange[]): LazyIndex {
    const own = new Map(this.own);
    const days = new Map<string, Map<string, ReadonlyMap<string, string>>>();
    const copiedDays = new Set<string>();
    for (const { date, employeeId, shift } of changes) {
      const month = date.slice(0, 7);
      let monthDays = days.get(month);
      if (!monthDays) {
        monthDays = new Map(this.get(month) ?? []);
        days.set(month, monthDays);
        own.set(month, monthDays);
      }
      let day = monthDays.get(date) as Map<string, string> | undefined;
      if (!copiedDays.has(date)) {
        day = new Map(day ?? []);
        monthDays.set(date, day);
        copiedDays.add(date);
      }
      if (shift) day!.set(employeeId, shift);
      else day!.delete(employeeId);
      if (day!.size === 0) {
        monthDays.delete(date);
        copiedDays.delete(date);
      }
    }
    return new LazyIndex(this.source, own);
  }
}

/** The index of a cell list; it costs nothing until a month is asked for. */
export function buildIndex(cells: readonly ScheduleCell[]): ShiftIndex {
  return new LazyIndex(new CellSource(cells), new Map());
}

/** A new index with the changes applied; untouched months and days are shared with the old one. */
export function applyToIndex(index: ShiftIndex, changes: readonly CellChange[]): ShiftIndex {
  if (changes.length === 0) return index;
  return (index instanceof LazyIndex ? index : new LazyIndex(new CellSource([]), new Map())).with(changes);
}

/** The index as the plain shift map. */
export function shiftMapOf(index: ShiftIndex): ShiftMap {
  const map: ShiftMap = {};
  for (const month of index.months()) for (const [date, day] of index.get(month) ?? []) map[date] = Object.fromEntries(day);
  return map;
}

export interface ShiftStats {
  workDays: number;
  restDays: number;
  hours: number;
}

/** Rounds away the binary noise of a sum of fractional hours (7.1 × 3 is 21.3). */
export function roundHours(hours: number): number {
  return Math.round(hours * 1000) / 1000;
}

/**
 * One employee's month: a rest shift counts a rest day; any other a working day with its type's
 * hours (0 for an unknown id). An invalid month counts nothing.
 */
export function shiftStatsOf(index: ShiftIndex, types: readonly ShiftType[], employeeId: string, month: string): ShiftStats {
  const stats = { workDays: 0, restDays: 0, hours: 0 };
  const m = parseMonth(month);
  if (!m) return stats;
  const days = index.get(monthText(m));
  if (!days) return stats;
  const hoursById = new Map(types.map((t) => [t.id, t.hours]));
  for (const day of days.values()) {
    const id = day.get(employeeId);
    if (id === undefined) continue;
    if (isRestShift(id, types)) stats.restDays += 1;
    else {
      stats.workDays += 1;
      stats.hours += hoursById.get(id) ?? 0;
    }
  }
  stats.hours = roundHours(stats.hours);
  return stats;
}

/** Per date of the month: how many cells (of anyone, listed or not) hold a shift that is not a rest shift. */
export function onDutyCounts(index: ShiftIndex, types: readonly ShiftType[], m: Month): Map<string, number> {
  const counts = new Map<string, number>();
  const days = index.get(monthText(m));
  if (!days) return counts;
  const rest = new Map<string, boolean>();
  const isRest = (id: string) => {
    let known = rest.get(id);
    if (known === undefined) rest.set(id, (known = isRestShift(id, types)));
    return known;
  };
  for (const [date, day] of days) {
    let n = 0;
    for (const id of day.values()) if (!isRest(id)) n += 1;
    counts.set(date, n);
  }
  return counts;
}

/** "日均工时": hours per working day with one decimal (half up); "0.0" without working days. */
export function averageHoursText(hours: number, workDays: number): string {
  if (workDays <= 0) return '0.0';
  const tenths = Math.floor((Math.round(hours * 1000) * 10 + workDays * 500) / (workDays * 1000));
  return (tenths / 10).toFixed(1);
}

/** Hours as shown: whole numbers plain, fractions with what they need (up to two decimals). */
export function hoursText(hours: number): string {
  return String(Math.round(hours * 100) / 100);
}

// ---- the grid ----------------------------------------------------------------------------------

export const DEFAULT_GRID_WIDTH = 980;
export const MIN_DAY_WIDTH = 22;

/**
 * Column widths for a container width (0 while unknown): the first column 88 px below 1100 px
 * (and not 0), else 110 px; each day column the rest divided by the days, rounded down, at least
 * 22 px.
 */
export function columnWidths(containerWidth: number, days: number): { first: number; day: number } {
  const first = containerWidth > 0 && containerWidth < 1100 ? 88 : 110;
  const room = (containerWidth > 0 ? containerWidth : DEFAULT_GRID_WIDTH) - first;
  return { first, day: Math.max(MIN_DAY_WIDTH, Math.floor(room / Math.max(1, days))) };
}

/**
 * The shift after one turn of the wheel: downward (direction 1) the next type, upward (-1) the
 * previous one, wrapping at both ends; an empty cell or an unknown id goes to the first type.
 */
export function wheelShift(current: string | undefined, types: readonly ShiftType[], direction: 1 | -1): string | undefined {
  if (types.length === 0) return current;
  const at = current === undefined ? -1 : types.findIndex((t) => t.id === current);
  if (at < 0) return types[0]!.id;
  return types[(at + direction + types.length) % types.length]!.id;
}

export interface RowEmployee {
  id: string;
  name: string;
  post: string;
  hireDate: string;
  status: string;
}

/**
 * The listed rows: employees not resigned, by their position's place in the position list
 * (others last), then hire date (oldest first, none last), then name in Chinese collation.
 */
export function scheduleRows<E extends RowEmployee>(employees: readonly E[], posts: readonly string[]): E[] {
  const place = new Map(posts.map((p, i) => [p, i]));
  const rank = (e: E) => place.get(e.post) ?? posts.length;
  return employees
    .filter((e) => e.status !== '离职')
    .sort((a, b) => {
      const byPost = rank(a) - rank(b);
      if (byPost !== 0) return byPost;
      const ha = a.hireDate || '\uffff';
      const hb = b.hireDate || '\uffff';
      if (ha !== hb) return ha < hb ? -1 : 1;
      return compareZh(a.name, b.name);
    });
}

/** A holiday's tag text: its first two characters when it is longer than three. */
export function holidayTag(name: string): string {
  const chars = Array.from(name);
  return chars.length > 3 ? chars.slice(0, 2).join('') : name;
}

/** The tooltip of a day cell. */
export function cellTitle(date: string, name: string, shiftName: string | null, holiday: string | null, editable: boolean): string {
  let text = `${date} ${name} · ${shiftName ?? '未排班'}`;
  if (holiday) text += ` · ${holiday}`;
  if (editable) text += '\n点击选中后可用滚轮切换';
  return text;
}

// ---- copying last week --------------------------------------------------------------------------

export interface WeekChoice {
  /** The week's Monday. */
  monday: string;
  /** The days of that week that lie in the month. */
  dates: string[];
}

/** The Monday-to-Sunday weeks of a month, each with its days inside the month. */
export function weeksOfMonth(m: Month): WeekChoice[] {
  const weeks: WeekChoice[] = [];
  for (const date of datesOfMonth(m)) {
    const monday = addDays(date, -weekdayIndex(date));
    const last = weeks[weeks.length - 1];
    if (last && last.monday === monday) last.dates.push(date);
    else weeks.push({ monday, dates: [date] });
  }
  return weeks;
}

export interface WeekCopy {
  /** Changes that make the target days equal to the same weekdays of the week before. */
  changes: CellChange[];
  /** Cells that receive a shift. */
  set: number;
  /** Cells that held a shift and become empty. */
  cleared: number;
}

/** Copying the week before onto `dates` for the given employees; only cells that change. */
export function copyWeekBefore(index: ShiftIndex, dates: readonly string[], employeeIds: readonly string[]): WeekCopy {
  const read = (date: string, employeeId: string) => index.get(date.slice(0, 7))?.get(date)?.get(employeeId);
  const copy: WeekCopy = { changes: [], set: 0, cleared: 0 };
  for (const date of dates) {
    const source = addDays(date, -7);
    for (const employeeId of employeeIds) {
      const from = read(source, employeeId);
      const to = read(date, employeeId);
      if (from === to) continue;
      copy.changes.push({ date, employeeId, shift: from ?? null });
      if (from === undefined) copy.cleared += 1;
      else copy.set += 1;
    }
  }
  return copy;
}
