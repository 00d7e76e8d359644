// Three years of the venue's books: the day's takings by shift and channel, hotel stays and
// platform settlements as income; utilities, wages, stock, repairs, game licences and cash
// movements as expenses under the fixed expense categories. Amounts are made in integer fen
// and written as yuan.

import type { AccountRole, AccountsByRole } from './accounts';
import { chinaInstant, type Day, daysOfMonth, isPublicHoliday, monthText } from './calendar';
import {
  BROADBAND_LINES,
  CARD_PLATFORMS,
  DRINK_GOODS,
  DRINK_SUPPLIERS,
  GAME_PRIVILEGES,
  GOODS_SUPPLIERS,
  PETTY_CASH_PURPOSES,
  REIMBURSE_PURPOSES,
  RENOVATIONS,
  REPAIRS,
  SHAREHOLDER_REASONS,
  SHAREHOLDERS,
  SHIFTS,
  TECHNICIANS,
  VENUE,
} from './profile';
import { createRandom, type Random } from './random';
import type { StaffMonth } from './staff';

export interface VenueFinanceRecord {
  id: string;
  date: string;
  kind: 'income' | 'expense';
  category?: string;
  item: string;
  amount: number;
  account: string;
  note?: string;
}

/** The expense categories and their items, as the ledger knows them. */
export const EXPENSE_CATEGORIES: ReadonlyArray<{ name: string; items: readonly string[] }> = [
  { name: '固定运营', items: ['电费', '水费', '网络宽带'] },
  { name: '人力成本', items: ['员工工资', '工资预支', '奖金补贴'] },
  { name: '商品采购', items: ['商品货款', '商品进货', '酒水采购'] },
  { name: '设备维护', items: ['装修', '维修'] },
  { name: '平台内容', items: ['游戏特权', '点卡采购'] },
  { name: '资金往来', items: ['股东预支', '报销', '备用金'] },
];

export const INCOME_ITEMS = ['网费收入', '商品零售', '酒店房费', '美团收入', '抖音收入', '岚溪收入'] as const;

const CATEGORY_OF: ReadonlyMap<string, string> = new Map(
  EXPENSE_CATEGORIES.flatMap(({ name, items }) => items.map((item) => [item, name] as const)),
);

/** A record before its account and id are settled. */
interface Draft {
  date: string;
  day: Day;
  /** Seconds after local midnight when it was booked. */
  at: number;
  kind: 'income' | 'expense';
  item: string;
  fen: number;
  note?: string;
  /** The account it goes to, or the accounts an expense may be paid from (the fullest wins, mostly). */
  accounts: readonly AccountRole[];
  /** Set on bookings made for another domain, which learns its record through `FinanceOptions.booked`. */
  ref?: string;
}

/** A record another domain books (a settled purchase order, a received receivable). */
export interface OuterBooking {
  ref: string;
  date: string;
  /** Seconds after local midnight. */
  at: number;
  kind: 'income' | 'expense';
  item: string;
  fen: number;
  note: string;
  accounts: readonly AccountRole[];
}

export interface FinanceOptions {
  seed: number;
  months: readonly { year: number; month: number }[];
  staff: readonly StaffMonth[];
  accounts: AccountsByRole;
  /** Openings in fen by account id, for the running balances that choose paying accounts. */
  openings: ReadonlyMap<string, number>;
  /** Last date to write ("YYYY-MM-DD"); later days of the last month stay empty. */
  until?: string;
  /** The paid payroll of each month: the wage record books exactly its sum and head count. */
  wages?: ReadonlyMap<string, { fen: number; count: number }>;
  /**
   * Records of purchasing, receivables and electricity. With them the ledger makes no stock
   * purchases of its own (they come from the orders), no daily platform takings (they come in as
   * receipts) and no monthly electricity bill (the meters' top-ups are the expenses).
   */
  outer?: { bookings: readonly OuterBooking[]; purchases: boolean; platforms: boolean; electricity?: boolean };
  /** Filled with the record of each outer booking, by its ref. */
  booked?: Map<string, VenueFinanceRecord>;
}

