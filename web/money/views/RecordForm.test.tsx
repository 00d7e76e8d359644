import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { todayText } from '../../shell/dateRange';
import type { FinanceAccount } from '../accounts';
import type { FinanceRecord } from '../record';
import { RecordForm, type RecordFormValues } from './RecordForm';

const data = vi.hoisted(() => ({
  accounts: [] as FinanceAccount[],
  income: [] as Array<{ name: string }>,
}));
vi.mock('../accountsBindings', () => ({ useAccounts: () => data.accounts }));
vi.mock('../../stores/configBindings', () => ({ useConfigByType: () => data.income }));

const account = (id: string, name: string, enabled = true): FinanceAccount => ({ id, name, kind: '现金', opening: 0, enabled, sortOrder: 0 });

// What Radix Select calls on elements and jsdom lacks.
beforeEach(() => {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
});

beforeEach(() => {
  data.accounts = [account('company', '公司账户'), account('wx', '微信')];
  data.income = [{ name: '网费收入' }, { name: '包间收入' }, { name: '网费收入' }];
});
afterEach(cleanup);

type Save = (values: RecordFormValues) => Promise<{ ok: boolean; error?: string }>;

function open(props: { mode?: 'create' | 'edit'; record?: FinanceRecord; onSave?: Save } = {}) {
  const onSave = vi.fn<Save>(props.onSave ?? (async () => ({ ok: true })));
  const onClose = vi.fn();
  render(<RecordForm mode={props.mode ?? 'create'} record={props.record} onSave={onSave} onClose={onClose} />);
  const form = screen.getByTestId('record-form');
  return {
    form,
    onSave,
    onClose,
    item: within(form).getByPlaceholderText('选择或直接输入') as HTMLInputElement,
    amount: within(form).getByPlaceholderText('0.00') as HTMLInputElement,
    kind: (label: '收入' | '支出') => within(form).getByRole('button', { name: label }),
    suggestions: () => [...form.ownerDocument.querySelectorAll('[data-testid="item-suggestions"] option')].map((o) => (o as HTMLOptionElement).value),
  };
}

const expense: FinanceRecord = { id: 'fr_1', date: '2025-02-03', kind: 'expense', category: '设备维护', item: '维修', amount: 88.5, account: 'old', note: '键盘' };

