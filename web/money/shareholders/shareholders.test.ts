import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../api/client';
import { deferred, installFakeService, json, type FakeService } from '../../stores/fakeService';
import {
  addEquityEntry,
  addShareholder,
  deleteEquityEntry,
  deleteShareholder,
  distribute,
  getPayoutSnapshot,
  getShareholderSnapshot,
  loadPayouts,
  loadShareholders,
  markPayoutPaid,
  resetShareholdersForTests,
  savePayoutAccount,
  setShareRatio,
  submitPayoutBatch,
  toggleShareholder,
  updateShareholder,
} from './shareholders';

const ZONE = 'Asia/Shanghai';
let zoneBefore: string | undefined;
beforeAll(() => {
  zoneBefore = process.env.TZ;
  process.env.TZ = ZONE;
});
afterAll(() => {
  process.env.TZ = zoneBefore;
});

const row = (id: string, name: string, ratio: number, enabled: unknown = 1) => ({
  id,
  name,
  enabled,
  ratios: ratio ? [{ store_id: 's1', ratio: String(ratio), capital: 100, effective_from: '2026-01-01T00:00:00' }] : [],
});

let service: FakeService;
let holders: unknown[];
let ledger: unknown[];
let summary: unknown;

beforeEach(() => {
  // 07:00 on 1 March in UTC+8 is still 28 February in UTC.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 1, 7, 0, 0));
  setToken('t');
  service = installFakeService();
  holders = [row('a', '张三', 60), row('b', '李四', 40, true)];
  ledger = [{ id: 'e1', shareholder_id: 'a', date: '2026-02-03 10:00', kind: 'draw', amount: '500', created_by: 'u1' }];
  summary = { ok: true, shareholders: [], totals: {} };
  service.on('GET', '/shareholders', () => holders);
  service.on('GET', '/equity-ledger', () => ledger);
  service.on('GET', '/equity-summary', () => summary);
  resetShareholdersForTests();
});

afterEach(() => {
  vi.useRealTimers();
  setToken(null);
});

describe('loading', () => {
  it('reads the three resources together, normalises the rows, and once loaded waits for a forced load', async () => {
    expect(await loadShareholders()).toEqual({ ok: true });
    const snap = getShareholderSnapshot();
    expect(snap).toMatchObject({ loaded: true, offline: false, summary: { ok: true } });
    expect(snap.shareholders[0]).toMatchObject({ id: 'a', enabled: true, ratios: [{ storeId: 's1', ratio: 60, capital: 100, effectiveFrom: '2026-01-01' }] });
    expect(snap.entries[0]).toMatchObject({ shareholderId: 'a', storeId: 's1', date: '2026-02-03', amount: 500, by: 'u1' });
    expect(service.log()).toEqual(['GET /shareholders', 'GET /equity-ledger', 'GET /equity-summary']);
    await loadShareholders();
    expect(service.log()).toHaveLength(3);
  });

  it('keeps the summary only when its answer is ok', async () => {
    summary = { ok: false, error: '没有权限' };
    await loadShareholders(true);
    expect(getShareholderSnapshot().summary).toBeNull();
  });

  it('drops an answer that arrives after a newer load started, with "已过期"', async () => {
    const slow = deferred<unknown>();
    let calls = 0;
    service.on('GET', '/equity-ledger', () => (++calls === 1 ? slow.promise : []));
    const first = loadShareholders(true);
    holders = [row('c', '王五', 100)];
    expect(await loadShareholders(true)).toEqual({ ok: true });
    slow.resolve(ledger);
    expect(await first).toEqual({ ok: false, error: '已过期' });
    expect(getShareholderSnapshot()).toMatchObject({ shareholders: [{ id: 'c' }], entries: [] });
  });

  it('a failed load keeps the lists and says the data service is unavailable', async () => {
    await loadShareholders(true);
    service.setDown(true);
    expect(await loadShareholders(true)).toEqual({ ok: false, error: '数据服务不可用：Failed to fetch' });
    expect(getShareholderSnapshot()).toMatchObject({ loaded: true, offline: true, shareholders: [{ id: 'a' }, { id: 'b' }], entries: [{ id: 'e1' }] });
  });
});