// ---- the venue's rhythm ----------------------------------------------------------------------

/** Busier in the school holidays and at the Spring Festival, quieter in exam and harvest months. */
const SEASON = [1.08, 1.15, 0.92, 0.93, 1.0, 0.88, 1.22, 1.25, 0.92, 1.05, 0.9, 0.98];
/** Sunday … Saturday */
const WEEKDAY = [1.2, 0.85, 0.85, 0.9, 0.95, 1.15, 1.35];

function busyness(day: Day): number {
  const weekday = WEEKDAY[day.weekday];
  return isPublicHoliday(day.year, day.month, day.day) ? Math.max(weekday, 1.3) * 1.12 : weekday;
}

const POOL_BIG: readonly AccountRole[] = ['bank', 'company', 'wechat', 'alipay', 'meituan', 'douyin', 'hotelBank', 'cash'];
const POOL_SUPPLIES: readonly AccountRole[] = ['wechat', 'alipay', 'bank', 'company', 'cash'];
const POOL_SMALL: readonly AccountRole[] = ['cash', 'wechat', 'alipay', 'hotelCash', 'petty'];

// ---- helpers ---------------------------------------------------------------------------------

/** Rounds fen to a multiple of `step` fen, never below one step. */
const roundFen = (fen: number, step: number) => Math.max(step, Math.round(fen / step) * step);
const thousands = (n: number) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
const pad = (n: number) => String(n).padStart(2, '0');

function dayAt(days: readonly Day[], random: Random, from: number, to: number): Day | null {
  const inRange = days.filter((d) => d.day >= from && d.day <= to);
  return inRange.length > 0 ? random.pick(inRange) : null;
}

// ---- one month -------------------------------------------------------------------------------

interface MonthContext {
  random: Random;
  days: readonly Day[];
  /** Index of the month in the three years, 0 = oldest. */
  index: number;
  year: number;
  month: number;
  /** Season × growth × this month's luck. */
  level: number;
  staff: readonly string[];
  wages?: { fen: number; count: number };
  outer?: FinanceOptions['outer'];
  push(draft: Omit<Draft, 'date'>): void;
}

