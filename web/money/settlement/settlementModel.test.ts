import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { todayText } from '../../shell/dateRange';
import {
  ageingOf,
  amountOfText,
  buildSettlements,
  checkReceivableForm,
  dueDate,
  filterSettlements,
  migrateReceivableOverrides,
  normalizeReceivable,
  overdueDays,
  partnersOf,
  sortSettlements,
  statsOf,
  statusText,
  termDays,
  type PayslipLike,
  type PurchaseLike,
  type Receivable,
  type SettlementItem,
} from './settlementModel';

const receivable = (id: string, fields: Partial<Receivable> = {}): Receivable => ({
  id,
  partner: '美团',
  bill: `AR-${id}`,
  amount: 100,
  date: '2026-03-01',
  terms: '月结30天',
  source: '平台结算',
  incomeItem: '网费收入',
  settled: false,
  ...fields,
});

describe('term days', () => {
  it.each([
    ['月结15天', 15],
    ['月结30天', 30],
    ['45 天', 45],
    ['T+7', 7],
    ['T+30', 30],
    ['现结', 0],
    ['货到付款', 0],
    ['单据约定', 30],
    ['当月结清', 30],
    ['', 30],
  ])('%s gives %i days', (terms, days) => {
    expect(termDays(terms)).toBe(days);
  });
});

describe('due date', () => {
  it.each([
    ['2026-03-01', '月结30天', '2026-03-31'],
    ['2026-01-31', '月结30天', '2026-03-02'],
    ['2028-01-31', '单据约定', '2028-03-01'],
    ['2026-02-25', '当月结清', '2026-03-27'],
    ['2026-12-20', 'T+30', '2027-01-19'],
    ['2026-03-05', '现结', '2026-03-05'],
    ['2026-02-30', '月结30天', ''],
    ['', 'T+7', ''],
  ])('%s with %s is due %s', (date, terms, due) => {
    expect(dueDate(date, terms)).toBe(due);
  });
});

// The clock is read in two time zones: one without daylight saving, and one whose clocks spring
// forward on 2026-03-08 and fall back on 2026-11-01.
const ZONES = ['Asia/Shanghai', 'America/Los_Angeles'] as const;

describe.each(ZONES)('overdue days on a fixed clock in %s', (zone) => {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = before;
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const at = (y: number, m: number, d: number, h: number, min: number) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(y, m - 1, d, h, min));
  };

  it.each([
    // clock (local), date, terms, today, overdue days
    [[2026, 3, 31, 10, 0], '2026-03-01', '月结30天', '2026-03-31', 0],
    [[2026, 3, 31, 23, 59], '2026-03-01', '月结30天', '2026-03-31', 0],
    [[2026, 4, 1, 0, 0], '2026-03-01', '月结30天', '2026-04-01', 1],
    [[2026, 4, 2, 9, 0], '2026-03-01', '月结30天', '2026-04-02', 2],
    // Across the spring change: due 2026-03-08, the day the clocks move.
    [[2026, 3, 8, 23, 59], '2026-02-06', '月结30天', '2026-03-08', 0],
    [[2026, 3, 9, 0, 1], '2026-02-06', '月结30天', '2026-03-09', 1],
    [[2026, 3, 10, 1, 30], '2026-03-01', '现结', '2026-03-10', 9],
    // Across the autumn change.
    [[2026, 11, 1, 23, 59], '2026-10-25', 'T+7', '2026-11-01', 0],
    [[2026, 11, 2, 0, 0], '2026-10-25', 'T+7', '2026-11-02', 1],
    // The payroll month 2026-02 is dated the 25th and due 30 days later.
    [[2026, 3, 28, 12, 0], '2026-02-25', '当月结清', '2026-03-28', 1],
    [[2026, 3, 28, 12, 0], 'not a date', '现结', '2026-03-28', 0],
  ] as const)('clock %j: %s with %s', (clock, date, terms, today, days) => {
    at(clock[0], clock[1], clock[2], clock[3], clock[4]);
    expect(todayText()).toBe(today);
    expect(overdueDays(date, terms)).toBe(days);
    const [item] = buildSettlements({ purchases: [], isSettled: () => false, supplierName: (id) => id, payslips: [], receivables: [receivable('ar_1', { date, terms })], today: todayText() });
    expect([item!.overdue, item!.overdueDays]).toEqual([days > 0, days]);
  });
});

