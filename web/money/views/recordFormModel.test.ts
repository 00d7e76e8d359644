import { describe, expect, it } from 'vitest';
import type { FinanceAccount } from '../accounts';
import { DEFAULT_INCOME_ITEMS } from '../categories';
import {
  accountChoices,
  blankRecord,
  checkRecordForm,
  incomeItemChoices,
  initialMemory,
  itemAfterCategoryChange,
  switchKind,
  type ItemMemory,
} from './recordFormModel';

const account = (id: string, name: string, enabled = true): FinanceAccount => ({ id, name, kind: '现金', opening: 0, enabled, sortOrder: 0 });

describe('record form: blank record and income choices', () => {
  it('starts an income of today with no item and no amount on the company account', () => {
    expect(blankRecord('2025-03-04')).toEqual({ id: '', date: '2025-03-04', kind: 'income', item: '', amount: 0, account: 'company', note: '' });
  });

  it.each([
    { config: ['网费', '网费', ' 房费 ', '', '美团'], expected: ['网费', '房费', '美团'] },
    { config: [], expected: [...DEFAULT_INCOME_ITEMS] },
    { config: ['  '], expected: [...DEFAULT_INCOME_ITEMS] },
  ])('offers $expected for the configuration $config', ({ config, expected }) => {
    expect(incomeItemChoices(config)).toEqual(expected);
  });
});

describe('record form: the item remembered per kind', () => {
  const ctx = { category: '设备维护', incomeItems: ['网费收入', '商品零售'] };

  it('remembers each kind separately across switches', () => {
    let state = { kind: 'income' as const, item: '房费', memory: initialMemory({ kind: 'income', item: '房费' }) } as {
      kind: 'income' | 'expense';
      item: string;
      memory: ItemMemory;
    };
    state = switchKind(state, 'expense', ctx);
    expect(state.item).toBe('装修'); // nothing remembered: the chosen category's first item
    state = switchKind({ ...state, item: '空调清洗' }, 'income', ctx);
    expect(state.item).toBe('房费');
    state = switchKind({ ...state, item: '包间' }, 'expense', ctx);
    expect(state.item).toBe('空调清洗');
    state = switchKind(state, 'income', ctx);
    expect(state.item).toBe('包间');
  });

  it.each([
    { from: 'expense', item: '电费', incomeItems: ['网费收入'], expected: '网费收入' },
    { from: 'expense', item: '电费', incomeItems: [], expected: '' },
    { from: 'income', item: '', incomeItems: ['网费收入'], expected: '装修' },
  ] as const)('switching away from $from with nothing remembered gives "$expected"', ({ from, item, incomeItems, expected }) => {
    const to = from === 'income' ? 'expense' : 'income';
    const next = switchKind({ kind: from, item, memory: initialMemory({ kind: from, item }) }, to, { category: '设备维护', incomeItems });
    expect(next).toEqual({ kind: to, item: expected, memory: { [from]: item } });
  });

  it('keeps an empty item remembered as empty', () => {
    const state = switchKind({ kind: 'income', item: '', memory: { income: '', expense: '电费' } }, 'expense', ctx);
    expect(switchKind(state, 'income', ctx).item).toBe('');
  });
});

describe('record form: changing the major category', () => {
  it.each([
    { item: '电费', category: '人力成本', expected: '员工工资' },
    { item: '员工工资', category: '人力成本', expected: '员工工资' },
    { item: '自定义项目', category: '设备维护', expected: '装修' },
    { item: '', category: '资金往来', expected: '股东预支' },
  ])('$item under $category becomes $expected', ({ item, category, expected }) => {
    expect(itemAfterCategoryChange(item, category)).toBe(expected);
  });
});

describe('record form: account choices', () => {
  const accounts = [account('company', '公司账户'), account('wx', '微信'), account('old', '旧卡', false)];

  it.each([
    { name: 'enabled accounts in store order', list: accounts, current: 'wx', expected: ['company:公司账户', 'wx:微信'] },
    { name: 'a disabled own account is added, marked', list: accounts, current: 'old', expected: ['company:公司账户', 'wx:微信', 'old:旧卡（已停用）'] },
    { name: 'no accounts: only the company account', list: [], current: 'company', expected: ['company:公司账户'] },
    { name: 'only disabled accounts', list: [account('old', '旧卡', false)], current: 'company', expected: ['company:公司账户'] },
    { name: 'only disabled accounts, editing one', list: [account('old', '旧卡', false)], current: 'old', expected: ['company:公司账户', 'old:旧卡（已停用）'] },
    { name: 'an account unknown to the list stays', list: [account('wx', '微信')], current: 'acc_gone', expected: ['wx:微信', 'acc_gone:acc_gone'] },
  ])('$name', ({ list, current, expected }) => {
    expect(accountChoices(list, current).map((c) => `${c.value}:${c.label}`)).toEqual(expected);
  });
});

describe('record form: checks before saving', () => {
  const input = { date: '2025-03-04', kind: 'expense' as const, category: '固定运营', item: ' 电费 ', amount: '12.5', account: 'wx', note: '  ' };

  it.each([
    { change: { date: '' }, error: '请选择日期' },
    { change: { item: '   ' }, error: '请选择或填写子项' },
    { change: { amount: '' }, error: '金额必须大于 0' },
    { change: { amount: '0' }, error: '金额必须大于 0' },
    { change: { amount: '-3' }, error: '金额必须大于 0' },
    { change: { amount: '0.004' }, error: '金额必须大于 0' },
    { change: { amount: 'abc' }, error: '金额必须大于 0' },
  ])('refuses $change with "$error"', ({ change, error }) => {
    expect(checkRecordForm({ ...input, ...change })).toEqual({ ok: false, error });
  });

  it('hands over trimmed values with the amount as a number, no note when empty', () => {
    expect(checkRecordForm(input)).toEqual({
      ok: true,
      values: { date: '2025-03-04', kind: 'expense', category: '固定运营', item: '电费', amount: 12.5, account: 'wx', note: undefined },
    });
  });

  it('drops the category of an income and keeps a note', () => {
    const checked = checkRecordForm({ ...input, kind: 'income', item: '网费收入', note: ' 夜班 ' });
    expect(checked.ok && checked.values).toMatchObject({ kind: 'income', category: undefined, note: '夜班' });
    expect(checked.ok && 'category' in checked.values).toBe(true);
  });
});