function incomeOfDay(ctx: MonthContext, day: Day): void {
  const { random, push } = ctx;
  const busy = busyness(day) * ctx.level;

  // Internet fees, handed over at the end of each shift, one line per payment channel.
  const shiftFen = [273_000, 609_000, 399_000];
  const shiftEnd = [16 * 3600, 23 * 3600 + 50 * 60, 7 * 3600 + 50 * 60];
  const channels: ReadonlyArray<[AccountRole, number, number]> = [
    ['cash', 0.14, 0.75],
    ['wechat', 0.55, 0.97],
    ['alipay', 0.31, 0.9],
  ];
  SHIFTS.forEach((shift, s) => {
    for (const [account, share, present] of channels) {
      if (!random.chance(present)) continue;
      const fen = roundFen(shiftFen[s] * share * busy * random.between(0.78, 1.22), 100);
      push({ day, at: shiftEnd[s] + random.int(0, 900), kind: 'income', item: '网费收入', fen, note: shift, accounts: [account] });
    }
  });

  // Shop sales (snacks, drinks, noodles) by shift and channel.
  const shopFen = [104_000, 220_000, 176_000];
  const shopChannels: ReadonlyArray<[AccountRole, number, number]> = [
    ['wechat', 0.5, 0.85],
    ['alipay', 0.3, 0.75],
    ['cash', 0.2, 0.55],
  ];
  SHIFTS.forEach((_, s) => {
    for (const [account, share, present] of shopChannels) {
      if (!random.chance(present)) continue;
      const fen = roundFen(shopFen[s] * share * busy * random.between(0.7, 1.3), 50);
      push({ day, at: shiftEnd[s] + random.int(60, 1200), kind: 'income', item: '商品零售', fen, accounts: [account] });
    }
  });

  // Hotel stays paid at the front desk, one line per stay.
  const stays = Math.min(VENUE.rooms, random.poisson(4.2 * busy));
  for (let i = 0; i < stays; i++) {
    const nightly = random.pick([168, 198, 238, 268, 298, 368]) * 100;
    const nights = random.weighted([1, 2, 3], [70, 22, 8]);
    const room = `${random.int(3, 4)}${pad(random.int(1, VENUE.rooms / 2))}`;
    const account = random.weighted<AccountRole>(['hotelBank', 'wechat', 'alipay', 'hotelCash'], [35, 35, 20, 10]);
    push({
      day,
      at: random.int(11 * 3600, 23 * 3600),
      kind: 'income',
      item: '酒店房费',
      fen: nightly * nights,
      note: `${room} 房 · ${nights} 晚`,
      accounts: [account],
    });
  }

  // Platform settlements: group-buy packages and hotel bookings sold online (or their weekly
  // statements, received as receivables).
  if (ctx.outer?.platforms) return incomeOfLanxi(ctx, day, busy);
  if (random.chance(0.93)) {
    push({ day, at: random.int(9 * 3600, 11 * 3600), kind: 'income', item: '美团收入', fen: roundFen(112_000 * busy * random.between(0.6, 1.4), 1), note: '美团团购核销', accounts: ['meituan'] });
  }
  if (random.chance(0.5)) {
    push({ day, at: random.int(9 * 3600, 11 * 3600), kind: 'income', item: '美团收入', fen: roundFen(81_000 * busy * random.between(0.5, 1.5), 1), note: '美团酒店订单', accounts: ['meituan'] });
  }
  if (random.chance(0.82)) {
    push({ day, at: random.int(9 * 3600, 12 * 3600), kind: 'income', item: '抖音收入', fen: roundFen(94_000 * busy * random.between(0.5, 1.5), 1), note: '抖音团购核销', accounts: ['douyin'] });
  }
  incomeOfLanxi(ctx, day, busy);
}

function incomeOfLanxi({ random, push }: MonthContext, day: Day, busy: number): void {
  if (random.chance(0.62)) {
    push({ day, at: random.int(10 * 3600, 18 * 3600), kind: 'income', item: '岚溪收入', fen: roundFen(68_000 * busy * random.between(0.5, 1.5), 1), accounts: ['company'] });
  }
}

