import { isValidElement } from 'react';
import { describe, expect, it } from 'vitest';
import { effectivePerms } from '../auth/roles';
import { activeTab, INITIAL_NAV, navigateTo, navMain, navSecondary, visibleNav } from './navigation';
import { Gate, GATE_TEXT, routeView } from './routes';

/** "entry: sub-item, sub-item" for every entry the role sees, then the system entries. */
function sidebarOf(role: string): { main: string[]; secondary: string[] } {
  const perms = effectivePerms(role);
  return {
    main: visibleNav(navMain, perms).map((e) => `${e.title}: ${e.items.map((i) => i.title).join(', ')}`),
    secondary: visibleNav(navSecondary, perms).map((e) => e.title),
  };
}

const ALL_MAIN = [
  '仪表盘: 实时概览, 营收分析',
  '员工管理: 员工档案, 排班表, 工资表, 审批',
  '进货管理: 进货单, 供应商, 进货统计',
  '电费管理: 电费单, 抄表记录, 用电统计, 电表设置',
  '股东管理: 股东总览, 股东档案, 往来台账, 分红',
  '财务信息: 财务概览, 收支明细, 支出分类, 账户管理, 应收应付, 财务报表',
];

describe('the sidebar of each built-in role', () => {
  it.each([
    ['owner', ALL_MAIN, ['门店配置', '权限管理']],
    [
      'manager',
      [
        '仪表盘: 实时概览, 营收分析',
        '员工管理: 员工档案, 排班表, 审批',
        ALL_MAIN[2],
        ALL_MAIN[3],
        '财务信息: 财务概览, 收支明细, 支出分类, 账户管理, 应收应付, 财务报表',
      ],
      [],
    ],
    ['cashier', ['仪表盘: 实时概览', '员工管理: 员工档案', ALL_MAIN[2], ALL_MAIN[3]], []],
    ['technician', ['仪表盘: 实时概览', ALL_MAIN[2]], []],
    [
      'accountant',
      [
        '仪表盘: 实时概览, 营收分析',
        '员工管理: 员工档案, 工资表, 审批',
        ALL_MAIN[2],
        ALL_MAIN[3],
        ALL_MAIN[5],
      ],
      [],
    ],
    ['an unknown role', [], []],
  ])('%s', (role, main, secondary) => {
    expect(sidebarOf(role)).toEqual({ main, secondary });
  });

  it('an extra permission adds a sub-item, a denied one removes the whole entry', () => {
    const perms = effectivePerms('cashier', ['staff:payroll'], ['purchase:view']);
    const titles = visibleNav(navMain, perms).map((e) => `${e.title}: ${e.items.map((i) => i.title).join(', ')}`);
    expect(titles).toEqual(['仪表盘: 实时概览', '员工管理: 员工档案, 工资表', ALL_MAIN[3]]);
  });
});

describe('navigation state', () => {
  it.each([
    ['the shareholder ledger keeps the finance tab', 'shareholder', 'ledger', { shareholderTab: 'ledger', financeTab: 'overview' }, 'ledger'],
    ['the dashboard with a tab changes the finance tab', 'dashboard', 'records', { financeTab: 'records' }, 'records'],
    ['a staff tab is remembered on its own', 'staff', 'payroll', { staffTab: 'payroll', financeTab: 'overview' }, 'payroll'],
    ['no tab keeps the remembered one', 'electric', undefined, { electricTab: 'bills' }, 'bills'],
  ])('%s', (_, view, tab, expected, active) => {
    const next = navigateTo(INITIAL_NAV, view, tab);
    expect(next).toMatchObject({ view, ...expected });
    expect(activeTab(next)).toBe(active);
  });
});

describe('the permission gates', () => {
  /** The gate's text when the view is refused, else null (the view's own screen). */
  const gateOf = (role: string, view: string) => {
    const perms = effectivePerms(role);
    const node = routeView({ nav: { ...INITIAL_NAV, view }, can: (k) => perms.has(k), onNavigate: () => {} });
    return isValidElement<{ text: string }>(node) && node.type === Gate ? node.props.text : null;
  };

  it.each([
    ['cashier', 'auth', GATE_TEXT.auth],
    ['cashier', 'config', GATE_TEXT.config],
    ['cashier', 'shareholder', GATE_TEXT.shareholder],
    ['manager', 'shareholder', GATE_TEXT.shareholder],
    ['technician', 'electric', GATE_TEXT.electric],
    ['cashier', 'electric', null],
    ['owner', 'auth', null],
    ['owner', 'config', null],
    ['owner', 'shareholder', null],
    ['cashier', 'finance', null],
    ['cashier', 'somewhere', null],
  ])('%s opening %s', (role, view, gate) => {
    expect(gateOf(role, view)).toBe(gate);
  });
});