describe('checks before any request', () => {
  beforeEach(async () => {
    await loadShareholders(true);
    holders.push(row('z', '赵六', 0));
    service.clearLog();
  });

  it.each([
    ['an empty name', () => addShareholder({ name: '  ' }), '股东姓名不能为空'],
    ['an existing name', () => addShareholder({ name: ' 张三 ' }), '股东「张三」已存在'],
    ['an unknown shareholder to update', () => updateShareholder('nobody', { name: 'x' }), '股东不存在'],
    ['renaming to an existing name', () => updateShareholder('b', { name: '张三' }), '股东「张三」已存在'],
    ['a ratio above 100', () => setShareRatio({ shareholderId: 'a', ratio: 100.01 }), '持股比例必须在 0~100 之间'],
    ['a negative ratio', () => setShareRatio({ shareholderId: 'a', ratio: -1 }), '持股比例必须在 0~100 之间'],
    ['a ratio that is not a number', () => setShareRatio({ shareholderId: 'a', ratio: Number.NaN }), '持股比例必须在 0~100 之间'],
    ['an unknown kind', () => addEquityEntry({ shareholderId: 'a', kind: 'gift' as never, amount: 1 }), '未知的流水类型'],
    ['an amount of 0', () => addEquityEntry({ shareholderId: 'a', kind: 'draw', amount: 0 }), '金额必须大于 0'],
    ['an amount that rounds to 0', () => addEquityEntry({ shareholderId: 'a', kind: 'draw', amount: 0.004 }), '金额必须大于 0'],
    ['an unknown shareholder', () => addEquityEntry({ shareholderId: 'nobody', kind: 'draw', amount: 1 }), '股东不存在'],
    ['a dividend of 0', () => distribute({ total: 0 }), '分红总额必须大于 0'],
  ])('%s is refused and sends nothing', async (_, run, error) => {
    expect(await run()).toEqual({ ok: false, error });
    expect(service.log()).toEqual([]);
  });

  it('a dividend when every enabled ratio is 0, or too small to split to the fen, is refused and sends nothing', async () => {
    holders = [row('a', '张三', 60, false), row('z', '赵六', 0)];
    await loadShareholders(true);
    service.clearLog();
    expect(await distribute({ total: 100 })).toEqual({ ok: false, error: '所有股东持股比例都是 0，无法分红' });
    holders = [row('a', '张三', 25), row('b', '李四', 25), row('c', '王五', 25), row('d', '赵六', 25)];
    await loadShareholders(true);
    service.clearLog();
    expect(await distribute({ total: 0.02 })).toEqual({ ok: false, error: '分红总额太小，按持股比例取整到分后无法分配' });
    expect(service.log()).toEqual([]);
  });
});

describe('writes', () => {
  beforeEach(async () => {
    await loadShareholders(true);
    service.clearLog();
  });

  it('send their bodies with today\'s local date and rounded amounts, and reload before answering', async () => {
    service.on('POST', '/shareholders', () => ({ ok: true, id: 'sh_new' }));
    service.on('POST', '/share-ratios', () => ({ ok: true }));
    service.on('POST', '/equity-ledger', () => ({ ok: true, id: 'eq_1' }));
    service.on('POST', '/equity-distribute', () => ({ ok: true, batchId: 'b1', entries: [{ id: 'x', shareholderId: 'a', name: '张三', ratio: 60, amount: 60 }] }));

    expect(await addShareholder({ name: ' 王五 ', phone: '', note: '  创始人 ' })).toEqual({ ok: true, id: 'sh_new' });
    expect(await setShareRatio({ shareholderId: 'a', ratio: 33.33335, capital: 1.005 })).toEqual({ ok: true });
    expect(await addEquityEntry({ shareholderId: 'a', kind: 'capital', amount: 2.675, note: '' })).toEqual({ ok: true, id: 'eq_1' });
    const done = await distribute({ total: 100.004, note: '年终' });
    expect(done).toMatchObject({ ok: true, result: { batchId: 'b1', entries: [{ shareholderId: 'a', amount: 60 }] } });

    const posts = service.requests.filter((r) => r.method === 'POST').map((r) => [r.path, r.body]);
    expect(posts).toEqual([
      ['/shareholders', { name: '王五', note: '创始人' }],
      ['/share-ratios', { storeId: 's1', shareholderId: 'a', ratio: 33.3334, capital: 1.01, effectiveFrom: '2026-03-01' }],
      ['/equity-ledger', { storeId: 's1', shareholderId: 'a', date: '2026-03-01', kind: 'capital', amount: 2.68 }],
      ['/equity-distribute', { storeId: 's1', total: 100, date: '2026-03-01', note: '年终' }],
    ]);
    expect(service.log().filter((l) => l === 'GET /shareholders')).toHaveLength(4);
  });

  it('put ids into paths percent-encoded', async () => {
    holders = [row('a/b?c', '张三', 60)];
    await loadShareholders(true);
    service.clearLog();
    service.on('PUT', '/shareholders/a%2Fb%3Fc', () => ({ ok: true }));
    service.on('DELETE', '/shareholders/a%2Fb%3Fc', () => ({ ok: true }));
    service.on('POST', '/shareholders/a%2Fb%3Fc/toggle', () => ({ ok: true }));
    service.on('DELETE', '/equity-ledger/e%2F1', () => ({ ok: true }));
    await updateShareholder('a/b?c', { phone: '138' });
    await toggleShareholder('a/b?c');
    await deleteShareholder('a/b?c');
    await deleteEquityEntry('e/1');
    expect(service.log().filter((l) => !l.startsWith('GET'))).toEqual([
      'PUT /shareholders/a%2Fb%3Fc',
      'POST /shareholders/a%2Fb%3Fc/toggle',
      'DELETE /shareholders/a%2Fb%3Fc',
      'DELETE /equity-ledger/e%2F1',
    ]);
  });

  it.each([
    ['create', () => addShareholder({ name: '王五' }), 'POST', '/shareholders', '创建失败'],
    ['update', () => updateShareholder('a', { note: 'x' }), 'PUT', '/shareholders/a', '保存失败'],
    ['ratio', () => setShareRatio({ shareholderId: 'a', ratio: 50 }), 'POST', '/share-ratios', '保存失败'],
    ['entry', () => addEquityEntry({ shareholderId: 'a', kind: 'draw', amount: 1 }), 'POST', '/equity-ledger', '保存失败'],
    ['delete shareholder', () => deleteShareholder('a'), 'DELETE', '/shareholders/a', '删除失败'],
    ['delete entry', () => deleteEquityEntry('e1'), 'DELETE', '/equity-ledger/e1', '删除失败'],
    ['toggle', () => toggleShareholder('a'), 'POST', '/shareholders/a/toggle', '操作失败'],
    ['distribute', () => distribute({ total: 10 }), 'POST', '/equity-distribute', '分红失败'],
  ])('%s: a refusal answers its error, or the fallback, and does not reload', async (_, run, method, path, fallback) => {
    service.on(method, path, () => ({ ok: false, error: '数据服务说不' }));
    expect(await run()).toEqual({ ok: false, error: '数据服务说不' });
    service.on(method, path, () => ({ ok: false }));
    expect(await run()).toEqual({ ok: false, error: fallback });
    service.on(method, path, () => json(500, { error: '数据库忙' }));
    expect(await run()).toEqual({ ok: false, error: '数据库忙' });
    expect(service.log().filter((l) => l.startsWith('GET'))).toEqual([]);
  });
});