function expensesOfMonth(ctx: MonthContext): void {
  const { random, days, year, month, push } = ctx;
  const expense = (day: Day | null, item: string, fen: number, note: string | undefined, accounts: readonly AccountRole[]) => {
    if (day) push({ day, at: random.int(9 * 3600, 21 * 3600), kind: 'expense', item, fen, note, accounts });
  };
  const someDays = (mean: number) => {
    const picked: Day[] = [];
    for (let n = random.poisson(mean); n > 0; n--) picked.push(random.pick(days));
    return picked;
  };
  const someone = () => random.pick(ctx.staff);

  // Electricity: the machines, the air conditioning in summer and the heating in winter.
  const hot = month >= 6 && month <= 9;
  const cold = month === 12 || month <= 2;
  const kwh = Math.round(31_000 * (hot ? 1.32 : cold ? 1.12 : 1) * random.between(0.93, 1.07) * (0.94 + ctx.index * 0.004));
  const priceFen = [102, 105, 108][Math.min(2, Math.floor(ctx.index / 12))];
  // With prepaid electricity the top-ups are the electricity expenses (drawn anyway, so that the
  // rest of the month stays the same).
  const electricDay = dayAt(days, random, 5, 8);
  if (!ctx.outer?.electricity) expense(electricDay, '电费', kwh * priceFen, `用量: ${thousands(kwh)} 度 · 单价: ${(priceFen / 100).toFixed(2)}`, POOL_BIG);

  const tons = random.int(170, 320) + (hot ? 60 : 0);
  const waterFen = ctx.index < 18 ? 420 : 435;
  expense(dayAt(days, random, 9, 12), '水费', tons * waterFen, `用量: ${thousands(tons)} 吨 · 单价: ${waterFen / 100}`, POOL_SUPPLIES);

  for (const line of BROADBAND_LINES) expense(dayAt(days, random, 1, 3), '网络宽带', line.fen, line.note, ['company', 'bank', 'wechat', 'alipay']);

  // Wages, paid on the 18th for the month.
  const payday = days.find((d) => d.day === 18) ?? null;
  if (payday) {
    const drawn = ctx.staff.reduce((sum, _, i) => sum + (i < 3 ? random.int(720_000, 920_000) : random.int(380_000, 560_000)), 0);
    const pay = ctx.wages?.fen ?? drawn;
    const heads = ctx.wages?.count ?? ctx.staff.length;
    push({
      day: payday,
      at: 10 * 3600 + random.int(0, 3600),
      kind: 'expense',
      item: '员工工资',
      fen: pay,
      note: `${monthText(year, month)} 月工资发放（${heads} 人）`,
      accounts: POOL_BIG,
    });
  }
  for (const day of someDays(1.8)) {
    const reason = random.pick(['家中急用', '房租到期', '看病', '回家路费', '交学费']);
    expense(day, '工资预支', random.int(5, 20) * 10_000, `${reason} · ${someone()}`, POOL_SMALL);
  }
  for (const day of someDays(1.6)) {
    const kind = random.pick(['全勤奖', '比赛带班补贴', '夜班补贴', '好评奖励']);
    expense(day, '奖金补贴', random.int(10, 50) * 1_000, `${monthText(year, month)} ${kind} · ${someone()}`, POOL_SMALL);
  }
  if (month === 1) {
    const n = ctx.staff.length;
    expense(dayAt(days, random, 20, 28), '奖金补贴', n * random.int(80, 160) * 1_000, `${year - 1} 年终奖金（${n} 人）`, POOL_BIG);
  }
  if (month === 9) {
    const n = ctx.staff.length;
    expense(dayAt(days, random, 5, 12), '奖金补贴', n * random.int(30, 60) * 1_000, `暑期绩效奖金（${n} 人）`, POOL_BIG);
  }

  // Stock for the shop: purchase orders numbered by day, monthly supplier statements, drinks
  // (or, with purchasing, the settled orders themselves).
  if (!ctx.outer?.purchases) stockPurchases(ctx, someDays);

  // Upkeep of machines and rooms; now and then a small fit-out job.
  upkeep(ctx, expense, someDays);
}

function stockPurchases(ctx: MonthContext, someDays: (mean: number) => Day[]): void {
  const { random, days, push } = ctx;
  const expense = (day: Day | null, item: string, fen: number, note: string | undefined, accounts: readonly AccountRole[]) => {
    if (day) push({ day, at: random.int(9 * 3600, 21 * 3600), kind: 'expense', item, fen, note, accounts });
  };
  const ordersOfDay = new Map<string, number>();
  for (const day of someDays(7 * ctx.level).sort((a, b) => a.day - b.day)) {
    const count = (ordersOfDay.get(day.date) ?? 0) + 1;
    ordersOfDay.set(day.date, count);
    const code = `PO-${day.date.replaceAll('-', '')}-${pad(count)}`;
    expense(day, '商品进货', random.int(260_000, 880_000), `${code} · ${random.pick(GOODS_SUPPLIERS)}`, POOL_SUPPLIES);
  }
  if (random.chance(0.45)) {
    expense(dayAt(days, random, 25, 31), '商品货款', random.int(180_000, 620_000), `${random.pick(GOODS_SUPPLIERS)} 月结货款`, POOL_SUPPLIES);
  }
  for (const day of someDays(3 * ctx.level)) {
    expense(day, '酒水采购', random.int(150_000, 460_000), `${random.pick(DRINK_SUPPLIERS)} · ${random.pick(DRINK_GOODS)}`, POOL_SUPPLIES);
  }
}

