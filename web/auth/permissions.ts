// The permission vocabulary, its grouping for display, and the five built-in roles.

export const PERM = {
  DASHBOARD_VIEW: 'dashboard:view',
  FINANCE_VIEW: 'finance:view',
  FINANCE_EDIT: 'finance:edit',
  FINANCE_ACCOUNTS: 'finance:accounts',
  FINANCE_REPORT: 'finance:report',
  FINANCE_AUDIT: 'finance:audit',
  GOODS_VIEW: 'goods:view',
  GOODS_EDIT: 'goods:edit',
  MEMBER_VIEW: 'member:view',
  MEMBER_EDIT: 'member:edit',
  MEMBER_RECHARGE: 'member:recharge',
  CASHIER_USE: 'cashier:use',
  CASHIER_DISCOUNT: 'cashier:discount',
  CASHIER_REFUND: 'cashier:refund',
  MACHINE_VIEW: 'machine:view',
  MACHINE_CONTROL: 'machine:control',
  STAFF_VIEW: 'staff:view',
  STAFF_MANAGE: 'staff:manage',
  STAFF_SCHEDULE: 'staff:schedule',
  STAFF_PAYROLL: 'staff:payroll',
  STAFF_APPLY: 'staff:apply',
  STAFF_APPROVE: 'staff:approve',
  PURCHASE_VIEW: 'purchase:view',
  PURCHASE_CREATE: 'purchase:create',
  PURCHASE_CONFIRM: 'purchase:confirm',
  SUPPLIER_MANAGE: 'supplier:manage',
  ELECTRIC_VIEW: 'electric:view',
  ELECTRIC_READ: 'electric:read',
  ELECTRIC_PAY: 'electric:pay',
  ELECTRIC_CONFIG: 'electric:config',
  SHAREHOLDER_VIEW: 'shareholder:view',
  SHAREHOLDER_EDIT: 'shareholder:edit',
  SHAREHOLDER_DISTRIBUTE: 'shareholder:distribute',
  AI_USE: 'ai:use',
  AI_QUERY: 'ai:query',
  AI_EXECUTE: 'ai:execute',
  USER_MANAGE: 'user:manage',
  SYSTEM_SETTING: 'system:setting',
  SYSTEM_CONFIG: 'system:config',
  SYSTEM_AUTH: 'system:auth',
} as const;

export type PermKey = keyof typeof PERM;
export type Perm = (typeof PERM)[PermKey];

/** Every permission value, in declaration order. */
export const ALL_PERMS: readonly Perm[] = Object.values(PERM);

export const PERM_LABELS: Readonly<Record<Perm, string>> = {
  [PERM.DASHBOARD_VIEW]: '查看数据总览',
  [PERM.FINANCE_VIEW]: '查看财务',
  [PERM.FINANCE_EDIT]: '记账 / 改账',
  [PERM.FINANCE_ACCOUNTS]: '查看账户余额',
  [PERM.FINANCE_REPORT]: '查看报表 / 导出',
  [PERM.FINANCE_AUDIT]: '查看操作日志',
  [PERM.GOODS_VIEW]: '查看商品',
  [PERM.GOODS_EDIT]: '管理商品',
  [PERM.MEMBER_VIEW]: '查看会员',
  [PERM.MEMBER_EDIT]: '管理会员',
  [PERM.MEMBER_RECHARGE]: '会员充值',
  [PERM.CASHIER_USE]: '使用收银台',
  [PERM.CASHIER_DISCOUNT]: '改价 / 打折',
  [PERM.CASHIER_REFUND]: '退款',
  [PERM.MACHINE_VIEW]: '查看机位',
  [PERM.MACHINE_CONTROL]: '上机 / 下机',
  [PERM.STAFF_VIEW]: '查看员工',
  [PERM.STAFF_MANAGE]: '管理员工档案',
  [PERM.STAFF_SCHEDULE]: '编辑排班',
  [PERM.STAFF_PAYROLL]: '查看工资表',
  [PERM.STAFF_APPLY]: '提交员工申请',
  [PERM.STAFF_APPROVE]: '审批员工申请',
  [PERM.PURCHASE_VIEW]: '查看进货单',
  [PERM.PURCHASE_CREATE]: '新建进货单',
  [PERM.PURCHASE_CONFIRM]: '确认入库',
  [PERM.SUPPLIER_MANAGE]: '供应商管理',
  [PERM.ELECTRIC_VIEW]: '查看电费表',
  [PERM.ELECTRIC_READ]: '抄表',
  [PERM.ELECTRIC_PAY]: '电费缴费',
  [PERM.ELECTRIC_CONFIG]: '配置电表',
  [PERM.SHAREHOLDER_VIEW]: '查看股东与股权',
  [PERM.SHAREHOLDER_EDIT]: '管理股东档案',
  [PERM.SHAREHOLDER_DISTRIBUTE]: '执行分红',
  [PERM.AI_USE]: '使用 AI 助手',
  [PERM.AI_QUERY]: '助手查询数据',
  [PERM.AI_EXECUTE]: '助手执行操作',
  [PERM.USER_MANAGE]: '用户管理',
  [PERM.SYSTEM_SETTING]: '系统设置',
  [PERM.SYSTEM_CONFIG]: '门店配置',
  [PERM.SYSTEM_AUTH]: '权限管理',
};

