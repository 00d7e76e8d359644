// The venue's prepaid electricity: the main meter (current transformer, ratio 80) read every
// other day and the air-conditioning meter (direct reading) every two or three days, about 1,000
// readings with their bills over the three years, and some 3,000 balance movements: deductions at
// each reading, top-ups that pay the arrears oldest first, and now and then a top-up revoked at
// once. Each top-up that stands is booked in the ledger as "固定运营"/"电费" with the same amount
// and the note "{meter} 电费充值", and its entry names that record. Bills always hold minus the sum
// of the entries naming them; balances are the opening balance plus the entries.
// Records are in the data service's wire form, fields in the order the web UI sends them.

import { calcUsage } from '../../operations/electricity/model';
import type { AccountRole } from './accounts';
import { addDays, chinaInstant, daysBetween, parseDate, zhDateTime } from './calendar';
import type { OuterBooking, VenueFinanceRecord } from './finance';
import { createRandom, type Random } from './random';

export interface VenueMeter {
  id: string;
  name: string;
  serial: string;
  location: string;
  ratio: number;
  price: number;
  active: boolean;
  openingBalance: number;
  note: string;
}

export interface VenueReading {
  id: string;
  meterId: string;
  date: string;
  value: number;
  ratio: number;
  price: number;
  readBy: string;
  note: string;
}

export interface VenueBill {
  id: string;
  code: string;
  meterId: string;
  readingId: string;
  date: string;
  prevValue: number;
  currValue: number;
  ratio: number;
  price: number;
  usage: number;
  amount: number;
  deducted: number;
  dueAmount: number;
  status: '已抵扣' | '欠费';
  createdBy: string;
  createdAt: string;
  clearedAt: string;
  note: string;
}

export interface VenueBalanceEntry {
  id: string;
  meterId: string;
  date: string;
  amount: number;
  after: number;
  kind: '充值' | '抵扣' | '补欠';
  ref: string;
  by: string;
  note: string;
  revokedAt?: string;
  revokes?: string;
}

export interface VenueElectricity {
  meters: VenueMeter[];
  readings: VenueReading[];
  bills: VenueBill[];
  /** In the order they were made (their ids rise with it). */
  entries: VenueBalanceEntry[];
}

const PAYING: readonly AccountRole[] = ['bank', 'company', 'wechat', 'alipay'];
/** Price per kWh in each year of the three. */
const PRICES = [1.02, 1.05, 1.08];

interface Plan {
  meter: VenueMeter;
  /** Days between readings. */
  every: readonly number[];
  /** kWh a day by month (1–12). */
  daily: (month: number, random: Random) => number;
  /** Dial units per kWh. */
  dial: number;
}

/** Bill state while the entries are made: deducted and owed in fen. */
interface OpenBill {
  bill: VenueBill;
  amountFen: number;
  deductedFen: number;
}

