// The fixed table of expense categories: six major categories with their minor items, in
// display order. The ledger matches categories by name.

export interface CategoryMeta {
  id: string;
  name: string;
  desc: string;
  /** Key of the category's icon (mapped to an icon component by the views). */
  iconName: 'zap' | 'users' | 'package' | 'wrench' | 'gamepad' | 'landmark';
  children: readonly string[];
}

export const CATEGORY_META: readonly CategoryMeta[] = [
  { id: 'fixed', name: '固定运营', desc: '水电、网络等日常固定开销', iconName: 'zap', children: ['电费', '水费', '网络宽带'] },
  { id: 'hr', name: '人力成本', desc: '员工薪酬及相关支出', iconName: 'users', children: ['员工工资', '工资预支', '奖金补贴'] },
  { id: 'goods', name: '商品采购', desc: '超市商品、酒水等进货', iconName: 'package', children: ['商品货款', '商品进货', '酒水采购'] },
  { id: 'maintain', name: '设备维护', desc: '机器维修、店面装修', iconName: 'wrench', children: ['装修', '维修'] },
  { id: 'platform', name: '平台内容', desc: '游戏特权、点卡等', iconName: 'gamepad', children: ['游戏特权', '点卡采购'] },
  { id: 'capital', name: '资金往来', desc: '股东预支、报销等', iconName: 'landmark', children: ['股东预支', '报销', '备用金'] },
];

export const CATEGORY_NAMES: readonly string[] = CATEGORY_META.map((c) => c.name);

export function categoryByName(name: string | undefined): CategoryMeta | undefined {
  return CATEGORY_META.find((c) => c.name === name);
}

/** Income categories offered when the store configuration names none. */
export const DEFAULT_INCOME_ITEMS: readonly string[] = ['网费收入', '商品零售', '酒店房费', '美团收入', '抖音收入', '岚溪收入'];
