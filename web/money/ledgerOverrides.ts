// The ledger's overrides record ("norvale.finance.overrides"): `added` (records created or edited
// here, latest version), `deleted` (ids deleted here) and `edited` (ids whose version in `added`
// replaces the data service's). Applying it to the data service's list, and retiring what the
// data service has taken over.

import { isRow, type Row } from '../stores/normalize';
import { normalizeFinanceRecord, type FinanceRecord } from './record';

export interface FinanceOverrides {
  added: FinanceRecord[];
  deleted: string[];
  edited: string[];
}

export function financeOverridesOf(o: Row): FinanceOverrides {
  const added = Array.isArray(o.added)
    ? o.added.map(normalizeFinanceRecord).filter((r): r is FinanceRecord => r !== null && r.id !== '')
    : [];
  const strings = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x !== '') : []);
  return { added, deleted: strings(o.deleted), edited: strings(o.edited) };
}

/**
 * The finance snapshot: the data service's records with the overrides laid over them.
 * 1. The `added` entries whose id is not deleted; of several with one id the first wins.
 * 2. Service records in order: a deleted id drops, an edited or added id is replaced by its entry,
 *    everything else (records without an id too) stays.
 * 3. The taken entries the service list lacks are appended, in `added` order.
 */
export function applyFinanceOverrides(service: readonly FinanceRecord[], raw: Row): FinanceRecord[] {
  const o = financeOverridesOf(raw);
  const deleted = new Set(o.deleted);
  const taken = new Map<string, FinanceRecord>();
  for (const r of o.added) if (!deleted.has(r.id) && !taken.has(r.id)) taken.set(r.id, r);
  const out: FinanceRecord[] = [];
  const seen = new Set<string>();
  for (const r of service) {
    if (r.id && deleted.has(r.id)) continue;
    const replacement = r.id ? taken.get(r.id) : undefined;
    if (replacement) {
      out.push(replacement);
      seen.add(r.id);
    } else {
      out.push(r);
    }
  }
  for (const [id, r] of taken) if (!seen.has(id)) out.push(r);
  return out;
}

/** Same content, field order aside. */
export function sameRecord(a: FinanceRecord, b: FinanceRecord): boolean {
  return (
    a.id === b.id &&
    a.date === b.date &&
    a.kind === b.kind &&
    (a.category ?? '') === (b.category ?? '') &&
    a.item === b.item &&
    a.amount === b.amount &&
    a.account === b.account &&
    (a.note ?? '') === (b.note ?? '')
  );
}

/** After a successful fetch: `added` entries the data service holds identically leave. */
export function retireFetched(o: Row, service: readonly FinanceRecord[]): boolean {
  if (!Array.isArray(o.added) || o.added.length === 0) return false;
  const byId = new Map(service.filter((r) => r.id).map((r) => [r.id, r]));
  const kept: unknown[] = [];
  const gone = new Set<string>();
  for (const entry of o.added) {
    const record = normalizeFinanceRecord(entry);
    const held = record && record.id ? byId.get(record.id) : undefined;
    if (record && held && sameRecord(record, held)) gone.add(record.id);
    else kept.push(entry);
  }
  if (gone.size === 0) return false;
  o.added = kept;
  const stillAdded = new Set(kept.map((e) => (isRow(e) ? String(e.id) : '')));
  if (Array.isArray(o.edited)) o.edited = o.edited.filter((id) => !gone.has(id as string) || stillAdded.has(id as string));
  return true;
}