describe('payouts', () => {
  let accounts: unknown[];
  let records: unknown[];
  beforeEach(() => {
    accounts = [{ id: 'p1', owner_kind: 'shareholder', owner_id: 'a', is_default: 1, channel: 'wechat', account_no: 'zs', account_name: '张三' }];
    records = [{ id: 'r1', batch_id: 'b1', owner_id: 'a', owner_name: '张三', amount: 60, channel: 'wechat', status: '待转账' }];
    service.on('GET', '/payout-accounts', () => accounts);
    service.on('GET', '/payout-records', () => records);
  });

  it('load once, post a batch and reload, register or change the default account, mark a record transferred', async () => {
    await loadPayouts();
    await loadPayouts();
    expect(service.log()).toEqual(['GET /payout-accounts', 'GET /payout-records?limit=500']);
    expect(getPayoutSnapshot()).toMatchObject({ loaded: true, accounts: [{ ownerId: 'a', isDefault: true, accountNo: 'zs' }], records: [{ status: '待转账' }] });

    service.on('POST', '/payout-batch', () => ({ ok: true, batchId: 'pb1', count: 1 }));
    const batch = { scene: 'dividend' as const, date: '2026-03-01', items: [{ ownerKind: 'shareholder' as const, ownerId: 'a', ownerName: '张三', amount: 60, channel: 'wechat', accountNo: 'zs' }] };
    expect(await submitPayoutBatch(batch)).toEqual({ ok: true, batchId: 'pb1', count: 1 });

    service.on('PUT', '/payout-accounts/p1', () => ({ ok: true }));
    service.on('POST', '/payout-accounts', () => ({ ok: true, id: 'p2' }));
    service.on('PUT', '/payout-records/r1', () => ({ ok: true }));
    expect(await savePayoutAccount('a', { channel: 'bank', accountNo: ' 6222 ', accountName: '张三' })).toMatchObject({ ok: true });
    expect(await savePayoutAccount('b', { channel: '', accountNo: '', accountName: '' })).toMatchObject({ ok: true });
    expect(await markPayoutPaid('r1')).toMatchObject({ ok: true });
    const writes = service.requests.filter((r) => r.method !== 'GET').map((r) => [r.method, r.path, r.body]);
    expect(writes).toEqual([
      ['POST', '/payout-batch', batch],
      ['PUT', '/payout-accounts/p1', { channel: 'bank', accountNo: '6222', accountName: '张三', isDefault: true }],
      ['POST', '/payout-accounts', { ownerKind: 'shareholder', ownerId: 'b', channel: 'alipay', accountNo: '', accountName: '', isDefault: true }],
      ['PUT', '/payout-records/r1', { status: '已转账', paidAt: '2026-03-01 07:00:00' }],
    ]);
    expect(service.log().filter((l) => l === 'GET /payout-records?limit=500')).toHaveLength(5);
  });

  it('a batch that cannot reach the data service answers the error text; a failed load keeps the lists', async () => {
    await loadPayouts();
    service.setDown(true);
    expect(await submitPayoutBatch({ scene: 'dividend', date: '2026-03-01', items: [] })).toEqual({ ok: false, error: 'Failed to fetch' });
    await loadPayouts(true);
    expect(getPayoutSnapshot().records).toHaveLength(1);
  });
});