describe('record form', () => {
  it('books a blank income: title, header text, today, empty amount, income suggestions', async () => {
    const user = userEvent.setup();
    const f = open();
    expect(within(f.form).getByRole('heading').textContent).toBe('记一笔');
    expect(f.form.textContent).toContain('保存后会同步到数据库，刷新不丢失');
    expect(within(f.form).getByLabelText('日期').textContent).toContain(todayText().replaceAll('-', '/'));
    expect(f.amount.value).toBe('');
    expect(f.kind('收入').getAttribute('aria-pressed')).toBe('true');
    expect(within(f.form).queryByLabelText('大类')).toBeNull();
    expect(f.suggestions()).toEqual(['网费收入', '包间收入']);
    expect(within(f.form).getByRole('combobox', { name: '账户' }).textContent).toContain('公司账户');

    await user.type(f.item, '包间收入');
    await user.type(f.amount, '120.45');
    await user.click(within(f.form).getByRole('button', { name: '保存' }));
    expect(f.onSave).toHaveBeenCalledWith({ date: todayText(), kind: 'income', category: undefined, item: '包间收入', amount: 120.45, account: 'company', note: undefined });
    expect(f.onClose).toHaveBeenCalled();
  });

  it('remembers the item of each kind and offers the category items for an expense', async () => {
    const user = userEvent.setup();
    const f = open();
    await user.type(f.item, '夜场');
    await user.click(f.kind('支出'));
    expect(f.item.value).toBe('电费');
    expect(within(f.form).getByRole('combobox', { name: '大类' }).textContent).toContain('固定运营');
    expect(f.suggestions()).toEqual(['电费', '水费', '网络宽带']);
    await user.clear(f.item);
    await user.type(f.item, '空调');
    await user.click(f.kind('收入'));
    expect(f.item.value).toBe('夜场');
    await user.click(f.kind('支出'));
    expect(f.item.value).toBe('空调');
  });

  it('replaces an item that is not under the newly chosen category', async () => {
    const user = userEvent.setup();
    const f = open({ record: { ...expense, account: 'company' } });
    await user.click(within(f.form).getByRole('combobox', { name: '大类' }));
    await user.click(await screen.findByRole('option', { name: '人力成本' }));
    expect(f.item.value).toBe('员工工资');
    expect(f.suggestions()).toEqual(['员工工资', '工资预支', '奖金补贴']);
    await user.clear(f.item);
    await user.type(f.item, '奖金补贴');
    await user.click(within(f.form).getByRole('combobox', { name: '大类' }));
    await user.click(await screen.findByRole('option', { name: '人力成本' }));
    expect(f.item.value).toBe('奖金补贴');
  });

  it('falls back to the built-in income categories without configuration', async () => {
    data.income = [];
    const user = userEvent.setup();
    const f = open({ record: { ...expense, id: '', account: 'company' } });
    await user.click(f.kind('收入'));
    expect(f.item.value).toBe('网费收入');
    expect(f.suggestions()[5]).toBe('岚溪收入');
  });

  it('edits a record on a disabled account, keeping that account', async () => {
    data.accounts = [...data.accounts, account('old', '旧银行卡', false)];
    const user = userEvent.setup();
    const f = open({ mode: 'edit', record: expense });
    expect(within(f.form).getByRole('heading').textContent).toBe('编辑财务记录');
    expect(f.amount.value).toBe('88.5');
    expect(within(f.form).getByRole('combobox', { name: '账户' }).textContent).toContain('旧银行卡（已停用）');
    expect(within(f.form).getByRole('combobox', { name: '大类' }).textContent).toContain('设备维护');
    await user.clear(within(f.form).getByPlaceholderText('可选'));
    await user.click(within(f.form).getByRole('button', { name: '保存' }));
    expect(f.onSave).toHaveBeenCalledWith({ date: '2025-02-03', kind: 'expense', category: '设备维护', item: '维修', amount: 88.5, account: 'old', note: undefined });
  });

  it('offers only the company account when none is known', () => {
    data.accounts = [];
    const f = open();
    expect(within(f.form).getByRole('combobox', { name: '账户' }).textContent).toContain('公司账户');
  });

  it('shows the checks in the form and calls nothing', async () => {
    const user = userEvent.setup();
    const f = open();
    const save = within(f.form).getByRole('button', { name: '保存' });
    await user.click(save);
    expect(within(f.form).getByRole('alert').textContent).toBe('请选择或填写子项');
    await user.type(f.item, '网费收入');
    await user.type(f.amount, '0');
    await user.click(save);
    expect(within(f.form).getByRole('alert').textContent).toBe('金额必须大于 0');
    expect(f.onSave).not.toHaveBeenCalled();
  });

  it('says "保存中…" while saving, and keeps the input with the answer\'s error', async () => {
    let release!: (answer: { ok: boolean; error?: string }) => void;
    const user = userEvent.setup();
    const f = open({ onSave: () => new Promise((resolve) => (release = resolve)) });
    await user.type(f.item, '网费收入');
    await user.type(f.amount, '50');
    await user.click(within(f.form).getByRole('button', { name: '保存' }));
    const busy = within(f.form).getByRole('button', { name: '保存中…' });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    release({ ok: false });
    expect((await within(f.form).findByRole('alert')).textContent).toBe('保存失败');
    expect(f.item.value).toBe('网费收入');
    expect(f.amount.value).toBe('50');
    expect(f.onClose).not.toHaveBeenCalled();
  });

  it('closes without saving by Escape, the cross and 取消', async () => {
    const user = userEvent.setup();
    for (const how of ['escape', 'cross', 'cancel'] as const) {
      const f = open();
      if (how === 'escape') await user.keyboard('{Escape}');
      if (how === 'cross') await user.click(within(f.form).getByTitle('关闭（Esc）'));
      if (how === 'cancel') await user.click(within(f.form).getByRole('button', { name: '取消' }));
      expect(f.onClose).toHaveBeenCalled();
      expect(f.onSave).not.toHaveBeenCalled();
      cleanup();
    }
  });
});
