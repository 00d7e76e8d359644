import { describe, expect, it } from 'vitest';
import {
  capitalNet,
  isBalanced,
  ratioText,
  transferItems,
  transferListText,
  type EquityEntry,
  type PayoutAccount,
  type Shareholder,
} from './shareholderModel';
import { outstandingOf, previewDistribution, totalRatio, totalRatioAll } from './shareholders';

const holder = (id: string, ratios: number[], enabled = true): Shareholder => ({
  id,
  name: `股东${id}`,
  enabled,
  ratios: ratios.map((ratio) => ({ storeId: 's1', ratio, capital: 0, effectiveFrom: '2026-01-01' })),
});

const entry = (shareholderId: string, kind: EquityEntry['kind'], amount: number): EquityEntry => ({
  id: `${shareholderId}-${kind}-${amount}`,
  shareholderId,
  storeId: 's1',
  date: '2026-03-01',
  kind,
  amount,
});

describe('previewDistribution', () => {
  it.each([
    ['100 over three equal ratios', 100, [holder('a', [30]), holder('b', [30]), holder('c', [30])], [33.33, 33.33, 33.34]],
    ['ratios that sum to 80 split by their share of 80', 1000, [holder('a', [40]), holder('b', [40])], [500, 500]],
    ['a disabled shareholder takes no part', 90, [holder('a', [30]), holder('x', [40], false), holder('b', [60])], [30, 60]],
    ['1.15 over 50/50 rounds the exact half up', 1.15, [holder('a', [50]), holder('b', [50])], [0.58, 0.57]],
    ['ratio 0 in last place gets 0.00 and the remainder goes to the last positive ratio', 100.01, [holder('a', [50]), holder('b', [50]), holder('c', [])], [50.01, 50, 0]],
    ['0.01 over three', 0.01, [holder('a', [1]), holder('b', [1]), holder('c', [1])], [0, 0, 0.01]],
    ['0.02 over four equal ratios leaves the last less than nothing', 0.02, [holder('a', [1]), holder('b', [1]), holder('c', [1]), holder('d', [1])], [0.01, 0.01, 0.01, -0.01]],
    ['several ratio records of one shareholder add up', 300, [holder('a', [10, 20]), holder('b', [30])], [150, 150]],
    ['a ratio with four decimals', 1000, [holder('a', [33.3333]), holder('b', [66.6667])], [333.33, 666.67]],
    ['a large total whose products pass 2^53 stays exact', 9999999999.99, [holder('a', [33.3333]), holder('b', [33.3333]), holder('c', [33.3334])], [3333330000, 3333330000, 3333339999.99]],
  ])('%s', (_, total, list, amounts) => {
    const lines = previewDistribution(total, list);
    expect(lines.map((l) => l.amount)).toEqual(amounts);
    const fen = lines.reduce((sum, l) => sum + Math.round(l.amount * 100), 0);
    expect(fen).toBe(Math.round(total * 100));
  });

  it.each([
    ['no shareholders', []],
    ['every ratio 0', [holder('a', [0]), holder('b', [])]],
    ['only disabled shareholders have a ratio', [holder('a', [100], false)]],
  ])('is empty when the ratio sum is not above 0: %s', (_, list) => {
    expect(previewDistribution(100, list)).toEqual([]);
  });
});

describe('outstandingOf', () => {
  const entries = [
    entry('a', 'draw', 1000),
    entry('a', 'draw', 0.1),
    entry('a', 'repay', 300.05),
    entry('a', 'adjust', 100),
    entry('a', 'distribution', 5000),
    entry('a', 'capital', 20000),
    entry('b', 'draw', 50),
  ];
  it.each([
    ['draws less repayments and adjustments; dividends and capital never count', 'a', 600.05],
    ['another shareholder', 'b', 50],
    ['no entries', 'c', 0],
  ])('%s', (_, id, expected) => {
    expect(outstandingOf(id, entries)).toBe(expected);
  });

  it('the ledger net counts capital movements only', () => {
    expect(capitalNet(entries)).toBe(20000 - 1000.1 + 300.05 + 100 - 50);
  });
});

describe('ratio sums and their display', () => {
  it.each([
    [[40], '40'],
    [[33.333], '33.33'],
    [[12.5], '12.5'],
    [[33.335], '33.34'],
    [[0], '0'],
  ])('%j shows as %s', (ratios, text) => {
    expect(ratioText(totalRatio([holder('a', ratios)]))).toBe(text);
  });

  it('totalRatio counts the enabled shareholders, totalRatioAll every one, each rounded to 0.01', () => {
    const list = [holder('a', [33.333]), holder('b', [33.333]), holder('c', [33.333], false)];
    expect(totalRatio(list)).toBe(66.67);
    expect(totalRatioAll(list)).toBe(100);
  });

  it.each([
    [100, true],
    [99.99, true],
    [100.01, true],
    [99.98, false],
    [80, false],
  ])('a sum of %s is balanced: %s', (sum, balanced) => {
    expect(isBalanced(sum)).toBe(balanced);
  });
});

describe('the transfer list', () => {
  const accounts: PayoutAccount[] = [
    { id: 'p1', ownerKind: 'shareholder', ownerId: 'a', isDefault: false, channel: 'bank', accountNo: '6222 0000', accountName: '张三' },
    { id: 'p2', ownerKind: 'shareholder', ownerId: 'a', isDefault: true, channel: 'wechat', accountNo: 'zs-wx', accountName: '张三' },
    { id: 'p3', ownerKind: 'shareholder', ownerId: 'b', isDefault: false, channel: 'bank', accountNo: '6228 1234', accountName: '李四' },
  ];

  it('is built from the booked entries with each default account; zero entries get no line', () => {
    const items = transferItems(
      [
        { shareholderId: 'a', name: '张三', ratio: 50, amount: 12345.6 },
        { shareholderId: 'b', name: '李四', ratio: 30, amount: 1234.5 },
        { shareholderId: 'c', name: '王五', ratio: 20, amount: 0.01 },
        { shareholderId: 'd', name: '赵六', ratio: 0, amount: 0 },
      ],
      accounts,
    );
    expect(items).toEqual([
      { ownerId: 'a', name: '张三', amount: 12345.6, channel: 'wechat', accountNo: 'zs-wx', accountName: '张三' },
      { ownerId: 'b', name: '李四', amount: 1234.5, channel: 'bank', accountNo: '6228 1234', accountName: '李四' },
      { ownerId: 'c', name: '王五', amount: 0.01, channel: 'alipay', accountNo: '', accountName: '' },
    ]);
    const dashes = '—'.repeat(17);
    expect(transferListText(items, '2026-03-01')).toBe(
      [
        '【股东分红】2026-03-01  共 3 笔，合计 ¥13580.11',
        dashes,
        '1. 张三   ¥12345.60   微信 zs-wx',
        '2. 李四   ¥1234.50   银行卡 6228 1234',
        '3. 王五   ¥0.01   （未登记收款账号）',
        dashes,
        '合计：¥13580.11',
      ].join('\n'),
    );
    expect(dashes).toBe('\u2014'.repeat(17));
  });
});
