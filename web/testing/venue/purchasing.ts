// The venue's purchasing: 40 suppliers of cigarettes, drinks, snacks, noodles and supplies, and
// about 1,500 orders over the three years (1–5 lines, numbered by day). Orders are stocked in on
// their day and settled by their supplier's terms; a few are cancelled; the last fortnight still
// holds drafts and stocked-in orders not yet paid (the payables). Each settlement is booked in
// the ledger as "商品进货" with the note "{code} · {supplier}", and the order names that record.
// Records are in the data service's wire form, fields in the order the web UI sends them.

import { addDays, chinaInstant, daysBetween, parseDate, zhDateTime } from './calendar';
import type { OuterBooking, VenueFinanceRecord } from './finance';
import { createRandom, type Random } from './random';

export interface VenueSupplier {
  id: string;
  name: string;
  contact: string;
  phone: string;
  settlement: '现结' | '月结15天' | '月结30天' | '货到付款';
  note: string;
}

export interface VenuePurchaseLine {
  name: string;
  qty: number;
  unit: string;
  price: number;
  subtotal: number;
}

export interface VenuePurchase {
  id: string;
  code: string;
  date: string;
  supplierId: string;
  items: VenuePurchaseLine[];
  total: number;
  status: '草稿' | '已入库' | '已取消';
  settleStatus: '未结账' | '已结账';
  note: string;
  createdBy: string;
  createdAt: string;
  confirmedBy: string | null;
  confirmedAt: string | null;
  settledBy: string | null;
  settledAt: string | null;
  settleAccountId: string | null;
  financeRecordId: string | null;
}

type Trade = 'tobacco' | 'drinks' | 'snacks' | 'noodles' | 'supplies';

/** What each trade sells: name, unit, lowest and highest unit price in fen. */
const CATALOGUE: Record<Trade, ReadonlyArray<readonly [string, string, number, number]>> = {
  tobacco: [
    ['中华（硬）', '条', 45_000, 48_000],
    ['芙蓉王（硬）', '条', 24_000, 25_500],
    ['黄鹤楼（软蓝）', '条', 18_500, 19_800],
    ['利群（新版）', '条', 14_500, 15_500],
    ['白沙（精品）', '条', 9_800, 10_500],
    ['玉溪（软）', '条', 22_000, 23_500],
  ],
  drinks: [
    ['红牛维生素饮料', '箱', 11_800, 12_800],
    ['东鹏特饮', '箱', 6_600, 7_200],
    ['可口可乐 330ml', '箱', 4_300, 4_800],
    ['雪碧 330ml', '箱', 4_300, 4_800],
    ['农夫山泉 550ml', '箱', 2_350, 2_600],
    ['雪花勇闯天涯', '箱', 5_400, 6_200],
    ['青岛纯生', '箱', 8_800, 9_600],
    ['元气森林气泡水', '箱', 6_900, 7_600],
  ],
  snacks: [
    ['乐事薯片', '箱', 9_600, 10_800],
    ['旺旺雪饼', '箱', 5_800, 6_400],
    ['卫龙辣条', '箱', 7_200, 8_100],
    ['双汇火腿肠', '箱', 8_800, 9_700],
    ['奥利奥饼干', '箱', 11_200, 12_300],
    ['瓜子（散装）', '斤', 1_150, 1_480],
  ],
  noodles: [
    ['康师傅红烧牛肉面', '箱', 5_400, 5_900],
    ['统一老坛酸菜面', '箱', 5_300, 5_800],
    ['今麦郎一桶半', '箱', 4_600, 5_200],
    ['自热米饭', '箱', 11_500, 12_800],
  ],
  supplies: [
    ['一次性纸杯', '箱', 3_800, 4_500],
    ['抽纸', '箱', 5_200, 6_100],
    ['垃圾袋', '卷', 345, 425],
    ['键盘清洁湿巾', '包', 1_250, 1_380],
    ['酒店洗漱套装', '套', 185, 235],
  ],
};

