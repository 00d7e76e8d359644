// The generated venue goes into the real data service through its ordinary resources without a
// single refusal: payslips submitted, approved and paid in turn, applications filed then decided,
// settled purchase orders and received receivables arriving whole, the electricity meters with
// their readings, bills and balance entries, the shareholders with their movements and dividends.
// A quarter of the venue keeps the test quick; the whole venue is what `scripts/run --demo` seeds.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshDataDir, removeDataDir, SERVICE_AVAILABLE, signIn, startDataService, type RunningService } from '../dataServiceProcess';
import { generateVenue, type Venue } from './index';
import { seedVenue } from './seed';

const PASSWORD = `venue-${Math.random().toString(36).slice(2)}`;
const FROM = '2026-04-01';

let service: RunningService;
let dataDir = '';
let token = '';

async function list(path: string): Promise<Record<string, unknown>[]> {
  const response = await fetch(`${service.origin}/api${path}`, { headers: { Authorization: `Bearer ${token}` } });
  return (await response.json()) as Record<string, unknown>[];
}

/** The venue's last quarter (the archive whole). */
function lastQuarter(venue: Venue): Venue {
  const submitted = (text: string) => {
    const [y, m, d] = text.split(' ')[0].split('/').map(Number);
    return `${y}-${String(m).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
  };
  return {
    ...venue,
    finance: venue.finance.filter((r) => r.date >= FROM),
    schedule: venue.schedule.filter((c) => c.date >= FROM),
    payslips: venue.payslips.filter((p) => p.month >= FROM.slice(0, 7)),
    approvals: venue.approvals.filter((a) => submitted(a.submittedAt) >= FROM),
    purchases: venue.purchases.filter((o) => o.date >= FROM),
    receivables: venue.receivables.filter((r) => r.date >= FROM),
  };
}

describe.skipIf(!SERVICE_AVAILABLE)('seeding a generated venue', { timeout: 120_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    token = await signIn(service.origin, 'admin', PASSWORD);
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    removeDataDir(dataDir);
  });

  it('stores the books, the payroll and the applications with nothing refused', async () => {
    const venue = lastQuarter(generateVenue({ seed: 3, endMonth: '2026-06', until: '2026-06-16' }));
    const report = await seedVenue({ base: `${service.origin}/api`, token }, venue, () => undefined);
    expect(report.errors).toEqual([]);
    expect(report.refused).toEqual([]);

    const payslips = await list('/payslips');
    expect(payslips).toHaveLength(venue.payslips.length);
    const statusOf = (month: string) => [...new Set(payslips.filter((p) => p.month === month).map((p) => p.status))];
    expect(statusOf('2026-05')).toEqual(['已发放']);
    expect(statusOf('2026-06')).toEqual(['待审批']);
    const wage = venue.finance.find((r) => r.item === '员工工资' && r.date === '2026-05-18')!;
    expect(payslips.filter((p) => p.month === '2026-05').every((p) => p.financeRecordId === wage.id)).toBe(true);

    const approvals = await list('/approvals');
    expect(approvals).toHaveLength(venue.approvals.length);
    const count = (rows: { status?: unknown }[], status: string) => rows.filter((a) => a.status === status).length;
    for (const status of ['待审批', '已通过', '已驳回']) expect(count(approvals, status)).toBe(count(venue.approvals, status));

    expect(await list('/suppliers')).toHaveLength(40);
    const orders = await list('/purchases');
    expect(orders).toHaveLength(venue.purchases.length);
    expect(orders.filter((o) => o.settleStatus === '已结账').length).toBe(venue.purchases.filter((o) => o.settleStatus === '已结账').length);
    expect(await list('/receivables')).toHaveLength(venue.receivables.length);

    // Electricity: balances from the entries, equal to the generated ones.
    const { meters, readings, bills, entries } = venue.electricity;
    expect(await list('/meter-readings')).toHaveLength(readings.length);
    expect(await list('/electric-bills')).toHaveLength(bills.length);
    const balance = (await (await fetch(`${service.origin}/api/electric-balance`, { headers: { Authorization: `Bearer ${token}` } })).json()) as { logs: unknown[]; balances: Record<string, number> };
    expect(balance.logs).toHaveLength(entries.length);
    for (const meter of meters) expect(balance.balances[meter.id]).toBe(entries.filter((e) => e.meterId === meter.id).at(-1)?.after ?? meter.openingBalance);

    const holders = await list('/shareholders');
    expect(holders).toHaveLength(20);
    expect(holders.filter((h) => h.enabled === false)).toHaveLength(2);
    const ledger = await list('/equity-ledger');
    const paid = ledger.filter((e) => e.kind === 'distribution');
    expect(ledger.length - paid.length).toBe(venue.equity.entries.length);
    expect(new Set(paid.map((e) => e.batchId)).size).toBe(venue.equity.dividends.length);
  });
});
