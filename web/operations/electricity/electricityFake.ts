// Tests only: the electricity resources of the data service on the test stand-in (fakeService):
// meters, readings, bills, balance entries stored by id (a top-up may gain its revocation mark
// once), balances from opening balance plus entries, the revocation and refusal rules, the sync
// resource with `refused`, and the finance list the ledger loads.

import { installFakeService, type FakeService } from '../../stores/fakeService';
import { isRow, type Row } from '../../stores/normalize';

export interface ElectricFake {
  service: FakeService;
  meters: Map<string, Row>;
  readings: Map<string, Row>;
  bills: Map<string, Row>;
  entries: Map<string, Row>;
  finance: Map<string, Row>;
  /** A refusal text for a request ("POST /electric-balance" …), or null to accept it. */
  refuse: (what: string, body: unknown) => string | null;
  /** Ids the sync resource refuses. */
  refuseIds: Set<string>;
  balance: (meterId: string) => number;
}

const fen = (v: unknown) => Math.round(Number(v ?? 0) * 100);
const list = (v: unknown): Row[] => (Array.isArray(v) ? v.filter(isRow) : []);

export function installElectricFake(): ElectricFake {
  const service = installFakeService();
  const fake: ElectricFake = {
    service,
    meters: new Map(),
    readings: new Map(),
    bills: new Map(),
    entries: new Map(),
    finance: new Map(),
    refuse: () => null,
    refuseIds: new Set(),
    balance: (meterId) => {
      let total = fen(fake.meters.get(meterId)?.openingBalance);
      for (const e of fake.entries.values()) if (e.meterId === meterId) total += fen(e.amount);
      return total / 100;
    },
  };

  /** Stores a group of entries (a revocation as a whole); answers a refusal or null. */
  function storeEntries(entries: Row[]): string | null {
    const marked = entries.find((e) => e.revokedAt);
    const revoked = entries.find((e) => e.revokes);
    const topUpId = String(marked?.id ?? revoked?.revokes ?? '');
    if (topUpId) {
      const held = fake.entries.get(topUpId) ?? entries.find((e) => e.id === topUpId);
      if (!held || held.kind !== '充值') return '找不到这条充值记录';
      if (fake.entries.get(topUpId)?.revokedAt) return entries.every((e) => fake.entries.has(String(e.id))) ? null : '这笔充值已撤销';
    }
    for (const e of entries) {
      const held = fake.entries.get(String(e.id));
      if (!held) fake.entries.set(String(e.id), { ...e, amount: fen(e.amount) / 100 });
      else if (e.revokedAt && held.kind === '充值' && !held.revokedAt) held.revokedAt = e.revokedAt;
    }
    return null;
  }

  service.on('GET', '/meters', () => [...fake.meters.values()]);
  service.on('GET', '/meter-readings', () => [...fake.readings.values()]);
  service.on('GET', '/electric-bills', () => [...fake.bills.values()]);
  service.on('GET', '/electric-balance', () => ({
    ok: true,
    logs: [...fake.entries.values()],
    balances: Object.fromEntries([...fake.meters.keys()].map((id) => [id, fake.balance(id)])),
  }));
  service.on('GET', '/finance', () => ({ ok: true, records: [...fake.finance.values()] }));
  service.on('GET', '/app-config', () => []);
  service.on('GET', '/accounts', () => []);
  service.on('GET', '/roles', () => []);
  service.on('POST', '/sync/finance', (req) => {
    const body = req.body as Row;
    for (const r of list(body.records)) fake.finance.set(String(r.id), r);
    for (const id of (body.deleted as string[]) ?? []) fake.finance.delete(id);
    return { ok: true, refused: [] };
  });
  const upsert = (map: Map<string, Row>, what: string) => (req: { body: unknown }) => {
    const body = req.body as Row;
    const refused = fake.refuse(what, body);
    if (refused) return { ok: false, error: refused };
    map.set(String(body.id), body);
    return { ok: true };
  };
  service.on('POST', '/meters', upsert(fake.meters, 'POST /meters'));
  service.on('POST', '/meter-readings', upsert(fake.readings, 'POST /meter-readings'));
  service.on('POST', '/electric-bills', upsert(fake.bills, 'POST /electric-bills'));
  service.on('PUT', '/meters/*', (req) => {
    const id = decodeURIComponent(req.path.split('/').pop()!);
    const refused = fake.refuse('PUT /meters', req.body);
    if (refused) return { ok: false, error: refused };
    fake.meters.set(id, { ...fake.meters.get(id), ...(req.body as Row), id });
    return { ok: true };
  });
  const remove = (map: Map<string, Row>, what: string) => (req: { path: string }) => {
    const id = decodeURIComponent(req.path.split('/').pop()!);
    const refused = fake.refuse(what, id);
    if (refused) return { ok: false, error: refused };
    if (what === 'DELETE /meters' && [...fake.readings.values(), ...fake.bills.values(), ...fake.entries.values()].some((r) => r.meterId === id)) {
      return { ok: false, error: '电表仍有记录，不能删除' };
    }
    map.delete(id);
    return { ok: true, id };
  };
  service.on('DELETE', '/meters/*', remove(fake.meters, 'DELETE /meters'));
  service.on('DELETE', '/meter-readings/*', remove(fake.readings, 'DELETE /meter-readings'));
  service.on('DELETE', '/electric-bills/*', remove(fake.bills, 'DELETE /electric-bills'));
  service.on('POST', '/electric-balance', (req) => {
    const body = req.body as Row;
    const refused = fake.refuse('POST /electric-balance', body);
    if (refused) return { ok: false, error: refused };
    const meterId = String(body.meterId);
    if (!fake.meters.has(meterId)) return { ok: false, error: '电表不存在' };
    const saved = { entries: new Map(fake.entries), bills: new Map(fake.bills) };
    const problem = storeEntries(list(body.entries));
    if (problem) {
      fake.entries = saved.entries;
      return { ok: false, error: problem };
    }
    for (const bill of list(body.bills)) fake.bills.set(String(bill.id), bill);
    return { ok: true, balance: fake.balance(meterId) };
  });
  service.on('POST', '/sync/electric', (req) => {
    const body = req.body as Row;
    const refused: string[] = [];
    const take = (map: Map<string, Row>, rows: unknown) => {
      for (const r of list(rows)) {
        if (fake.refuseIds.has(String(r.id))) refused.push(String(r.id));
        else map.set(String(r.id), r);
      }
    };
    take(fake.meters, body.meters);
    take(fake.readings, body.readings);
    take(fake.bills, body.bills);
    const entries = list(body.entries);
    const groups = new Map<string, Row[]>();
    for (const e of entries) {
      const key = String(e.revokes ?? e.id);
      groups.set(key, [...(groups.get(key) ?? []), e]);
    }
    let stored = 0;
    for (const group of groups.values()) {
      if (group.some((e) => fake.refuseIds.has(String(e.id))) || storeEntries(group)) refused.push(...group.map((e) => String(e.id)));
      else stored += group.length;
    }
    for (const id of (body.deletedBills as string[]) ?? []) fake.bills.delete(id);
    for (const id of (body.deletedReadings as string[]) ?? []) fake.readings.delete(id);
    for (const id of (body.deletedMeters as string[]) ?? []) fake.meters.delete(id);
    return { ok: true, entries: stored, refused, blocked: [] };
  });
  return fake;
}
