// What others owe the venue: the weekly statements of the two group-buying platforms (their
// takings reach the venue only when a statement is paid) and the credit of member teams and
// companies who play now and pay at the month's end. About 500 over three years; received ones
// are booked in the ledger as "收款 · {partner} · {bill}", the last weeks' still open, a few
// overdue. Records are in the data service's wire form.

import { addDays, chinaInstant, daysBetween, parseDate, weekdayOf } from './calendar';
import type { OuterBooking, VenueFinanceRecord } from './finance';
import { createRandom, type Random } from './random';

export interface VenueReceivable {
  id: string;
  partner: string;
  bill: string;
  amount: number;
  date: string;
  terms: string;
  source: '平台结算' | '会员挂账';
  incomeItem: string;
  settled: boolean;
  settledAt?: string;
  financeRecordId?: string;
}

/** Busier in the school holidays and at the Spring Festival (as the takings). */
const SEASON = [1.08, 1.15, 0.92, 0.93, 1.0, 0.88, 1.22, 1.25, 0.92, 1.05, 0.9, 0.98];

const PLATFORMS = [
  { partner: '美团', prefix: 'MT', weeklyFen: 1_000_000, item: '美团收入', account: 'meituan' as const },
  { partner: '抖音', prefix: 'DY', weeklyFen: 540_000, item: '抖音收入', account: 'douyin' as const },
];
const MEMBERS = ['星火电竞战队', '腾达科技团建', '湘江大学电竞社', '蓝鲸游戏工作室', '城北网咖联盟', '火狐直播公会', '极速车友会', '九号青训营'];

export function generateReceivables(options: { seed: number; first: string; until: string }): { receivables: VenueReceivable[]; bookings: OuterBooking[] } {
  const random = createRandom(options.seed, 'receivables');
  const receivables: VenueReceivable[] = [];
  const bookings: OuterBooking[] = [];
  const used = new Set<string>();
  const idOf = (stream: Random, date: string, seconds: number) => {
    const { year, month, day } = parseDate(date);
    let ms = chinaInstant(year, month, day, seconds) + stream.int(0, 999);
    while (used.has(`ar_${ms.toString(36)}`)) ms += 1;
    used.add(`ar_${ms.toString(36)}`);
    return `ar_${ms.toString(36)}`;
  };
  const span = daysBetween(options.first, options.until);
  const add = (stream: Random, r: Omit<VenueReceivable, 'id' | 'settled' | 'settledAt' | 'financeRecordId'>, paidAfter: number, account: OuterBooking['accounts'][number]) => {
    const id = idOf(stream, r.date, stream.int(9 * 3600, 18 * 3600));
    const paidOn = addDays(r.date, paidAfter);
    const settled = paidOn <= options.until;
    receivables.push({ id, ...r, settled, ...(settled ? { settledAt: paidOn } : {}) });
    if (settled) {
      bookings.push({ ref: id, date: paidOn, at: stream.int(10 * 3600, 16 * 3600), kind: 'income', item: r.incomeItem, fen: Math.round(r.amount * 100), note: `收款 · ${r.partner} · ${r.bill}`, accounts: [account] });
    }
  };

  // The platforms' statements: one per week, closing on Sunday, paid within about a week.
  for (let offset = 0; offset <= span; offset++) {
    const date = addDays(options.first, offset);
    const { year, month, day } = parseDate(date);
    if (weekdayOf(year, month, day) !== 0) continue;
    const growth = 0.88 + (0.24 * offset) / 1095;
    for (const p of PLATFORMS) {
      const fen = Math.round(p.weeklyFen * SEASON[month - 1] * growth * random.between(0.8, 1.2));
      // Now and then a statement waits longer (a dispute about refunds).
      const late = random.chance(0.06);
      add(random, { partner: p.partner, bill: `${p.prefix}-${date.replaceAll('-', '')}`, amount: fen / 100, date, terms: 'T+7', source: '平台结算', incomeItem: p.item }, late ? random.int(12, 30) : random.int(4, 8), p.account);
    }
  }
  // Members on credit: a few bills a month, settled within about a month. Their own stream, so
  // that a later last day changes none of the earlier bills.
  const members = createRandom(options.seed, 'receivables-members');
  let bills = 0;
  for (let offset = 0; offset <= span; offset++) {
    if (!members.chance(0.16)) continue;
    const date = addDays(options.first, offset);
    bills++;
    const partner = members.pick(MEMBERS);
    const hotel = members.chance(0.3);
    add(
      members,
      {
        partner,
        bill: `GZ-${date.replaceAll('-', '')}-${String(bills % 100).padStart(2, '0')}`,
        amount: members.int(60, 600) * 10,
        date,
        terms: members.pick(['月结30天', '月结15天', 'T+30']),
        source: '会员挂账',
        incomeItem: hotel ? '酒店房费' : '网费收入',
      },
      members.chance(0.08) ? members.int(40, 70) : members.int(10, 32),
      members.pick(['company', 'bank'] as const),
    );
  }
  receivables.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.id < b.id ? -1 : 1));
  return { receivables, bookings };
}

/** Names the ledger's income record on each received receivable. */
export function linkReceivables(receivables: VenueReceivable[], booked: ReadonlyMap<string, VenueFinanceRecord>): void {
  for (const r of receivables) {
    const record = booked.get(r.id);
    if (record) r.financeRecordId = record.id;
  }
}
