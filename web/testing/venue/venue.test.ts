import { describe, expect, it } from 'vitest';
import { EXPENSE_CATEGORIES, generateVenue, INCOME_ITEMS, type Venue } from './index';

const venue: Venue = generateVenue({ seed: 1, endMonth: '2026-06' });

function isRealDate(text: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return false;
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const check = new Date(Date.UTC(y, m - 1, d));
  return check.getUTCFullYear() === y && check.getUTCMonth() === m - 1 && check.getUTCDate() === d;
}

const fen = (amount: number) => Math.round(amount * 100);

describe('generateVenue', () => {
  it('gives the same venue for the same seed and end month, and another one for another seed', () => {
    expect(generateVenue({ seed: 1, endMonth: '2026-06' })).toEqual(venue);
    const other = generateVenue({ seed: 2, endMonth: '2026-06' });
    expect(other.finance.slice(0, 20)).not.toEqual(venue.finance.slice(0, 20));
  });

  it('covers the 36 months up to the end month with about 25,000 records and ten accounts', () => {
    expect(venue.months).toHaveLength(36);
    expect(venue.months[0]).toBe('2023-07');
    expect(venue.months[35]).toBe('2026-06');
    expect(venue.finance.length).toBeGreaterThanOrEqual(23_750);
    expect(venue.finance.length).toBeLessThanOrEqual(26_250);
    expect(venue.finance[0].date >= '2023-07-01').toBe(true);
    expect(venue.finance[venue.finance.length - 1].date <= '2026-06-30').toBe(true);

    expect(venue.accounts).toHaveLength(10);
    expect(venue.accounts[0]).toMatchObject({ id: 'company', name: '公司账户', kind: '对公账户', opening: 0 });
    expect(venue.accounts.map((a) => a.sortOrder)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    for (const account of venue.accounts.slice(1)) expect(account.id).toMatch(/^acc_[0-9a-z]+$/);
    expect(new Set(venue.accounts.map((a) => a.id)).size).toBe(10);
  });

  it('writes only valid records: real dates in order, known kinds, items and accounts, amounts in fen', () => {
    const accountIds = new Set(venue.accounts.map((a) => a.id));
    const itemsOf = new Map(EXPENSE_CATEGORIES.map((c) => [c.name, new Set(c.items)]));
    const incomeItems = new Set<string>(INCOME_ITEMS);
    const ids = new Set<string>();
    const problems: string[] = [];
    let previousDate = '';
    for (const r of venue.finance) {
      const bad = (why: string) => problems.push(`${r.id}: ${why}`);
      if (!/^fr_[0-9a-z]+_[0-9a-z]{4}$/.test(r.id) || ids.has(r.id)) bad('id');
      ids.add(r.id);
      if (!isRealDate(r.date) || r.date < previousDate) bad('date');
      previousDate = r.date;
      if (!(r.amount > 0) || Math.abs(r.amount * 100 - fen(r.amount)) > 1e-6) bad('amount');
      if (!accountIds.has(r.account)) bad('account');
      if (r.item.trim() === '') bad('item');
      if (r.kind === 'income') {
        if (r.category !== undefined || !incomeItems.has(r.item)) bad('income item');
      } else if (r.kind === 'expense') {
        if (!itemsOf.get(r.category ?? '')?.has(r.item)) bad('expense category');
      } else bad('kind');
    }
    expect(problems.slice(0, 10)).toEqual([]);
  });

  it('earns clearly more than it spends, with a few loss months', () => {
    const net = new Map<string, number>();
    let income = 0;
    let expense = 0;
    for (const r of venue.finance) {
      const month = r.date.slice(0, 7);
      const signed = r.kind === 'income' ? fen(r.amount) : -fen(r.amount);
      net.set(month, (net.get(month) ?? 0) + signed);
      if (r.kind === 'income') income += fen(r.amount);
      else expense += fen(r.amount);
    }
    expect(income).toBeGreaterThan(expense * 1.3);
    const losses = [...net.values()].filter((n) => n < 0).length;
    expect(losses).toBeGreaterThanOrEqual(2);
    expect(losses).toBeLessThanOrEqual(6);
  });

  it('books the monthly bills and wages in the forms the expense tables read', () => {
    const ofItem = (item: string) => venue.finance.filter((r) => r.item === item);
    const usage = /用量\s*[:：]\s*([\d,]+)/;
    const price = /单价\s*[:：]\s*([\d.]+)/;
    for (const [item, unit] of [
      ['电费', '度'],
      ['水费', '吨'],
    ] as const) {
      const bills = ofItem(item);
      expect(bills).toHaveLength(36);
      for (const bill of bills) {
        expect(bill.note).toContain(unit);
        const used = Number(usage.exec(bill.note ?? '')?.[1].replaceAll(',', ''));
        const unitFen = fen(Number(price.exec(bill.note ?? '')?.[1]));
        expect(used).toBeGreaterThan(0);
        expect(used * unitFen).toBe(fen(bill.amount));
      }
    }
    const wages = ofItem('员工工资');
    expect(wages).toHaveLength(36);
    for (const wage of wages) {
      const month = wage.date.slice(0, 7);
      expect(wage.date).toBe(`${month}-18`);
      expect(wage.note).toMatch(new RegExp(`^${month} 月工资发放（\\d+ 人）$`));
    }
    for (const order of ofItem('商品进货')) expect(order.note).toMatch(/^PO-\d{8}-\d{2} · \S+/);
    for (const claim of ofItem('报销')) expect(claim.note).toMatch(/^报销 · \S+ · \S+/);
  });

  it('stops at the given last day', () => {
    const partial = generateVenue({ seed: 1, endMonth: '2026-06', until: '2026-06-10' });
    expect(partial.finance[partial.finance.length - 1].date).toBe('2026-06-10');
    expect(partial.finance.filter((r) => r.date < '2026-06-01')).toEqual(venue.finance.filter((r) => r.date < '2026-06-01'));
  });
});
