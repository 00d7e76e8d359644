import { afterEach, describe, expect, it, vi } from 'vitest';
import { combineSourceFigures, type FinanceOverviewSource, getOverviewSourceFigures, registerFinanceOverviewSource, subscribeOverviewSources } from './overviewSources';

const none = { purchasePayables: null, payrollPayables: null, receivedTotal: null, overdue: null, electricityOwed: null };
const source = (read: FinanceOverviewSource['read']): FinanceOverviewSource => ({ read, subscribe: () => () => {} });
const removals: Array<() => void> = [];
afterEach(() => removals.splice(0).forEach((remove) => remove()));

describe('finance overview sources', () => {
  it('knows nothing while no module has registered', () => {
    expect(getOverviewSourceFigures()).toEqual(none);
  });

  it.each([
    { name: 'a throwing source', sources: [source(() => { throw new Error('未加载'); })], expected: none },
    { name: 'a source that cannot give figures yet', sources: [source(() => null)], expected: none },
    { name: 'a malformed amount', sources: [source(() => ({ overdue: { amount: Number.NaN, count: 1 } }))], expected: none },
    {
      name: 'two modules, each with its own figures, amounts rounded to the fen',
      sources: [
        source(() => ({ purchasePayables: { amount: 100.005, count: 2 }, payrollPayables: { amount: 0, count: 0 }, receivedTotal: 50 })),
        source(() => ({ electricityOwed: { amount: 80.1, count: 1 } })),
      ],
      expected: { ...none, purchasePayables: { fen: 10001, count: 2 }, payrollPayables: { fen: 0, count: 0 }, receivedTotal: 5000, electricityOwed: { fen: 8010, count: 1 } },
    },
    {
      name: 'the same figure from two sources, one failing',
      sources: [
        source(() => ({ overdue: { amount: 10, count: 1 } })),
        source(() => { throw new Error('x'); }),
        source(() => ({ overdue: { amount: 5.5, count: 2 } })),
      ],
      expected: { ...none, overdue: { fen: 1550, count: 3 } },
    },
  ])('$name', ({ sources, expected }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(combineSourceFigures(sources)).toEqual(expected);
  });

  it('tells subscribers when a source registers, reports a change or leaves', () => {
    let notify = () => {};
    let amount = 10;
    const heard = vi.fn();
    removals.push(subscribeOverviewSources(heard));
    const remove = registerFinanceOverviewSource('electric', {
      read: () => ({ electricityOwed: { amount, count: 1 } }),
      subscribe: (listener) => {
        notify = listener;
        return () => (notify = () => {});
      },
    });
    expect(getOverviewSourceFigures().electricityOwed).toEqual({ fen: 1000, count: 1 });
    const before = getOverviewSourceFigures();
    expect(getOverviewSourceFigures()).toBe(before);
    amount = 12;
    notify();
    expect(getOverviewSourceFigures().electricityOwed).toEqual({ fen: 1200, count: 1 });
    remove();
    expect(getOverviewSourceFigures()).toEqual(none);
    expect(heard).toHaveBeenCalledTimes(3);
  });
});
