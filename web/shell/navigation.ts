// The navigation of the signed-in app: the sidebar's entries with the permissions that show
// them, the view titles, and the navigation state with its remembered tabs.

import {
  Crown,
  LayoutDashboard,
  type LucideIcon,
  Package,
  Settings,
  Shield,
  Users,
  Wallet,
  Zap,
} from 'lucide-react';
import { PERM } from '../auth/permissions';

export type ViewId =
  | 'dashboard'
  | 'revenue'
  | 'finance'
  | 'users'
  | 'staff'
  | 'purchase'
  | 'electric'
  | 'shareholder'
  | 'config'
  | 'auth';

export const VIEW_TITLES: Readonly<Record<ViewId, string>> = {
  dashboard: '数据总览',
  revenue: '营收分析',
  finance: '财务信息',
  users: '用户管理',
  staff: '员工管理',
  purchase: '进货管理',
  electric: '电费管理',
  shareholder: '股东管理',
  config: '门店配置',
  auth: '权限管理',
};

export function viewTitle(view: string): string {
  return VIEW_TITLES[view as ViewId] ?? VIEW_TITLES.dashboard;
}

export interface NavSubItem {
  title: string;
  view: ViewId;
  tab?: string;
  perm?: string;
}

export interface NavEntry extends NavSubItem {
  icon: LucideIcon;
  /** Expanded when the sidebar first shows. */
  defaultOpen?: boolean;
  items: readonly NavSubItem[];
}

const sub = (view: ViewId, perm: string, pairs: ReadonlyArray<[string, string]>): NavSubItem[] =>
  pairs.map(([title, tab]) => ({ title, view, tab, perm }));

export const navMain: readonly NavEntry[] = [
  {
    title: '仪表盘',
    view: 'dashboard',
    perm: PERM.DASHBOARD_VIEW,
    icon: LayoutDashboard,
    defaultOpen: true,
    items: [
      { title: '实时概览', view: 'dashboard', perm: PERM.DASHBOARD_VIEW },
      { title: '营收分析', view: 'revenue', perm: PERM.FINANCE_REPORT },
    ],
  },
  {
    title: '员工管理',
    view: 'staff',
    perm: PERM.STAFF_VIEW,
    icon: Users,
    items: [
      { title: '员工档案', view: 'staff', tab: 'profile', perm: PERM.STAFF_VIEW },
      { title: '排班表', view: 'staff', tab: 'schedule', perm: PERM.STAFF_SCHEDULE },
      { title: '工资表', view: 'staff', tab: 'payroll', perm: PERM.STAFF_PAYROLL },
      { title: '审批', view: 'staff', tab: 'approval', perm: PERM.STAFF_APPLY },
    ],
  },
  {
    title: '进货管理',
    view: 'purchase',
    perm: PERM.PURCHASE_VIEW,
    icon: Package,
    items: sub('purchase', PERM.PURCHASE_VIEW, [
      ['进货单', 'list'],
      ['供应商', 'suppliers'],
      ['进货统计', 'stats'],
    ]),
  },
  {
    title: '电费管理',
    view: 'electric',
    perm: PERM.ELECTRIC_VIEW,
    icon: Zap,
    items: sub('electric', PERM.ELECTRIC_VIEW, [
      ['电费单', 'bills'],
      ['抄表记录', 'readings'],
      ['用电统计', 'stats'],
      ['电表设置', 'meters'],
    ]),
  },
  {
    title: '股东管理',
    view: 'shareholder',
    perm: PERM.SHAREHOLDER_VIEW,
    icon: Crown,
    items: sub('shareholder', PERM.SHAREHOLDER_VIEW, [
      ['股东总览', 'overview'],
      ['股东档案', 'profile'],
      ['往来台账', 'ledger'],
      ['分红', 'dividend'],
    ]),
  },
  {
    title: '财务信息',
    view: 'finance',
    tab: 'overview',
    perm: PERM.FINANCE_VIEW,
    icon: Wallet,
    items: [
      { title: '财务概览', view: 'finance', tab: 'overview', perm: PERM.FINANCE_VIEW },
      { title: '收支明细', view: 'finance', tab: 'records', perm: PERM.FINANCE_VIEW },
      { title: '支出分类', view: 'finance', tab: 'expense', perm: PERM.FINANCE_VIEW },
      { title: '账户管理', view: 'finance', tab: 'accounts', perm: PERM.FINANCE_ACCOUNTS },
      { title: '应收应付', view: 'finance', tab: 'settlement', perm: PERM.FINANCE_VIEW },
      { title: '财务报表', view: 'finance', tab: 'reports', perm: PERM.FINANCE_REPORT },
    ],
  },
];

export const navSecondary: readonly NavEntry[] = [
  { title: '门店配置', view: 'config', perm: PERM.SYSTEM_CONFIG, icon: Settings, items: [] },
  { title: '权限管理', view: 'auth', perm: PERM.SYSTEM_AUTH, icon: Shield, items: [] },
];

const allowed = (perms: ReadonlySet<string>, perm?: string) => !perm || perms.has(perm);

/**
 * The entries the user may see, each with only the sub-items the user may see. An entry stays
 * when it has sub-items left or has a view of its own.
 */
export function visibleNav(entries: readonly NavEntry[], perms: ReadonlySet<string>): NavEntry[] {
  return entries
    .filter((entry) => allowed(perms, entry.perm))
    .map((entry) => ({ ...entry, items: entry.items.filter((item) => allowed(perms, item.perm)) }))
    .filter((entry) => entry.items.length > 0 || Boolean(entry.view));
}

// ---- navigation state -------------------------------------------------------------------------

export interface NavState {
  view: string;
  financeTab: string;
  staffTab: string;
  purchaseTab: string;
  electricTab: string;
  shareholderTab: string;
}

export const INITIAL_NAV: NavState = {
  view: 'dashboard',
  financeTab: 'overview',
  staffTab: 'profile',
  purchaseTab: 'list',
  electricTab: 'bills',
  shareholderTab: 'overview',
};

const TAB_FIELD: Readonly<Record<string, keyof NavState>> = {
  staff: 'staffTab',
  purchase: 'purchaseTab',
  electric: 'electricTab',
  shareholder: 'shareholderTab',
};

/** The field that remembers the tab of a view: its own for four views, the finance tab otherwise. */
function tabField(view: string): keyof NavState {
  return TAB_FIELD[view] ?? 'financeTab';
}

export function navigateTo(state: NavState, view: string, tab?: string): NavState {
  const next = { ...state, view };
  if (tab) next[tabField(view)] = tab;
  return next;
}

/** The tab the sidebar highlights for the current view. */
export function activeTab(state: NavState): string {
  return state[tabField(state.view)];
}