const order = (id: string, date: string, fields: Partial<PurchaseLike> = {}): PurchaseLike => ({
  id,
  code: `PO-${date.replaceAll('-', '')}-01`,
  date,
  supplierId: 'sup_a',
  total: 10.36,
  status: '已入库',
  ...fields,
});

const slip = (employee: string, month: string, fields: Partial<PayslipLike> = {}): PayslipLike => ({
  id: `slip_${month}_${employee}`,
  month,
  name: employee === 'e1' ? '张三' : '李四',
  net: 3000.5,
  status: '草稿',
  reviewedBy: '王店长',
  ...fields,
});

describe('the combined list', () => {
  const settled = new Set(['po_paid']);
  const build = (purchases: PurchaseLike[], payslips: PayslipLike[], receivables: Receivable[], today = '2026-04-10') =>
    buildSettlements({
      purchases,
      isSettled: (o) => settled.has(o.id),
      supplierName: (id) => (id === 'sup_a' ? '鑫盛烟草' : id),
      payslips,
      receivables,
      today,
    });

  it('derives payables from stocked-in unsettled orders and approved unpaid payslips', () => {
    const list = build(
      [
        order('po_in', '2026-04-01'),
        order('po_draft', '2026-04-02', { status: '草稿' }),
        order('po_cancel', '2026-04-03', { status: '已取消' }),
        order('po_paid', '2026-04-04'),
        order('po_other', '2026-04-05', { supplierId: 'sup_gone' }),
      ],
      [
        slip('e1', '2026-03'),
        slip('e2', '2026-03', { reviewedBy: '' }),
        slip('e3', '2026-03', { status: '待审批' }),
        slip('e4', '2026-03', { status: '已发放' }),
        slip('e5', '2026-03', { status: '已驳回' }),
      ],
      [],
    );
    expect(list.map((i) => i.id)).toEqual(['po:po_other', 'po:po_in', 'pr:slip_2026-03_e1']);
    expect(list[1]).toEqual({
      id: 'po:po_in',
      kind: '应付',
      partner: '鑫盛烟草',
      bill: 'PO-20260401-01',
      amount: 10.36,
      date: '2026-04-01',
      terms: '单据约定',
      source: '进货管理',
      settled: false,
      action: { view: 'purchase', tab: 'list' },
      due: '2026-05-01',
      overdue: false,
      overdueDays: 0,
    });
    expect(list[0]!.partner).toBe('sup_gone');
    expect(list[2]).toMatchObject({ partner: '张三', bill: '2026-03 工资', date: '2026-03-25', terms: '当月结清', source: '工资表', due: '2026-04-24', action: { view: 'staff', tab: 'payroll' } });
  });

  it('puts overdue items first, then newest date first; equal dates keep purchases, payroll, receivables', () => {
    const list = build(
      [order('po_old', '2026-01-02'), order('po_new', '2026-04-08')],
      [slip('e1', '2026-03')],
      [
        receivable('ar_a', { date: '2026-04-08', terms: '现结' }),
        receivable('ar_b', { date: '2026-02-01', terms: '月结15天', settled: true }),
        receivable('ar_c', { date: 'garbage' }),
        receivable('ar_d', { date: '2026-03-25', terms: 'T+30' }),
      ],
    );
    expect(list.map((i) => [i.id, statusText(i)])).toEqual([
      ['ar_a', '逾期 2 天'],
      ['ar_b', '已收款'],
      ['po:po_old', '逾期 68 天'],
      ['po:po_new', '未到期'],
      ['pr:slip_2026-03_e1', '未到期'],
      ['ar_d', '未到期'],
      ['ar_c', '未到期'],
    ]);
    expect(list.find((i) => i.id === 'ar_b')).toMatchObject({ overdue: true, overdueDays: 53 });
  });

  it('keeps a row whose date cannot be read, not overdue and without a due date', () => {
    const [row] = build([], [], [receivable('ar_x', { date: '2026/03/01' })]);
    expect(row).toMatchObject({ due: '', overdue: false, overdueDays: 0 });
  });
});