function upkeep(
  ctx: MonthContext,
  expense: (day: Day | null, item: string, fen: number, note: string | undefined, accounts: readonly AccountRole[]) => void,
  someDays: (mean: number) => Day[],
): void {
  const { random, days, year, month } = ctx;
  const someone = () => random.pick(ctx.staff);
  for (const day of someDays(2.6)) {
    const big = random.chance(0.1);
    const fen = big ? random.int(300_000, 900_000) : random.int(15_000, 250_000);
    expense(day, '维修', fen, `${random.pick(REPAIRS)} · ${random.pick(TECHNICIANS)}`, POOL_SMALL);
  }
  if (random.chance(0.08)) {
    expense(random.pick(days), '装修', random.int(300_000, 1_200_000), '墙面修补及灯具更换 · 本地施工队', POOL_SUPPLIES);
  }

  // Game licences for the venue and top-up cards sold at the front desk.
  for (const day of someDays(1.3)) {
    const game = random.pick(GAME_PRIVILEGES);
    const untilMonth = ((month + 2) % 12) + 1;
    const untilYear = year + (month + 3 > 12 ? 1 : 0);
    expense(day, '游戏特权', random.int(120, 600) * 1_000, `${game} · 有效期至 ${untilYear}-${pad(untilMonth)}`, ['company', 'bank', 'alipay']);
  }
  for (const day of someDays(3)) {
    const cards = random.pick([20, 30, 50, 100]);
    const face = random.pick([30, 50, 100]);
    expense(day, '点卡采购', cards * face * 92, `${random.pick(CARD_PLATFORMS)} 面值 ${face} × ${cards} 张`, ['alipay', 'wechat']);
  }

  // Money movements: approved reimbursements, petty cash, advances to shareholders.
  for (const day of someDays(13)) {
    expense(day, '报销', random.int(1_500, 80_000), `报销 · ${someone()} · ${random.pick(REIMBURSE_PURPOSES)}`, ['company']);
  }
  for (const day of someDays(1.4)) {
    expense(day, '备用金', random.int(10, 30) * 10_000, `${random.pick(PETTY_CASH_PURPOSES)}（经手 ${someone()}）`, ['bank', 'wechat']);
  }
  if (random.chance(0.13)) {
    expense(random.pick(days), '股东预支', random.int(20, 60) * 100_000, `${random.pick(SHAREHOLDERS)} · ${random.pick(SHAREHOLDER_REASONS)}`, POOL_BIG);
  }
}

/** Months with a large fit-out job: one in each year, in a quiet month, never the first. */
function renovationMonths(random: Random, count: number): Set<number> {
  const chosen = new Set<number>();
  for (let start = 0; start + 12 <= count; start += 12) {
    chosen.add(start + random.pick([2, 5, 8, 10]));
  }
  return chosen;
}

// ---- the whole ledger ------------------------------------------------------------------------

