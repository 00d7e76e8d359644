import { describe, expect, it } from 'vitest';
import type { ConfigItem } from '../../stores/config';
import { formError, groupExpenseItems, initialForm, type ItemForm, submission } from './itemForm';

const item = (id: string, type: string, name: string, extra: Record<string, unknown> = {}, more: Partial<ConfigItem> = {}): ConfigItem => ({
  id,
  type,
  name,
  parentId: null,
  code: null,
  sortOrder: 0,
  enabled: true,
  builtin: false,
  extra,
  createdAt: '',
  ...more,
});

const shiftForm = (patch: Partial<ItemForm>): ItemForm => ({ ...initialForm('shift', null, []), ...patch });

describe('shift form checks', () => {
  it.each([
    [{ name: '  ' }, '请填写名称'],
    [{ name: '休息', hours: '0' }, null],
    [{ name: ' 休息 ', hours: '0' }, null],
    [{ name: '夜班', startTime: '22:00' }, '请填写班次开始与结束时间'],
    [{ name: '夜班', startTime: '22:00', endTime: '06:00', hours: '-1' }, '工时必须是 ≥0 的数字'],
    [{ name: '夜班', startTime: '22:00', endTime: '06:00', hours: 'abc' }, '工时必须是 ≥0 的数字'],
    [{ name: '夜班', startTime: '22:00', endTime: '06:00', hours: '' }, '工时必须是 ≥0 的数字'],
    [{ name: '夜班', startTime: '22:00', endTime: '06:00', hours: '7.5' }, null],
  ])('%o → %s', (patch, expected) => {
    expect(formError('shift', shiftForm(patch))).toBe(expected);
  });

  it('checks only the name of other types', () => {
    expect(formError('post', { ...initialForm('post', null, []), name: '保安' })).toBeNull();
  });
});

describe('what the form sends', () => {
  const middle = item('cfg_shift_middle', 'shift', '中班', { startTime: '16:00', endTime: '24:00', hours: 8, color: '#8b5cf6' }, { code: 'middle' });

  it('shows a stored "24:00" as "00:00", keeps it when left alone, and never sends the code of an edit', () => {
    const form = initialForm('shift', middle, []);
    expect(form).toMatchObject({ endTime: '00:00', hours: '8', code: 'middle' });
    const sent = submission('shift', { ...form, code: 'changed', hours: '7' }, middle);
    expect(sent).toEqual({ name: '中班', extra: { startTime: '16:00', endTime: '24:00', hours: 7, color: '#8b5cf6' } });
    expect(submission('shift', { ...form, endTime: '23:00' }, middle).extra?.endTime).toBe('23:00');
  });

  it('sends the code, empty times as null and the preset hours for a new shift', () => {
    const form = shiftForm({ name: ' 休息2 ', code: ' rest2 ', hours: '0' });
    expect(submission('shift', form, null)).toEqual({
      name: '休息2',
      code: 'rest2',
      extra: { startTime: null, endTime: null, hours: 0, color: '#3b82f6' },
    });
    expect(initialForm('shift', null, []).hours).toBe('8');
  });

  it('presets an expense item to the first enabled category and sends its parent; categories send their description', () => {
    const categories = [item('cat_a', 'expense_category', '固定运营'), item('cat_b', 'expense_category', '人力成本')];
    const form = initialForm('expense_item', null, categories);
    expect(form.parentId).toBe('cat_a');
    expect(submission('expense_item', { ...form, name: '电费' }, null)).toEqual({ name: '电费', parentId: 'cat_a' });
    expect(submission('expense_item', { ...form, name: '电费', parentId: '' }, null).parentId).toBeNull();
    expect(submission('expense_category', { ...initialForm('expense_category', null, []), name: '杂项', desc: '零碎' }, null)).toEqual({
      name: '杂项',
      extra: { desc: '零碎' },
    });
    expect(submission('post', { ...initialForm('post', null, []), name: '保安' }, item('p', 'post', '保安员'))).toEqual({ name: '保安' });
  });
});

it('groups expense items under every category, empty and disabled ones too, with orphans apart', () => {
  const categories = [item('a', 'expense_category', '固定运营'), item('b', 'expense_category', '人力成本', {}, { enabled: false })];
  const items = [
    item('i1', 'expense_item', '电费', {}, { parentId: 'a' }),
    item('i2', 'expense_item', '旧押金', {}, { parentId: 'gone' }),
    item('i3', 'expense_item', '杂项', {}, { parentId: null }),
  ];
  const { groups, orphans } = groupExpenseItems(categories, items);
  expect(groups.map((g) => [g.category.id, g.items.map((i) => i.id)])).toEqual([
    ['a', ['i1']],
    ['b', []],
  ]);
  expect(orphans.map((i) => i.id)).toEqual(['i2', 'i3']);
});