export interface PermGroup {
  key: string;
  title: string;
  desc: string;
  perms: readonly Perm[];
}

/** The order and grouping in which every permission editor shows the keys. */
export const PERM_GROUPS: readonly PermGroup[] = [
  {
    key: 'dashboard',
    title: '数据总览',
    desc: '进入软件后第一眼看到的页面',
    perms: [PERM.DASHBOARD_VIEW],
  },
  {
    key: 'finance',
    title: '财务信息',
    desc: '账目、报表、账户余额——涉及钱，谨慎授予',
    perms: [
      PERM.FINANCE_VIEW,
      PERM.FINANCE_EDIT,
      PERM.FINANCE_ACCOUNTS,
      PERM.FINANCE_REPORT,
      PERM.FINANCE_AUDIT,
    ],
  },
  {
    key: 'cashier',
    title: '收银 / 会员',
    desc: '前台收银与会员业务',
    perms: [
      PERM.CASHIER_USE,
      PERM.CASHIER_DISCOUNT,
      PERM.CASHIER_REFUND,
      PERM.MEMBER_VIEW,
      PERM.MEMBER_EDIT,
      PERM.MEMBER_RECHARGE,
    ],
  },
  {
    key: 'machine',
    title: '机位 / 商品',
    desc: '上机下机、商品与库存',
    perms: [PERM.MACHINE_VIEW, PERM.MACHINE_CONTROL, PERM.GOODS_VIEW, PERM.GOODS_EDIT],
  },
  {
    key: 'staff',
    title: '员工管理',
    desc: '档案、排班、工资、审批',
    perms: [
      PERM.STAFF_VIEW,
      PERM.STAFF_MANAGE,
      PERM.STAFF_SCHEDULE,
      PERM.STAFF_PAYROLL,
      PERM.STAFF_APPLY,
      PERM.STAFF_APPROVE,
    ],
  },
  {
    key: 'purchase',
    title: '进货管理',
    desc: '进货单、入库确认与供应商——入库结账会记一笔支出',
    perms: [PERM.PURCHASE_VIEW, PERM.PURCHASE_CREATE, PERM.PURCHASE_CONFIRM, PERM.SUPPLIER_MANAGE],
  },
  {
    key: 'electric',
    title: '电费管理',
    desc: '抄表、缴费与电表设置',
    perms: [PERM.ELECTRIC_VIEW, PERM.ELECTRIC_READ, PERM.ELECTRIC_PAY, PERM.ELECTRIC_CONFIG],
  },
  {
    key: 'shareholder',
    title: '股东 / 股权',
    desc: '持股比例、股东往来与分红——涉及所有者权益，默认只给老板',
    perms: [PERM.SHAREHOLDER_VIEW, PERM.SHAREHOLDER_EDIT, PERM.SHAREHOLDER_DISTRIBUTE],
  },
  {
    key: 'ai',
    title: 'AI 助手',
    desc: '问功能怎么用 / 让助手代查代做',
    perms: [PERM.AI_USE, PERM.AI_QUERY, PERM.AI_EXECUTE],
  },
  {
    key: 'system',
    title: '系统管理',
    desc: '用户、门店配置、权限管理——一般只给老板',
    perms: [PERM.USER_MANAGE, PERM.SYSTEM_SETTING, PERM.SYSTEM_CONFIG, PERM.SYSTEM_AUTH],
  },
];