export function generateFinance(options: FinanceOptions): VenueFinanceRecord[] {
  const random = createRandom(options.seed, 'finance');
  const ids = createRandom(options.seed, 'finance-ids');
  const renovations = renovationMonths(random, options.months.length);
  const drafts: Draft[] = [];
  const bookingsByMonth = new Map<string, OuterBooking[]>();
  for (const booking of options.outer?.bookings ?? []) {
    const month = booking.date.slice(0, 7);
    bookingsByMonth.set(month, [...(bookingsByMonth.get(month) ?? []), booking]);
  }

  options.months.forEach(({ year, month }, index) => {
    const allDays = daysOfMonth(year, month);
    const days = options.until ? allDays.filter((d) => d.date <= options.until!) : allDays;
    if (days.length === 0) return;
    const growth = 0.88 + (0.24 * index) / Math.max(1, options.months.length - 1);
    const monthDrafts: Draft[] = [];
    const ctx: MonthContext = {
      random,
      days,
      index,
      year,
      month,
      level: SEASON[month - 1] * growth * random.between(0.94, 1.06),
      staff: options.staff[index]?.staff ?? [],
      wages: options.wages?.get(monthText(year, month)),
      outer: options.outer,
      push: (draft) => monthDrafts.push({ ...draft, date: draft.day.date }),
    };
    for (const day of days) incomeOfDay(ctx, day);
    expensesOfMonth(ctx);
    const dayOf = new Map(days.map((d) => [d.date, d]));
    for (const booking of bookingsByMonth.get(monthText(year, month)) ?? []) {
      const day = dayOf.get(booking.date);
      if (day) monthDrafts.push({ ...booking, day });
    }

    // A large fit-out job paid in two parts, making the month a loss.
    if (renovations.has(index) && days.length >= 20) {
      // Wages left out: they follow the archive, which is planned back from the last day written.
      const net = monthDrafts.reduce((sum, d) => sum + (d.item === '员工工资' ? 0 : d.kind === 'income' ? d.fen : -d.fen), 0);
      const total = Math.max(0, net) + random.int(1_500_000, 6_000_000);
      const first = Math.round(total * 0.6);
      const [project, contractor] = random.pick(RENOVATIONS);
      for (const [part, fen, from, to] of [
        ['首期', first, 3, 10],
        ['尾款', total - first, 20, 28],
      ] as const) {
        const day = dayAt(days, random, from, to)!;
        monthDrafts.push({ date: day.date, day, at: random.int(10 * 3600, 17 * 3600), kind: 'expense', item: '装修', fen, note: `${project}${part} · ${contractor}`, accounts: POOL_BIG });
      }
    }
    drafts.push(...monthDrafts);
  });

  drafts.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.at - b.at));
  const records = settle(drafts, options, createRandom(options.seed, 'finance-accounts'), ids);
  if (options.booked) {
    drafts.forEach((draft, i) => {
      if (draft.ref) options.booked!.set(draft.ref, records[i]);
    });
  }
  return records;
}

/**
 * Walks the drafts in booking order with running balances: income goes to its account, an
 * expense is paid from the fullest of its accounts (now and then the second fullest). Then each
 * record gets its id from its booking moment.
 */
function settle(drafts: readonly Draft[], options: FinanceOptions, random: Random, ids: Random): VenueFinanceRecord[] {
  const balance = new Map(options.openings);
  const used = new Set<string>();
  return drafts.map((draft) => {
    let account: string;
    if (draft.kind === 'income' || draft.accounts.length === 1) {
      account = options.accounts[draft.accounts[0]];
    } else {
      const ranked = draft.accounts
        .map((role) => options.accounts[role])
        .sort((a, b) => (balance.get(b) ?? 0) - (balance.get(a) ?? 0));
      account = ranked[random.chance(0.2) ? 1 : 0];
    }
    balance.set(account, (balance.get(account) ?? 0) + (draft.kind === 'income' ? draft.fen : -draft.fen));

    const ms = chinaInstant(draft.day.year, draft.day.month, draft.day.day, draft.at) + ids.int(0, 999);
    let id: string;
    do id = `fr_${ms.toString(36)}_${ids.base36(4)}`;
    while (used.has(id));
    used.add(id);

    return {
      id,
      date: draft.date,
      kind: draft.kind,
      ...(draft.kind === 'expense' ? { category: CATEGORY_OF.get(draft.item) } : {}),
      item: draft.item,
      amount: draft.fen / 100,
      account,
      ...(draft.note ? { note: draft.note } : {}),
    };
  });
}
