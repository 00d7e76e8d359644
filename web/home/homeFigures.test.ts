import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { BUILTIN_ROLES } from '../auth/permissions';
import type { FinanceAccount } from '../money/accounts';
import type { FinanceRecord } from '../money/record';
import { purchaseStats, type PurchaseOrder } from '../operations/purchasing/purchasing';
import { todayText } from '../shell/dateRange';
import { accountBalance, buildDateIndex, homeModel, lastSevenDays, type HomeInputs, type HomeModel, type HomeModules } from './homeFigures';

let seq = 0;
const rec = (date: string, kind: 'income' | 'expense', amount: number, account = 'company'): FinanceRecord => ({
  id: `r${++seq}`,
  date,
  kind,
  item: kind === 'income' ? '网费收入' : '电费',
  amount,
  account,
  ...(kind === 'expense' ? { category: '固定运营' } : {}),
});
const account = (id: string, opening: number): FinanceAccount => ({ id, name: id, kind: '现金', opening, enabled: true, sortOrder: 0 });
const order = (status: string, total: number, settled = false) => ({ status, total, settleStatus: settled ? '已结账' : '未结账' }) as PurchaseOrder;

const MARCH = { from: '2026-03-01', to: '2026-03-31', label: '2026 年 3 月' };
const quiet: HomeModules = {
  staff: () => [],
  purchase: () => ({ count: 0, total: 0, unsettled: 0, payable: 0 }),
  electric: () => ({ meters: 0, totalUsage: 0, balance: 0, owedCount: 0, owedAmount: 0 }),
  settlement: () => ({ receivable: 0, payable: 0, overdue: 0, overdueAmount: 0 }),
};
const ALL = () => true;

function model(records: FinanceRecord[], over: Partial<Omit<HomeInputs, 'snapshot' | 'modules'>> & { modules?: Partial<HomeModules> } = {}): HomeModel {
  return homeModel({ snapshot: { records }, accounts: [], range: MARCH, today: '2026-03-15', online: true, can: ALL, ...over, modules: { ...quiet, ...over.modules } });
}
const kpiTexts = (m: HomeModel) => m.kpis.map((k) => [k.label, k.value, k.badge.text, k.caption]);
const rows = (m: HomeModel, key: string) => m.summaries.find((s) => s.key === key)?.rows.map((r) => `${r.label} ${r.value}`);

describe('home KPIs', () => {
  it('shows the period, its change, the margin and the balance of every account', () => {
    const records = [
      rec('2026-02-10', 'income', 1000),
      rec('2026-03-02', 'income', 1000, 'acc_cash'),
      rec('2026-03-31', 'income', 234.5),
      rec('2026-03-03', 'expense', 100.1),
      rec('2026-03-04', 'expense', 199.9),
      rec('2026-04-01', 'expense', 50),
    ];
    const accounts = [account('acc_cash', 1000.01), account('acc_bank', 5)];
    const m = model(records, { accounts });
    // The balance read from the date index equals the sum of summarizeByAccount's balances.
    expect(accountBalance(records, accounts)).toBe(288_951);
    expect(kpiTexts(m)).toEqual([
      ['本期收入', '¥1,234.50', '23.5%', '2026 年 3 月'],
      ['本期支出', '¥300.00', '—', '2 笔'],
      ['本期净利', '+¥934.50', '—', '利润率 75.7%'],
      // 1000.01 + 5 + 2234.5 − 350
      ['账户余额', '¥2,889.51', '—', '期初 + 累计收入 − 累计支出'],
    ]);
    expect(m.kpis[0]!.badge).toMatchObject({ direction: 'up', good: true });
    expect(m.kpis.map((k) => k.target.join('/'))).toEqual(['finance/records', 'finance/expense', 'finance/overview', 'finance/accounts']);
  });

  it.each([
    ['a loss without a previous period', [rec('2026-03-05', 'expense', 80)], ['¥0.00', '—', '-¥80.00', '暂无收入', 'bad', '-¥80.00']],
    ['no records at all', [], ['¥0.00', '—', '¥0.00', '暂无收入', 'good', '¥0.00']],
    ['a falling income', [rec('2026-02-01', 'income', 200), rec('2026-03-01', 'income', 100), rec('2026-03-02', 'expense', 150)], ['¥100.00', '50.0%', '-¥50.00', '利润率 -50.0%', 'bad', '¥150.00']],
  ])('reads %s', (_name, records, expected) => {
    const m = model(records);
    expect(m.kpis[3]!.value.replace(/[¥,]/g, '')).toBe((accountBalance(records, []) / 100).toFixed(2));
    expect([m.kpis[0]!.value, m.kpis[0]!.badge.text, m.kpis[2]!.value, m.kpis[2]!.caption, m.kpis[2]!.tone, m.kpis[3]!.value]).toEqual(expected);
  });

  it('shows "—", a neutral badge and "数据服务未连接" on every card while offline, and still draws the seven days', () => {
    const m = model([rec('2026-03-15', 'income', 10)], { online: false, modules: { staff: () => [{ status: '在职' }] } });
    for (const k of m.kpis) expect([k.value, k.badge.text, k.badge.good, k.caption]).toEqual(['—', '—', null, '数据服务未连接']);
    expect(m.week!.at(-1)).toMatchObject({ date: '2026-03-15', income: 1000 });
    expect(m.summaries.map((s) => s.rows.map((r) => `${r.label} ${r.value}`))).toEqual(Array(3).fill(['数据 —', '状态 —', '合计 —']));
    expect(m.exposure!.map((t) => t.value)).toEqual(['—', '—', '—']);
    expect([m.unpaid, m.todos]).toEqual([null, []]);
  });
});

