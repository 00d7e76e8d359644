// Figures of other modules shown by the finance overview: unsettled purchase and payroll
// payables, receipts, overdue items and unpaid electricity. Each module registers a source here
// (at module load, like the sync queues) and the overview reads them synchronously from the
// modules' store snapshots. A figure that no working source gives is unknown and shows "—":
// a module that has not loaded or failed must never look like a bill that has been paid.

import { toFen } from '../shell/money';

/** An amount in yuan with the number of items behind it. */
export interface AmountCount {
  amount: number;
  count: number;
}

/** What one source knows; absent fields are not this source's to give. */
export interface FinanceOverviewFigures {
  /** Stocked-in purchase orders not yet settled ("进货管理"). */
  purchasePayables?: AmountCount;
  /** Approved payslips not yet paid ("工资表"). */
  payrollPayables?: AmountCount;
  /** Total of the receivables received so far. */
  receivedTotal?: number;
  /** Unsettled items past their terms (receivables and payables). */
  overdue?: AmountCount;
  /** What the electricity bills still owe. */
  electricityOwed?: AmountCount;
}

export type FinanceOverviewField = keyof FinanceOverviewFigures;

export interface FinanceOverviewSource {
  /**
   * The figures now, from the module's store snapshot, without waiting; null while the module
   * cannot give them (not loaded, failed). A throw counts as null.
   */
  read: () => FinanceOverviewFigures | null;
  /** Calls the listener whenever the figures may have changed; gives the removal. */
  subscribe: (listener: () => void) => () => void;
}

/** The combined figures: each field is in fen (counts as they are), or null when unknown. */
export interface OverviewSourceFigures {
  purchasePayables: FenCount | null;
  payrollPayables: FenCount | null;
  receivedTotal: number | null;
  overdue: FenCount | null;
  electricityOwed: FenCount | null;
}

export interface FenCount {
  fen: number;
  count: number;
}

const sources = new Map<string, FinanceOverviewSource>();
const listeners = new Set<() => void>();
const unsubscribers = new Map<string, () => void>();
let version = 0;
let cached: { version: number; figures: OverviewSourceFigures } | null = null;

function changed(): void {
  version += 1;
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch (error) {
      console.error('[finance] 概览订阅者出错:', error);
    }
  }
}

/**
 * Registers (or replaces) the source of a module under its name ("settlement", "electric" …).
 * Gives the function that removes it.
 */
export function registerFinanceOverviewSource(name: string, source: FinanceOverviewSource): () => void {
  unsubscribers.get(name)?.();
  sources.set(name, source);
  let off: () => void = () => {};
  try {
    off = source.subscribe(changed);
  } catch (error) {
    console.error(`[finance] 概览来源「${name}」订阅失败:`, error);
  }
  unsubscribers.set(name, off);
  changed();
  return () => {
    if (sources.get(name) !== source) return;
    sources.delete(name);
    unsubscribers.get(name)?.();
    unsubscribers.delete(name);
    changed();
  };
}

const fenOf = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? toFen(value) : null);

function amountCount(value: unknown): FenCount | null {
  if (!value || typeof value !== 'object') return null;
  const { amount, count } = value as Partial<AmountCount>;
  const fen = fenOf(amount);
  if (fen === null || typeof count !== 'number' || !Number.isFinite(count)) return null;
  return { fen, count };
}

const addCounts = (a: FenCount | null, b: FenCount | null): FenCount | null => (a && b ? { fen: a.fen + b.fen, count: a.count + b.count } : (a ?? b));

/**
 * Reads every source once: each amount rounded half up to the fen; a field given by several
 * sources is added up; a field given by none (or only by failing sources) is null.
 */
export function combineSourceFigures(list: Iterable<FinanceOverviewSource>): OverviewSourceFigures {
  const out: OverviewSourceFigures = { purchasePayables: null, payrollPayables: null, receivedTotal: null, overdue: null, electricityOwed: null };
  for (const source of list) {
    let figures: FinanceOverviewFigures | null;
    try {
      figures = source.read();
    } catch (error) {
      console.warn('[finance] 概览来源读取失败:', error instanceof Error ? error.message : error);
      continue;
    }
    if (!figures) continue;
    out.purchasePayables = addCounts(out.purchasePayables, amountCount(figures.purchasePayables));
    out.payrollPayables = addCounts(out.payrollPayables, amountCount(figures.payrollPayables));
    out.overdue = addCounts(out.overdue, amountCount(figures.overdue));
    out.electricityOwed = addCounts(out.electricityOwed, amountCount(figures.electricityOwed));
    const received = fenOf(figures.receivedTotal);
    if (received !== null) out.receivedTotal = (out.receivedTotal ?? 0) + received;
  }
  return out;
}

/** The combined figures of the registered sources (same object until a source reports a change). */
export function getOverviewSourceFigures(): OverviewSourceFigures {
  if (!cached || cached.version !== version) cached = { version, figures: combineSourceFigures(sources.values()) };
  return cached.figures;
}

export function subscribeOverviewSources(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