const item = (id: string, fields: Partial<SettlementItem>): SettlementItem => ({
  id,
  kind: '应收',
  partner: '美团',
  bill: id,
  amount: 0,
  date: '2026-03-01',
  terms: '现结',
  source: '平台结算',
  settled: false,
  due: '2026-03-01',
  overdue: false,
  overdueDays: 0,
  ...fields,
});

describe('figures', () => {
  const list = [
    item('po1', { kind: '应付', partner: '鑫盛烟草', source: '进货管理', amount: 0.1, overdue: true, overdueDays: 3 }),
    item('po2', { kind: '应付', partner: '鑫盛烟草', source: '进货管理', amount: 0.2 }),
    item('pr1', { kind: '应付', partner: '张三', source: '工资表', amount: 3000.5 }),
    item('ar1', { amount: 1.01, overdue: true, overdueDays: 40 }),
    item('ar2', { amount: 200, settled: true, overdue: true, overdueDays: 10 }),
    item('ar3', { partner: '会员 小王', source: '会员挂账', amount: 0.7 }),
  ];

  it('adds fen: receivable, received, payable, net, overdue and the sources in their order', () => {
    expect(statsOf(list)).toEqual({
      receivable: 1.71,
      receivableCount: 2,
      received: 200,
      receivedCount: 1,
      payable: 3000.8,
      payableCount: 3,
      net: -2999.09,
      overdue: 2,
      overdueAmount: 1.11,
      bySource: [
        { source: '进货管理', amount: 0.3, count: 2 },
        { source: '工资表', amount: 3000.5, count: 1 },
        { source: '平台结算', amount: 1.01, count: 1 },
        { source: '会员挂账', amount: 0.7, count: 1 },
      ],
    });
  });

  it('leaves out the sources without unsettled items', () => {
    expect(statsOf([item('ar2', { amount: 5, settled: true }), item('ar9', { amount: 5, source: '会员挂账' })]).bySource).toEqual([{ source: '会员挂账', amount: 5, count: 1 }]);
    expect(statsOf([])).toMatchObject({ receivable: 0, payable: 0, net: 0, overdue: 0, bySource: [] });
  });

  it('groups by kind and partner, largest first, received rows included', () => {
    expect(partnersOf(list)).toEqual([
      { partner: '张三', kind: '应付', amount: 3000.5, count: 1 },
      { partner: '美团', kind: '应收', amount: 201.01, count: 2 },
      { partner: '会员 小王', kind: '应收', amount: 0.7, count: 1 },
      { partner: '鑫盛烟草', kind: '应付', amount: 0.3, count: 2 },
    ]);
    expect(partnersOf([item('a', { kind: '应付', amount: 1 }), item('b', { kind: '应收', amount: 1 })]).map((g) => g.kind)).toEqual(['应付', '应收']);
  });

  it('filters by search and kind; "逾期" keeps received rows past their due date', () => {
    const ids = (q: string, f: Parameters<typeof filterSettlements>[2]) => filterSettlements(list, q, f).map((i) => i.id);
    expect(ids('', 'all')).toHaveLength(6);
    expect(ids('', 'overdue')).toEqual(['po1', 'ar1', 'ar2']);
    expect(ids('', 'payable')).toEqual(['po1', 'po2', 'pr1']);
    expect(ids('  会员挂账 ', 'receivable')).toEqual(['ar3']);
    expect(ids('PR1', 'all')).toEqual(['pr1']);
  });

  it('sorts ageing buckets from the overdue days of unsettled items', () => {
    const aged = ageingOf([
      item('a', { amount: 1, overdueDays: 0 }),
      item('b', { amount: 2, overdueDays: 1, overdue: true }),
      item('c', { amount: 3, overdueDays: 30, overdue: true }),
      item('d', { amount: 4, overdueDays: 31, overdue: true }),
      item('e', { amount: 5, overdueDays: 90, overdue: true }),
      item('f', { amount: 6, overdueDays: 91, overdue: true }),
      item('g', { amount: 7, overdueDays: 200, overdue: true, settled: true }),
    ]);
    expect(aged.map((b) => [b.bucket, b.count, b.amount])).toEqual([
      ['未到期', 1, 1],
      ['1–30 天', 2, 5],
      ['31–60 天', 1, 4],
      ['61–90 天', 1, 5],
      ['90 天以上', 1, 6],
    ]);
  });

  it('sorts a list it is given without losing rows', () => {
    const rows = [item('x', { date: 'bad' }), item('y', { date: '2026-01-01' }), item('z', { date: '2026-01-01', overdue: true })];
    expect(sortSettlements(rows).map((r) => r.id)).toEqual(['z', 'y', 'x']);
  });
});