describe('home: the unpaid hint and the to-dos', () => {
  const owing = { purchase: () => ({ count: 3, total: 500, unsettled: 2, payable: 10.005 }), electric: () => ({ meters: 1, totalUsage: 0, balance: 0, owedCount: 1, owedAmount: 0.005 }) };
  it.each([
    ['purchases and electricity owed, nothing booked', [], owing, '¥10.02'],
    ['only electricity owed', [], { electric: () => ({ meters: 1, totalUsage: 0, balance: 0, owedCount: 2, owedAmount: 33.3 }) }, '¥33.30'],
    ['something booked', [rec('2026-03-02', 'expense', 1)], owing, null],
    ['nothing owed', [], {}, null],
  ])('%s', (_name, records, modules, hint) => {
    expect(model(records, { modules }).unpaid).toBe(hint);
  });

  it('lists the purchases, the electricity and the receivables in that order', () => {
    const m = model([], { modules: { ...owing, settlement: () => ({ receivable: 88.8, payable: 0, overdue: 0, overdueAmount: 0 }) } });
    expect(m.todos.map((t) => [t.text, t.tone, t.target.join('/')])).toEqual([
      ['进货待结账 ¥10.01', 'amber', 'purchase/list'],
      ['电费欠费 ¥0.01', 'red', 'electric/bills'],
      ['应收账款 ¥88.80', 'green', 'finance/settlement'],
    ]);
    expect(model([]).todos).toEqual([]);
  });
});

describe('home: the seven days', () => {
  const records = [rec('2028-02-23', 'income', 1), rec('2028-02-24', 'income', 2), rec('2028-02-29', 'expense', 3), rec('2028-03-02', 'income', 4), rec('2028-03-02', 'expense', 5)];
  it.each([
    ['across February 29 and a month end', '2028-03-02', ['02-25', '02-26', '02-27', '02-28', '02-29', '03-01', '03-02']],
    ['across a year end', '2027-01-03', ['12-28', '12-29', '12-30', '12-31', '01-01', '01-02', '01-03']],
  ])('steps calendar days %s', (_name, today, labels) => {
    expect(lastSevenDays(buildDateIndex(records), today).map((d) => d.label)).toEqual(labels);
  });

  it('takes the totals of each day from the whole ledger', () => {
    const week = model(records, { today: '2028-03-02' }).week!;
    expect(week.map((d) => [d.income, d.expense])).toEqual([[0, 0], [0, 0], [0, 0], [0, 0], [0, 300], [0, 0], [400, 500]]);
  });

  describe('on a clock far east of UTC', () => {
    const zone = process.env.TZ;
    beforeAll(() => {
      process.env.TZ = 'Pacific/Kiritimati';
    });
    afterAll(() => {
      process.env.TZ = zone;
    });
    afterEach(() => {
      vi.useRealTimers();
    });
    it('ends on the local date, a day ahead of UTC', () => {
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date('2028-02-28T11:30:00Z'));
      expect(lastSevenDays(buildDateIndex(records), todayText()).map((d) => d.date)).toEqual([
        '2028-02-23',
        '2028-02-24',
        '2028-02-25',
        '2028-02-26',
        '2028-02-27',
        '2028-02-28',
        '2028-02-29',
      ]);
    });
  });
});

