// The owners of the venue: 20 shareholders (the founders first, two who left and were disabled with
// ratio 0), the ratios of the enabled ones summing to exactly 100, about 200 equity movements over
// the three years (capital at joining, draws and their repayments, a few adjustments) and one
// dividend a year after the spring. The data service gives shareholders their ids, so entries and
// ratios name a shareholder by its place in `shareholders`.

import { addDays, daysBetween } from './calendar';
import { createRandom } from './random';

export interface VenueShareholder {
  name: string;
  phone: string;
  joinDate: string;
  enabled: boolean;
  note: string;
  /** Percent, two decimals; 0 for the ones who left. */
  ratio: number;
  /** Capital written on the ratio record, yuan. */
  capital: number;
}

export interface VenueEquityEntry {
  /** Place of the shareholder in `shareholders`. */
  holder: number;
  date: string;
  kind: 'capital' | 'draw' | 'repay' | 'adjust';
  amount: number;
  note: string;
}

export interface VenueDividend {
  date: string;
  total: number;
  note: string;
}

export interface VenueEquity {
  shareholders: VenueShareholder[];
  entries: VenueEquityEntry[];
  dividends: VenueDividend[];
}

const NAMES = [
  '林志远', '陈晓峰', '王海涛', '刘思琪', '赵明轩', '孙佳怡', '周子豪', '吴雨桐', '郑凯文', '冯雅婷',
  '何俊杰', '许诗涵', '韩宇航', '曹梦洁', '邓博文', '彭欣然', '谢天宇', '唐可馨', '宋振东', '罗晓婉',
];
export const SHAREHOLDERS = NAMES.length;
export const EQUITY_MOVEMENTS = 200;
const LEFT = new Set([13, 17]);

/** Hundredths of a percent shared out by weight, the rounding remainders to the largest weights. */
function shareOut(weights: number[], hundredths: number): number[] {
  const sum = weights.reduce((a, b) => a + b, 0);
  const exact = weights.map((w) => (w * hundredths) / sum);
  const whole = exact.map(Math.floor);
  let left = hundredths - whole.reduce((a, b) => a + b, 0);
  const order = exact.map((e, i) => [e - Math.floor(e), i] as const).sort((a, b) => b[0] - a[0]);
  for (const [, i] of order) {
    if (left-- <= 0) break;
    whole[i] += 1;
  }
  return whole;
}

export function generateShareholders(options: { seed: number; first: string; until: string }): VenueEquity {
  const random = createRandom(options.seed, 'shareholders');
  const span = Math.max(1, daysBetween(options.first, options.until));
  const dayIn = (from: number, to: number) => addDays(options.first, Math.min(span, random.int(from, Math.max(from, to))));

  // Two founders hold the most; later partners join over the first year.
  const weights = NAMES.map((_, i) => (LEFT.has(i) ? 0 : i === 0 ? 30 : i === 1 ? 18 : random.int(2, 6)));
  const ratios = shareOut(weights, 10_000);
  const shareholders = NAMES.map((name, i): VenueShareholder => {
    const ratio = ratios[i] / 100;
    return {
      name,
      phone: `1${random.pick(['38', '39', '58', '86', '77'])}${String(random.int(0, 99_999_999)).padStart(8, '0')}`,
      joinDate: i < 2 ? options.first : dayIn(0, Math.min(span, 360)),
      enabled: !LEFT.has(i),
      note: i < 2 ? '创始股东' : LEFT.has(i) ? '已退出，股份转让给其他股东' : '',
      ratio,
      capital: Math.round(ratio * 20_000),
    };
  });

  const entries: VenueEquityEntry[] = shareholders.map((s, holder) => ({ holder, date: s.joinDate, kind: 'capital' as const, amount: s.capital || 50_000, note: '入股出资' }));
  // The movements' holders and days first, then their kinds in date order, so that a repayment
  // never comes before the draw it repays.
  const moments = Array.from({ length: EQUITY_MOVEMENTS - entries.length }, () => {
    const holder = random.int(0, SHAREHOLDERS - 1);
    return { holder, date: dayIn(daysBetween(options.first, shareholders[holder].joinDate), span) };
  }).sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
  const open = new Map<number, number>();
  for (const { holder, date } of moments) {
    const owed = open.get(holder) ?? 0;
    if (owed > 0 && random.chance(0.55)) {
      const fen = random.chance(0.6) ? owed : Math.max(1, Math.round(owed * random.between(0.2, 0.8)));
      open.set(holder, owed - fen);
      entries.push({ holder, date, kind: 'repay', amount: fen / 100, note: '归还预支' });
    } else if (random.chance(0.08)) {
      entries.push({ holder, date, kind: 'adjust', amount: random.int(1, 40) * 50, note: '对账调整' });
    } else {
      const fen = random.int(20, 400) * 5000 + random.int(0, 99);
      open.set(holder, owed + fen);
      entries.push({ holder, date, kind: 'draw', amount: fen / 100, note: random.pick(['家里急用', '个人周转', '买车首付', '临时借款']) });
    }
  }
  entries.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));

  // A dividend each year in early April, once the books of the year before are closed.
  const dividends: VenueDividend[] = [];
  for (let year = Number(options.first.slice(0, 4)) + 1; `${year}-04-08` <= options.until; year++) {
    dividends.push({ date: `${year}-04-08`, total: random.int(30, 90) * 10_000 + random.int(0, 99) / 100, note: `${year - 1} 年度分红` });
  }
  return { shareholders, entries, dividends };
}