export interface Role {
  id: string;
  name: string;
  desc: string;
  perms: string[];
  builtin: boolean;
  enabled: boolean;
  level: number;
  store: string | null;
  creatorId: string | null;
  createdAt: string;
}

const MANAGER_PERMS: readonly Perm[] = [
  PERM.DASHBOARD_VIEW,
  PERM.FINANCE_VIEW,
  PERM.FINANCE_EDIT,
  PERM.FINANCE_ACCOUNTS,
  PERM.FINANCE_REPORT,
  PERM.GOODS_VIEW,
  PERM.GOODS_EDIT,
  PERM.MEMBER_VIEW,
  PERM.MEMBER_EDIT,
  PERM.MEMBER_RECHARGE,
  PERM.CASHIER_USE,
  PERM.CASHIER_DISCOUNT,
  PERM.MACHINE_VIEW,
  PERM.MACHINE_CONTROL,
  PERM.STAFF_VIEW,
  PERM.STAFF_MANAGE,
  PERM.STAFF_SCHEDULE,
  PERM.STAFF_APPLY,
  PERM.STAFF_APPROVE,
  PERM.PURCHASE_VIEW,
  PERM.PURCHASE_CREATE,
  PERM.PURCHASE_CONFIRM,
  PERM.SUPPLIER_MANAGE,
  PERM.ELECTRIC_VIEW,
  PERM.ELECTRIC_READ,
  PERM.ELECTRIC_PAY,
  PERM.ELECTRIC_CONFIG,
  PERM.AI_USE,
  PERM.AI_QUERY,
  PERM.AI_EXECUTE,
];

function builtin(id: string, name: string, desc: string, level: number, perms: readonly Perm[]): Role {
  return {
    id,
    name,
    desc,
    perms: [...perms],
    builtin: true,
    enabled: true,
    level,
    store: null,
    creatorId: null,
    createdAt: '',
  };
}

export const BUILTIN_ROLES: readonly Role[] = [
  builtin('owner', '老板', '全部权限，可管理用户与系统设置', 0, ALL_PERMS),
  builtin('manager', '店长', '管理本店全部业务，不含用户管理与系统设置', 10, MANAGER_PERMS),
  builtin('cashier', '收银员', '收银、会员充值，看不到利润与报表', 20, [
    PERM.DASHBOARD_VIEW,
    PERM.CASHIER_USE,
    PERM.MEMBER_VIEW,
    PERM.MEMBER_RECHARGE,
    PERM.GOODS_VIEW,
    PERM.MACHINE_VIEW,
    PERM.MACHINE_CONTROL,
    PERM.STAFF_VIEW,
    PERM.PURCHASE_VIEW,
    PERM.ELECTRIC_VIEW,
    PERM.ELECTRIC_READ,
    PERM.AI_USE,
    PERM.AI_QUERY,
  ]),
  builtin('technician', '网管', '机位维护与商品库存，不涉及资金', 20, [
    PERM.DASHBOARD_VIEW,
    PERM.MACHINE_VIEW,
    PERM.MACHINE_CONTROL,
    PERM.GOODS_VIEW,
    PERM.GOODS_EDIT,
    PERM.PURCHASE_VIEW,
    PERM.AI_USE,
  ]),
  builtin('accountant', '财务', '账务处理与报表，不能操作收银', 20, [
    PERM.DASHBOARD_VIEW,
    PERM.FINANCE_VIEW,
    PERM.FINANCE_EDIT,
    PERM.FINANCE_ACCOUNTS,
    PERM.FINANCE_REPORT,
    PERM.FINANCE_AUDIT,
    PERM.STAFF_VIEW,
    PERM.STAFF_PAYROLL,
    PERM.STAFF_APPLY,
    PERM.PURCHASE_VIEW,
    PERM.PURCHASE_CONFIRM,
    PERM.ELECTRIC_VIEW,
    PERM.ELECTRIC_PAY,
    PERM.AI_USE,
    PERM.AI_QUERY,
  ]),
];

/** (role ∪ extra) − denied: a denied key wins over both the role and the extras. */
export function combinePerms(
  rolePerms: Iterable<string>,
  extra: Iterable<string> = [],
  denied: Iterable<string> = [],
): Set<string> {
  const set = new Set<string>(rolePerms);
  for (const key of extra) set.add(key);
  for (const key of denied) set.delete(key);
  return set;
}