const TRADES: ReadonlyArray<{ trade: Trade; count: number; names: readonly string[] }> = [
  { trade: 'tobacco', count: 6, names: ['城东烟草配送站', '芙蓉烟草专卖店', '新街烟酒批发', '湘烟便利直供', '金叶烟草配送', '老街烟酒行'] },
  { trade: 'drinks', count: 10, names: ['华润雪花啤酒经销', '青岛啤酒城区代理', '百威英博直营', '红牛维他命饮料', '东鹏饮料城区经销', '可口可乐装瓶商', '农夫山泉城东经销', '元气森林区域仓', '康师傅饮品经销', '怡宝城北配送'] },
  { trade: 'snacks', count: 10, names: ['鑫源商贸', '永辉批发', '旺旺食品直供', '卫龙食品经销', '乐事零食批发', '好又多批发部', '万家福食品', '惠民副食批发', '阿明零食仓', '兴隆干货行'] },
  { trade: 'noodles', count: 6, names: ['康师傅经销部', '统一企业经销', '今麦郎城区代理', '白象食品经销', '城南粮油副食', '自热食品直供'] },
  { trade: 'supplies', count: 8, names: ['洁美日化批发', '心相印纸品经销', '宏发塑料制品', '酒店用品城', '晨光办公用品', '清风纸业直供', '蓝月亮日化经销', '佳佳清洁用品'] },
];

const CONTACT_SURNAMES = ['王', '李', '张', '刘', '陈', '杨', '黄', '赵', '周', '吴', '徐', '孙'];
const SETTLEMENTS: readonly VenueSupplier['settlement'][] = ['现结', '月结15天', '月结30天', '货到付款'];
const SETTLE_AFTER: Record<VenueSupplier['settlement'], [number, number]> = { 现结: [0, 0], 货到付款: [0, 1], 月结15天: [10, 18], 月结30天: [20, 35] };

const fenText = (fen: number) => fen / 100;

/** qty × price in fen, half up, from a quantity in tenths and a price in tenths of a fen. */
function subtotalFen(qtyTenths: number, priceMilli: number): number {
  // qty/10 × price/1000 yuan = qtyTenths × priceMilli / 10,000 yuan = … / 100 fen.
  return Math.floor((qtyTenths * priceMilli + 50) / 100);
}