describe('the receivable record', () => {
  it('reads both field spellings with the defaults, in one field order', () => {
    const r = normalizeReceivable({ id: 'ar_1', partner: '美团', bill: 'B1', amount: '12.5', date: '2026-03-01T08:00:00', terms: 'T+7', income_item: '酒店房费', settled: 1, settled_at: '2026-03-09', finance_record_id: 'fr_1' });
    expect(r).toEqual({ id: 'ar_1', partner: '美团', bill: 'B1', amount: 12.5, date: '2026-03-01', terms: 'T+7', source: '平台结算', incomeItem: '酒店房费', settled: true, settledAt: '2026-03-09', financeRecordId: 'fr_1' });
    expect(Object.keys(normalizeReceivable({ id: 'ar_2', amount: 1 })!)).toEqual(['id', 'partner', 'bill', 'amount', 'date', 'terms', 'source', 'incomeItem', 'settled']);
    expect(normalizeReceivable({ partner: 'x' })).toBeNull();
  });

  it.each([
    ['the older shape with `settled` and no `added`', { settled: { ar_1: true }, deleted: ['ar_9'] }, { added: [], deleted: ['ar_9'] }],
    ['the current shape', { added: [{ id: 'ar_1' }], deleted: [] }, { added: [{ id: 'ar_1' }], deleted: [] }],
    ['a current shape that also has `settled`', { added: [], settled: {}, deleted: [] }, { added: [], settled: {}, deleted: [] }],
  ])('reads %s', (_name, raw, read) => {
    expect(migrateReceivableOverrides(raw)).toEqual(read);
  });
});

describe('the receivable form', () => {
  const form = { partner: ' 美团 ', bill: ' AR-2026-001 ', amount: '1,234.565', date: '2026-03-01', terms: '', source: '', incomeItem: '' };

  it.each([
    ['12.345', 12.35],
    ['0.005', 0.01],
    ['1.005', 1.01],
    ['0.004', null],
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['', null],
  ])('amount %s keeps two decimals: %s', (text, amount) => {
    expect(amountOfText(text)).toBe(amount);
  });

  it.each([
    [{ partner: '  ' }, '请填写往来单位'],
    [{ partner: '', bill: '' }, '请填写往来单位'],
    [{ bill: ' ' }, '请填写单据号'],
    [{ amount: '0.001' }, '金额必须是大于 0 的数字'],
    [{ amount: 'x' }, '金额必须是大于 0 的数字'],
  ])('refuses %j with %s', (change, error) => {
    expect(checkReceivableForm({ ...form, ...change })).toEqual({ ok: false, error });
  });

  it('trims and fills the defaults', () => {
    expect(checkReceivableForm(form)).toEqual({
      ok: true,
      fields: { partner: '美团', bill: 'AR-2026-001', amount: 1234.57, date: '2026-03-01', terms: '月结30天', source: '平台结算', incomeItem: '网费收入' },
    });
  });
});