export function generateElectricity(options: { seed: number; first: string; until: string; reader: string; payer: string }): VenueElectricity & { bookings: OuterBooking[] } {
  const random = createRandom(options.seed, 'electricity');
  const start = parseDate(options.first);
  const stamp = (date: string, seconds: number) => {
    const { year, month, day } = parseDate(date);
    return chinaInstant(year, month, day, seconds);
  };
  const meterId = (offsetDays: number) => `mtr_${(chinaInstant(start.year, start.month, start.day, 10 * 3600) - offsetDays * 86_400_000).toString(36)}${random.base36(4)}`;
  const yearPrice = (date: string) => PRICES[Math.min(2, Math.floor(daysBetween(options.first, date) / 365))];
  const main: VenueMeter = { id: meterId(30), name: '主机房总表', serial: `33012${random.int(10_000_000, 99_999_999)}`, location: '一楼 · 配电间', ratio: 80, price: PRICES[2], active: true, openingBalance: 3000, note: '互感器表，倍率 80' };
  const cooling: VenueMeter = { id: meterId(20), name: '空调外机表', serial: `33012${random.int(10_000_000, 99_999_999)}`, location: '楼顶 · 空调外机', ratio: 1, price: PRICES[2], active: true, openingBalance: 0, note: '直读表' };
  const plans: Plan[] = [
    { meter: main, every: [2], dial: 1 / 80, daily: (month, r) => 900 * (month >= 6 && month <= 9 ? 1.15 : 1) * r.between(0.9, 1.1) },
    { meter: cooling, every: [2, 3], dial: 1, daily: (month, r) => (month >= 6 && month <= 9 ? 260 : month === 12 || month <= 2 ? 120 : 35) * r.between(0.8, 1.2) },
  ];

  const readings: VenueReading[] = [];
  const bills: VenueBill[] = [];
  const entries: VenueBalanceEntry[] = [];
  const bookings: OuterBooking[] = [];
  const codesOfDay = new Map<string, number>();
  const openOf = new Map<string, OpenBill>();
  const state = new Map(plans.map((p) => [p.meter.id, { balance: Math.round(p.meter.openingBalance * 100), open: [] as OpenBill[], dial: p.meter.ratio === 80 ? 20_000 : 1_000, next: options.first, last: options.first }]));
  // Entry ids rise in the order the entries are made (the store orders a meter's movements by them).
  let usedMs = 0;
  const days = daysBetween(options.first, options.until);

  function move(meter: VenueMeter, date: string, seconds: number, fen: number, kind: VenueBalanceEntry['kind'], ref: string, by: string, note: string, extra: Partial<VenueBalanceEntry> = {}): VenueBalanceEntry {
    const s = state.get(meter.id)!;
    s.balance += fen;
    usedMs = Math.max(stamp(date, seconds), usedMs + 1);
    const entry: VenueBalanceEntry = { id: `bg_${usedMs.toString(36)}_${random.base36(3)}`, meterId: meter.id, date, amount: fen / 100, after: s.balance / 100, kind, ref, by, note, ...extra };
    entries.push(entry);
    return entry;
  }

  function setDeducted(open: OpenBill, fen: number, date: string): void {
    open.deductedFen = fen;
    const due = open.amountFen - fen;
    Object.assign(open.bill, { deducted: fen / 100, dueAmount: due / 100, status: due === 0 ? '已抵扣' : '欠费', clearedAt: due === 0 ? (open.bill.clearedAt || date) : '' });
  }

  for (let offset = 0; offset <= days; offset++) {
    const date = addDays(options.first, offset);
    const { month } = parseDate(date);
    for (const plan of plans) {
      const { meter } = plan;
      const s = state.get(meter.id)!;
      if (date < s.next) continue;
      const elapsed = Math.max(1, daysBetween(s.last, date));
      const kwh = Array.from({ length: elapsed }, () => plan.daily(month, random)).reduce((a, b) => a + b, 0);
      const value = Math.round((s.dial + kwh * plan.dial) * 100) / 100;
      const price = yearPrice(date);
      const { usage, amount } = calcUsage(s.dial, value, meter.ratio, price);
      const seconds = random.int(9 * 3600, 10 * 3600);
      const ms = stamp(date, seconds);
      const n = (codesOfDay.get(date) ?? 0) + 1;
      codesOfDay.set(date, n);
      const reading: VenueReading = { id: `rd_${ms.toString(36)}${meter === main ? '' : 'a'}`, meterId: meter.id, date, value, ratio: meter.ratio, price, readBy: options.reader, note: '' };
      const bill: VenueBill = {
        id: `bl_${ms.toString(36)}${meter === main ? '' : 'a'}`,
        code: `EL-${date.replaceAll('-', '')}-${String(n).padStart(2, '0')}`,
        meterId: meter.id,
        readingId: reading.id,
        date,
        prevValue: s.dial,
        currValue: value,
        ratio: meter.ratio,
        price,
        usage,
        amount,
        deducted: 0,
        dueAmount: amount,
        status: '欠费',
        createdBy: options.reader,
        createdAt: zhDateTime(date, seconds),
        clearedAt: '',
        note: '',
      };
      readings.push(reading);
      bills.push(bill);
      const open: OpenBill = { bill, amountFen: Math.round(amount * 100), deductedFen: 0 };
      openOf.set(bill.code, open);
      const take = Math.min(Math.max(0, s.balance), open.amountFen);
      setDeducted(open, take, date);
      if (take > 0) move(meter, date, seconds, -take, '抵扣', bill.code, options.reader, `抵扣 ${bill.code} 电费`);
      if (take < open.amountFen) s.open.push(open);
      s.dial = value;
      s.last = date;
      s.next = addDays(date, random.pick(plan.every));
    }

    // Top-ups: a meter running low is topped up most days, with a few days' use and its arrears.
    for (const plan of plans) {
      const { meter } = plan;
      const s = state.get(meter.id)!;
      const owed = s.open.reduce((sum, o) => sum + o.amountFen - o.deductedFen, 0);
      const dayCost = plan.daily(month, random) * yearPrice(date) * 100;
      if (s.balance - owed > dayCost * 0.6 || !random.chance(0.45)) continue;
      const fen = Math.ceil((owed * random.between(0.25, 0.85) + dayCost * random.between(0.3, 1.6)) / 10_000) * 10_000;
      const seconds = random.int(11 * 3600, 20 * 3600);
      const topUp = move(meter, date, seconds, fen, '充值', '', options.payer, '电费充值');
      const payments: VenueBalanceEntry[] = [];
      while (s.open.length > 0 && s.balance > 0) {
        const open = s.open[0];
        const pay = Math.min(s.balance, open.amountFen - open.deductedFen);
        setDeducted(open, open.deductedFen + pay, date);
        payments.push(move(meter, date, seconds, -pay, '补欠', open.bill.code, options.payer, `补缴 ${open.bill.code} 欠费`));
        if (open.deductedFen === open.amountFen) s.open.shift();
      }
      if (random.chance(0.015)) {
        revoke(meter, topUp, payments, seconds + random.int(60, 900));
        continue;
      }
      bookings.push({ ref: topUp.id, date, at: seconds, kind: 'expense', item: '电费', fen, note: `${meter.name} 电费充值`, accounts: PAYING });
    }
  }

  /** A top-up revoked at once: the balance gives what it still holds, its own payments the rest. */
  function revoke(meter: VenueMeter, topUp: VenueBalanceEntry, payments: VenueBalanceEntry[], seconds: number): void {
    const s = state.get(meter.id)!;
    const amountFen = Math.round(topUp.amount * 100);
    topUp.ref = `fr_${(stamp(topUp.date, seconds) - 5000).toString(36)}_${random.base36(4)}`;
    topUp.revokedAt = topUp.date;
    let rest = amountFen - Math.min(Math.max(0, s.balance), amountFen);
    for (const payment of [...payments].reverse()) {
      if (rest <= 0) break;
      const open = openOf.get(payment.ref)!;
      const give = Math.min(rest, -Math.round(payment.amount * 100), open.deductedFen);
      setDeducted(open, open.deductedFen - give, topUp.date);
      move(meter, topUp.date, seconds, give, '补欠', open.bill.code, '系统', `撤销充值，退回 ${open.bill.code} 已扣金额`, { revokes: topUp.id });
      rest -= give;
    }
    move(meter, topUp.date, seconds, -(amountFen - rest), '补欠', topUp.ref, '系统', `撤销充值（原充值 ${topUp.date}）`, { revokes: topUp.id });
    // The bills it paid owe again: the meter's owing bills, oldest first.
    s.open = [...openOf.values()].filter((o) => o.bill.meterId === meter.id && o.deductedFen < o.amountFen);
  }

  return { meters: [main, cooling], readings, bills, entries, bookings };
}

/** Names the ledger's record on each top-up that stands. */
export function linkElectricity(electricity: VenueElectricity, booked: ReadonlyMap<string, VenueFinanceRecord>): void {
  for (const entry of electricity.entries) {
    const record = booked.get(entry.id);
    if (record && entry.kind === '充值') entry.ref = record.id;
  }
}

/**
 * Cuts the entries into batches of about `size` for the sync resource, never inside a revocation
 * (the marked top-up travels with its movements).
 */
export function entryBatches(entries: readonly VenueBalanceEntry[], size: number): VenueBalanceEntry[][] {
  const lastOf = new Map<string, number>();
  entries.forEach((e, i) => {
    if (e.revokes) lastOf.set(e.revokes, i);
  });
  const batches: VenueBalanceEntry[][] = [];
  let current: VenueBalanceEntry[] = [];
  let holdUntil = -1;
  entries.forEach((e, i) => {
    if (e.revokedAt) holdUntil = Math.max(holdUntil, lastOf.get(e.id) ?? i);
    current.push(e);
    if (current.length >= size && i >= holdUntil) {
      batches.push(current);
      current = [];
    }
  });
  if (current.length > 0) batches.push(current);
  return batches;
}
