import { describe, expect, it } from 'vitest';
import type { FinanceAccount } from '../../../money/accounts';
import type { FinanceRecord } from '../../../money/record';
import type { Employee } from '../../employeeModel';
import { newPayslip, type Payslip } from '../../payrollModel';
import { amountCell, columnSums, lastAction, monthOptions, neighbours, partialBadge, payAccounts, paymentTrace, shownMonth, stepStates, tableDescription } from './payrollView';

const slip = (employeeId: string, over: Partial<Payslip> = {}): Payslip => ({ ...newPayslip({ id: employeeId, name: employeeId, post: '网管', baseSalary: 1000 }, '2028-02'), ...over });

describe('the month list', () => {
  const withSlips = ['2027-12', '2028-01'];
  const options = monthOptions('2028-02', withSlips);

  it('offers the current month and every month with payslips, newest first', () => {
    expect(options).toEqual(['2028-02', '2028-01', '2027-12']);
    expect(monthOptions('2028-02', ['2028-02'], '2026-05')).toEqual(['2028-02', '2026-05']);
  });

  it.each([
    ['not picked, the newest month has none: the first with payslips', null, '2028-01'],
    ['picked: stays, payslips or not', '2028-02', '2028-02'],
  ])('%s', (_name, picked, shown) => {
    expect(shownMonth(picked, options, (m) => withSlips.includes(m))).toBe(shown);
  });

  it('starts on the newest month when no month has payslips', () => {
    expect(shownMonth(null, ['2028-02'], () => false)).toBe('2028-02');
  });

  it.each([
    ['2028-02', { older: '2028-01', newer: null }],
    ['2028-01', { older: '2027-12', newer: '2028-02' }],
    ['2027-12', { older: null, newer: '2028-01' }],
  ])('the arrows around %s', (month, expected) => {
    expect(neighbours(options, month)).toEqual(expected);
  });
});

describe('the step bar and the card', () => {
  it.each([
    ['empty', ['current', 'todo', 'todo', 'todo', 'todo']],
    ['draft', ['done', 'current', 'todo', 'todo', 'todo']],
    ['rejected', ['done', 'current', 'todo', 'todo', 'todo']],
    ['pending', ['done', 'done', 'current', 'todo', 'todo']],
    ['approved', ['done', 'done', 'done', 'current', 'todo']],
    ['paid', ['done', 'done', 'done', 'done', 'current']],
  ] as const)('%s', (phase, states) => {
    expect(stepStates(phase)).toEqual(states);
  });

  it('describes the table', () => {
    expect(tableDescription('2028-02', 0, false)).toBe('2028-02 · 尚未生成');
    expect(tableDescription('2028-02', 3, true)).toBe('2028-02 · 共 3 人 · 金额可直接编辑');
  });

  it.each([
    [0, '+', '—'],
    [120.5, '+', '+120.50'],
    [-50, '+', '-50.00'],
    [30, '-', '-30.00'],
    [-30, '-', '+30.00'],
    [4000, '', '4,000.00'],
  ] as const)('shows %d (%s) as %s', (value, sign, text) => {
    expect(amountCell(value, sign)).toBe(text);
  });

  it('sums the columns exactly', () => {
    const sums = columnSums([slip('a', { net: 3000.1, amounts: { base: 0.1, fullAttendance: 0, overtime: 0, deduction: 0, note: '' } }), slip('b', { net: 2500.2, amounts: { base: 0.2, fullAttendance: 0, overtime: 0, deduction: 0, note: '' } }), slip('c', { net: 1800.7 })]);
    expect(sums).toMatchObject({ base: 1000.3, net: 7301 });
  });

  it('badges partial months with the days and why', () => {
    const e = { hireDate: '2028-02-10', leaveDate: undefined } as unknown as Employee;
    expect(partialBadge(e, '2028-02')).toEqual({ days: 20, tip: '月中入职（入职日期 2028-02-10），本月在职 20 天，金额需手动折算' });
    expect(partialBadge({ hireDate: '2020-01-01', leaveDate: '2028-02-02' } as unknown as Employee, '2028-02')?.tip).toBe('月中离职（离职日期 2028-02-02），本月在职 2 天，金额需手动折算');
    expect(partialBadge({ hireDate: '2020-01-01' } as unknown as Employee, '2028-02')).toBeNull();
    expect(partialBadge(null, '2028-02')).toBeNull();
  });
});

describe('the pay dialog', () => {
  const account = (id: string, enabled = true): FinanceAccount => ({ id, name: id === 'company' ? '公司账户' : `账户${id}`, kind: '其他', opening: 0, enabled, sortOrder: 0 });
  it.each([
    ['not loaded yet', [account('bank')], false, ['company'], 'company'],
    ['loaded, none at all', [], true, ['company'], 'company'],
    ['the enabled ones, company preselected', [account('bank'), account('company'), account('old', false)], true, ['bank', 'company'], 'company'],
    ['the first when company is not offered', [account('bank'), account('cash'), account('company', false)], true, ['bank', 'cash'], 'bank'],
    ['all, marked, when none is enabled', [account('bank', false), account('cash', false)], true, ['bank', 'cash'], 'bank'],
  ])('%s', (_name, accounts, loaded, ids, preselected) => {
    const offered = payAccounts(accounts, loaded);
    expect(offered.choices.map((c) => c.id)).toEqual(ids);
    expect(offered.preselected).toBe(preselected);
  });

  it('marks disabled accounts when it offers them', () => {
    expect(payAccounts([account('bank', false)], true).choices).toEqual([{ id: 'bank', label: '账户bank（已停用）' }]);
  });
});

describe('the check of the booked expense', () => {
  const paid = [slip('a', { status: '已发放', net: 3000.1, financeRecordId: 'fr_1' }), slip('b', { status: '已发放', net: 2500.2, financeRecordId: 'fr_1' })];
  const record = (amount: number): FinanceRecord => ({ id: 'fr_1', date: '2028-02-18', kind: 'expense', category: '人力成本', item: '员工工资', amount, account: 'company', note: '' });
  it.each([
    ['agrees', [record(5500.3)], true, 0],
    ['differs by a fen', [record(5500.29)], false, -0.01],
    ['is gone from the books', [], false, -5500.3],
  ])('the expense %s', (_name, records, consistent, difference) => {
    expect(paymentTrace(paid, records)).toMatchObject({ consistent, difference, expected: 5500.3 });
  });

  it('says nothing about a month without payment', () => {
    expect(paymentTrace([slip('a')], [])).toBeNull();
  });
});

describe('the last action of a month', () => {
  it('takes the latest time by its value, not its text', () => {
    const slips = [
      slip('a', { status: '待审批', submittedBy: '甲', submittedAt: '2028/2/9 23:00:00' }),
      slip('b', { status: '待审批', submittedBy: '乙', submittedAt: '2028/2/10 08:00:00' }),
    ];
    expect(lastAction(slips, 'pending')).toBe('乙 于 2028/2/10 08:00:00 提交审批');
    expect(lastAction(slips, 'draft')).toBe('');
    expect(lastAction([slip('a')], 'paid')).toBe('');
  });
});
