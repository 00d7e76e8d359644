// The venue's ten money accounts: the service's own "company" account and nine more, each with
// an id made the way the web UI makes one ("acc_" + milliseconds in base 36 + four characters).

import { chinaInstant } from './calendar';
import { createRandom } from './random';

export type AccountKind = '银行账户' | '对公账户' | '微信' | '支付宝' | '现金' | '备用金' | '其他';

export interface VenueAccount {
  id: string;
  name: string;
  kind: AccountKind;
  /** Opening balance in yuan (whole fen). */
  opening: number;
  enabled: boolean;
  sortOrder: number;
}

/** The roles the finance module books to; each names one account of the list. */
export type AccountRole =
  | 'company'
  | 'cash'
  | 'wechat'
  | 'alipay'
  | 'bank'
  | 'meituan'
  | 'douyin'
  | 'petty'
  | 'hotelBank'
  | 'hotelCash';

export type AccountsByRole = Readonly<Record<AccountRole, string>>;

/** The account the data service creates by itself. */
export const COMPANY_ACCOUNT: VenueAccount = {
  id: 'company',
  name: '公司账户',
  kind: '对公账户',
  opening: 0,
  enabled: true,
  sortOrder: 0,
};

const PLAN: ReadonlyArray<{ role: AccountRole; name: string; kind: AccountKind; openingFen: number }> = [
  { role: 'cash', name: '前台现金', kind: '现金', openingFen: 300_000 },
  { role: 'wechat', name: '微信收款', kind: '微信', openingFen: 1_286_050 },
  { role: 'alipay', name: '支付宝收款', kind: '支付宝', openingFen: 532_080 },
  { role: 'bank', name: '工商银行(尾号 3821)', kind: '银行账户', openingFen: 18_600_000 },
  { role: 'meituan', name: '美团结算', kind: '其他', openingFen: 0 },
  { role: 'douyin', name: '抖音结算', kind: '其他', openingFen: 0 },
  { role: 'petty', name: '备用金', kind: '备用金', openingFen: 500_000 },
  { role: 'hotelBank', name: '招商银行(尾号 6650)', kind: '银行账户', openingFen: 6_500_000 },
  { role: 'hotelCash', name: '酒店前台现金', kind: '现金', openingFen: 150_000 },
];

/** The accounts, "company" first, set up on the last day before the month `opened`. */
export function generateAccounts(
  seed: number,
  opened: { year: number; month: number },
): { accounts: VenueAccount[]; byRole: AccountsByRole } {
  const random = createRandom(seed, 'accounts');
  const accounts: VenueAccount[] = [COMPANY_ACCOUNT];
  const byRole: Record<string, string> = { company: COMPANY_ACCOUNT.id };
  // Set up one after another on an afternoon before the first month.
  let seconds = 15 * 3600 + random.int(0, 1800);
  PLAN.forEach((plan, index) => {
    seconds += random.int(40, 240);
    const ms = chinaInstant(opened.year, opened.month, 0, seconds) + random.int(0, 999);
    const id = `acc_${ms.toString(36)}${random.base36(4)}`;
    accounts.push({ id, name: plan.name, kind: plan.kind, opening: plan.openingFen / 100, enabled: true, sortOrder: index + 1 });
    byRole[plan.role] = id;
  });
  return { accounts, byRole: byRole as AccountsByRole };
}