function shuffled<T>(random: Random, items: readonly T[]): T[] {
  const out = [...items];
  for (let i = out.length - 1; i > 0; i--) {
    const j = random.int(0, i);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

function suppliersOf(random: Random, firstDay: string): { suppliers: VenueSupplier[]; trades: Map<string, Trade> } {
  const suppliers: VenueSupplier[] = [];
  const trades = new Map<string, Trade>();
  const { year, month, day } = parseDate(firstDay);
  let ms = chinaInstant(year, month, day, 9 * 3600) - 400 * 86_400_000;
  for (const { trade, count, names } of TRADES) {
    for (let i = 0; i < count; i++) {
      ms += random.int(3_600_000, 20 * 86_400_000);
      const id = `sup_${ms.toString(36)}`;
      const settlement = trade === 'tobacco' ? '现结' : random.pick(SETTLEMENTS);
      suppliers.push({
        id,
        name: names[i],
        contact: `${random.pick(CONTACT_SURNAMES)}${random.pick(['经理', '老板', '师傅', '姐', '哥'])}`,
        phone: `1${random.pick(['35', '38', '39', '58', '86', '88'])}${String(random.int(0, 99_999_999)).padStart(8, '0')}`,
        settlement,
        note: random.chance(0.25) ? random.pick(['周二、周五送货', '满 2000 免运费', '需提前一天下单', '发票随货']) : '',
      });
      trades.set(id, trade);
    }
  }
  return { suppliers, trades };
}

export function generatePurchasing(options: {
  seed: number;
  /** First and last day written. */
  first: string;
  until: string;
  /** Display names of who writes orders (the manager) and who pays them (the bookkeeper). */
  buyer: string;
  payer: string;
}): { suppliers: VenueSupplier[]; purchases: VenuePurchase[]; bookings: OuterBooking[] } {
  const random = createRandom(options.seed, 'purchasing');
  const { suppliers, trades } = suppliersOf(random, options.first);
  // Busy trades are ordered from more often: drinks and snacks every few days, supplies rarely.
  const weight: Record<Trade, number> = { tobacco: 3, drinks: 4, snacks: 3, noodles: 2, supplies: 1 };
  const weights = suppliers.map((s) => weight[trades.get(s.id)!]);
  const purchases: VenuePurchase[] = [];
  const bookings: OuterBooking[] = [];
  const days = daysBetween(options.first, options.until);
  const usedIds = new Set<string>();

  for (let offset = 0; offset <= days; offset++) {
    const date = addDays(options.first, offset);
    const { year, month, day } = parseDate(date);
    const orders = random.poisson(1.42);
    for (let n = 1; n <= orders; n++) {
      const supplier = random.weighted(suppliers, weights);
      const catalogue = CATALOGUE[trades.get(supplier.id)!];
      const lines = Math.min(catalogue.length, random.weighted([1, 2, 3, 4, 5], [22, 30, 26, 14, 8]));
      const picked = shuffled(random, catalogue).slice(0, lines);
      const items: VenuePurchaseLine[] = picked.map(([name, unit, low, high]) => {
        const loose = unit === '斤';
        const qtyTenths = loose ? random.int(20, 150) * 5 : random.int(1, unit === '条' ? 8 : 12) * 10;
        // Prices in tenths of a fen now and then (wholesale lists quote 12.345).
        const priceMilli = random.int(low, high) * 10 + (random.chance(0.08) ? random.int(1, 9) : 0);
        return { name, qty: qtyTenths / 10, unit, price: priceMilli / 1000, subtotal: fenText(subtotalFen(qtyTenths, priceMilli)) };
      });
      const totalFen = items.reduce((sum, line) => sum + Math.round(line.subtotal * 100), 0);

      const createdSeconds = random.int(9 * 3600, 16 * 3600);
      let ms = chinaInstant(year, month, day, createdSeconds) + random.int(0, 999);
      while (usedIds.has(`po_${ms.toString(36)}`)) ms += 1;
      const id = `po_${ms.toString(36)}`;
      usedIds.add(id);
      const code = `PO-${date.replaceAll('-', '')}-${String(n).padStart(2, '0')}`;

      const age = daysBetween(date, options.until);
      const cancelled = random.chance(0.03);
      const [afterLow, afterHigh] = SETTLE_AFTER[supplier.settlement];
      const settleDate = addDays(date, random.int(afterLow, afterHigh));
      const draft = !cancelled && age < 3 && random.chance(0.4);
      const settled = !cancelled && !draft && settleDate <= options.until && random.chance(age < 14 ? 0.5 : 1);
      const confirmedSeconds = Math.min(22 * 3600, createdSeconds + random.int(1800, 4 * 3600));
      const settleSeconds = settleDate === date ? Math.min(23 * 3600, confirmedSeconds + 600) : random.int(10 * 3600, 17 * 3600);
      const order: VenuePurchase = {
        id,
        code,
        date,
        supplierId: supplier.id,
        items,
        total: fenText(totalFen),
        status: cancelled ? '已取消' : draft ? '草稿' : '已入库',
        settleStatus: settled ? '已结账' : '未结账',
        note: cancelled ? random.pick(['供应商缺货', '重复下单', '价格未谈妥']) : random.chance(0.15) ? random.pick(['含赠品 1 箱', '月底对账', '夜班签收', '部分临期已退回']) : '',
        createdBy: options.buyer,
        createdAt: zhDateTime(date, createdSeconds),
        confirmedBy: draft || cancelled ? null : options.buyer,
        confirmedAt: draft || cancelled ? null : zhDateTime(date, confirmedSeconds),
        settledBy: settled ? options.payer : null,
        settledAt: settled ? zhDateTime(settleDate, settleSeconds) : null,
        settleAccountId: null,
        financeRecordId: null,
      };
      purchases.push(order);
      if (settled) {
        bookings.push({
          ref: id,
          date: settleDate,
          at: settleSeconds,
          kind: 'expense',
          item: '商品进货',
          fen: totalFen,
          note: `${code} · ${supplier.name}`,
          accounts: ['wechat', 'alipay', 'bank', 'company', 'cash'],
        });
      }
    }
  }
  return { suppliers, purchases, bookings };
}

/** Names the ledger's record and account on each settled order. */
export function linkPurchases(purchases: VenuePurchase[], booked: ReadonlyMap<string, VenueFinanceRecord>): void {
  for (const order of purchases) {
    const record = booked.get(order.id);
    if (!record) continue;
    order.financeRecordId = record.id;
    order.settleAccountId = record.account;
  }
}
