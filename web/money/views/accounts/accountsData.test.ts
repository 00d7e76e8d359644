import { describe, expect, it } from 'vitest';
import type { FinanceAccount } from '../../accounts';
import { summarizeByAccount } from '../../queries';
import type { FinanceRecord } from '../../record';
import { accountFormError, accountIconKey, accountsOverview, netOf, openingOf, rangeFlowsByAccount, summarizeAccounts } from './accountsData';

const acc = (id: string, opening: number, extra: Partial<FinanceAccount> = {}): FinanceAccount => ({
  id,
  name: id,
  kind: '其他',
  opening,
  enabled: true,
  sortOrder: 0,
  ...extra,
});

let seq = 0;
const rec = (date: string, kind: FinanceRecord['kind'], amount: number, account: string): FinanceRecord => ({
  id: `r${++seq}`,
  date,
  kind,
  item: kind === 'income' ? '网费收入' : '电费',
  ...(kind === 'expense' ? { category: '固定运营' } : {}),
  amount,
  account,
});

const ACCOUNTS = [acc('company', 0), acc('cash', 1000, { enabled: false }), acc('bank', 250.5), acc('idle', 88.8)];
const LEDGER = [
  rec('2025-12-30', 'income', 0.1, 'cash'), // before the range: in the balance, not in the flows
  rec('2026-03-02', 'income', 0.2, 'cash'),
  rec('2026-03-04', 'expense', 100, 'cash'),
  rec('2026-03-03', 'income', 500, ''), // no account: the company's
  rec('2026-03-05', 'expense', 20.25, 'company'),
  rec('2026-03-06', 'income', 999, 'gone'), // an account that is not listed
  rec('2026-04-01', 'expense', 50, 'bank'), // after the range
];
const MARCH = ['2026-03-01', '2026-03-31'] as const;

describe('the accounts overview', () => {
  const summaries = summarizeAccounts(LEDGER, ACCOUNTS);
  const flows = rangeFlowsByAccount(LEDGER, ...MARCH);
  const view = accountsOverview(ACCOUNTS, summaries, flows);
  const row = (id: string) => view.rows.find((r) => r.account.id === id)!;

  it.each([
    // id, balance (all time, with the opening), count, range income, range expense
    ['company', 479.75, 2, 500, 20.25],
    ['cash', 900.3, 3, 0.2, 100], // disabled, still summed
    ['bank', 200.5, 1, 0, 0],
    ['idle', 88.8, 0, 0, 0], // no records: its opening is its balance
  ])('%s: balance %s over %s records, range +%s -%s', (id, balance, count, income, expense) => {
    expect(row(id).summary).toMatchObject({ balance, count });
    expect(row(id).flow).toMatchObject({ income, expense });
  });

  it('keeps the store order and totals over the listed accounts only, disabled ones included', () => {
    expect(view.rows.map((r) => r.account.id)).toEqual(['company', 'cash', 'bank', 'idle']);
    expect(view.totalBalance).toBe(1669.35); // 479.75 + 900.30 + 200.50 + 88.80
    expect(view.rangeIncome).toBe(500.2);
    expect(view.rangeExpense).toBe(120.25);
    expect(netOf(view.rangeIncome, view.rangeExpense)).toBe(379.95);
  });

  it("keeps an account's range records, and only them", () => {
    expect(row('cash').flow.records.map((r) => r.date)).toEqual(['2026-03-02', '2026-03-04']);
    expect(row('bank').flow.records).toEqual([]);
  });

  it('agrees with summarizeByAccount, odd amounts and openings included', () => {
    const odd = [...LEDGER, rec('2026-03-07', 'income', 1.005, 'bank'), rec('2026-03-08', 'expense', 0.1 + 0.2, 'bank'), rec('2026-03-09', 'income', 2.675, 'new')];
    const accounts = [...ACCOUNTS, acc('nan', Number.NaN), acc('halves', 10.125)];
    const openings = Object.fromEntries(accounts.map((a) => [a.id, a.opening]));
    expect(summarizeAccounts(odd, accounts)).toEqual(summarizeByAccount(odd, openings));
  });
});

it.each([
  [{ id: 'company', kind: '其他' }, 'company'],
  [{ id: 'hotel', kind: '现金' }, 'hotel'],
  [{ id: 'acc_1', kind: '银行账户' }, 'bank'],
  [{ id: 'acc_2', kind: '对公账户' }, 'company'],
  [{ id: 'acc_3', kind: '微信' }, 'wechat'],
  [{ id: 'acc_4', kind: '支付宝' }, 'alipay'],
  [{ id: 'acc_5', kind: '现金' }, 'cash'],
  [{ id: 'acc_6', kind: '备用金' }, 'reserve'],
  [{ id: 'acc_7', kind: '其他' }, 'other'],
])('the icon of %j is %s', (account, key) => {
  expect(accountIconKey(account)).toBe(key);
});

describe('the account form', () => {
  it.each([
    ['前台现金', '1000', '', 1000],
    ['  前台现金 ', '-12.345', '', -12.35],
    ['前台现金', '0', '', 0],
    ['   ', '0', '请填写账户名称', null],
    ['前台现金', '', '期初余额必须是数字', null],
    ['前台现金', 'abc', '期初余额必须是数字', null],
    ['前台现金', 'Infinity', '期初余额必须是数字', null],
  ])('%j with opening %j: %j', (name, opening, error, value) => {
    expect(accountFormError(name, opening)).toBe(error);
    if (!error) expect(openingOf(opening)).toBe(value);
  });
});