describe('home summaries', () => {
  it('counts staff by status: probation in the total, the resigned apart', () => {
    const staff = ['在职', '在职', '试用', '离职', '离职', '离职', '停薪'].map((status) => ({ status }));
    expect(rows(model([], { modules: { staff: () => staff } }), 'staff')).toEqual(['在职 2 人', '试用 1 人', '合计 3 人', '已离职 3 人']);
  });

  it('adds up purchases without the cancelled ones and counts only stocked-in unsettled orders as pending', () => {
    const orders = [order('草稿', 10), order('已入库', 20.05), order('已入库', 30, true), order('已取消', 1000), order('已入库', 0.1)];
    const m = model([], { modules: { purchase: () => purchaseStats(orders) } });
    expect(rows(m, 'purchase')).toEqual(['单据 5 张', '累计进货 ¥60.15', '待结账 ¥20.15']);
    expect(m.summaries[1]!.rows[2]!.tone).toBe('red');
    expect(rows(model([], { modules: { purchase: () => purchaseStats([order('已入库', 5, true)]) } }), 'purchase')).toEqual(['单据 1 张', '累计进货 ¥5.00', '待结账 ¥0.00']);
  });

  it('writes the usage in ten thousands of kWh and the prepaid balance', () => {
    const m = model([], { modules: { electric: () => ({ meters: 2, totalUsage: 123_456.78, balance: 1_500.5, owedCount: 0, owedAmount: 0 }) } });
    expect(rows(m, 'electric')).toEqual(['电表 2 个', '累计用电 12.35 万度', '预付余额 ¥1,500.50']);
  });

  it('shows the open receivables, payables and overdue items', () => {
    const m = model([], { modules: { settlement: () => ({ receivable: 100, payable: 2000.5, overdue: 2, overdueAmount: 300 }) } });
    expect(m.exposure!.map((t) => [t.label, t.value, t.tone])).toEqual([
      ['应收账款', '¥100.00', 'green'],
      ['应付账款', '¥2,000.50', 'red'],
      ['逾期', '¥300.00', 'amber'],
    ]);
  });
});

describe('home: who sees what', () => {
  const permsOf = (id: string) => new Set(BUILTIN_ROLES.find((r) => r.id === id)!.perms);
  const owing = { purchase: () => ({ count: 1, total: 9, unsettled: 1, payable: 9 }), electric: () => ({ meters: 1, totalUsage: 0, balance: 0, owedCount: 1, owedAmount: 1 }), settlement: () => ({ receivable: 5, payable: 0, overdue: 0, overdueAmount: 0 }) };
  const everything = ['本期收入', '本期支出', '本期净利', '账户余额', 'hint', 'week', 'exposure', 'todo:purchase', 'todo:electric', 'todo:receivable', 'staff', 'purchase', 'electric'];
  it.each([
    ['owner', everything],
    ['manager', everything],
    ['accountant', everything],
    ['cashier', ['todo:purchase', 'todo:electric', 'staff', 'purchase', 'electric']],
    ['technician', ['todo:purchase', 'purchase']],
  ])('%s', (role, blocks) => {
    const perms = permsOf(role);
    const m = model([], { can: (key) => perms.has(key), modules: owing });
    const seen = [
      ...m.kpis.map((k) => k.label),
      ...(m.unpaid ? ['hint'] : []),
      ...(m.week ? ['week'] : []),
      ...(m.exposure ? ['exposure'] : []),
      ...m.todos.map((t) => `todo:${t.key}`),
      ...m.summaries.map((s) => s.key),
    ];
    expect(seen).toEqual(blocks);
  });
});

describe('home: a module that fails', () => {
  it('shows "—" for its figures, leaves out its to-do and its share of the owed total, and is logged once', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const broken = {
      purchase: () => {
        throw new Error('坏了');
      },
      electric: () => ({ meters: 1, totalUsage: 0, balance: 0, owedCount: 1, owedAmount: 12 }),
    };
    const m = model([], { modules: broken });
    model([], { modules: broken });
    expect(rows(m, 'purchase')).toEqual(['单据 —', '累计进货 —', '待结账 —']);
    expect(m.todos.map((t) => t.key)).toEqual(['electric']);
    expect(m.unpaid).toBe('¥12.00');
    expect(rows(m, 'electric')).toEqual(['电表 1 个', '累计用电 0.00 万度', '预付余额 ¥0.00']);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0]!.join(' ')).toContain('[dashboard] 进货数据读取失败: 坏了');
    const exposure = model([], { modules: { settlement: () => JSON.parse('{') } }).exposure!;
    expect(exposure.map((t) => t.value)).toEqual(['—', '—', '—']);
  });
});
