import { beforeEach, describe, expect, it } from 'vitest';
import { setToken } from '../api/client';
import * as config from './config';
import { installFakeService, json, type FakeService } from './fakeService';

let service: FakeService;
let rows: unknown[];

beforeEach(() => {
  localStorage.clear();
  setToken('token-1');
  service = installFakeService();
  rows = [];
  service.on('GET', '/app-config', () => rows);
  config.configStoreForTests.setList('items', []);
});

const item = (id: string, type: string, name: string, extra: object = {}) => ({ id, type, name, ...extra });

describe('configuration items', () => {
  it('normalises both spellings, parses extra, and drops rows without id', () => {
    expect(
      config.normalizeConfigItem({
        id: 9,
        type: 'shift',
        name: '早班',
        parent_id: 'p1',
        sort_order: '2',
        enabled: null,
        extra: '{"startTime":"08:00","endTime":"16:00","hours":8,"color":"#22c55e"}',
        created_at: '2026-03-01',
      }),
    ).toEqual({
      id: '9',
      type: 'shift',
      name: '早班',
      parentId: 'p1',
      code: null,
      sortOrder: 2,
      enabled: true,
      builtin: false,
      extra: { startTime: '08:00', endTime: '16:00', hours: 8, color: '#22c55e' },
      createdAt: '2026-03-01',
    });
    expect(config.normalizeConfigItem({ id: 'x', extra: '[1,2]' })?.extra).toEqual({});
    expect(config.normalizeConfigItem({ name: 'no id' })).toBeNull();
  });

  it('sorts by type, then sort order, then name in Chinese collation; readers see enabled items only', async () => {
    rows = [
      item('s2', 'store', '城西店', { sortOrder: 1 }),
      item('p1', 'post', '网管', { sortOrder: 0 }),
      item('s1', 'store', '总店', { sortOrder: 0, code: 's1code' }),
      item('s3', 'store', '城东店', { sortOrder: 1 }),
      item('s4', 'store', '旧店', { sortOrder: 5, enabled: false }),
      item('p2', 'post', '财务', { sortOrder: 0 }),
    ];
    expect(await config.loadConfig()).toEqual({ ok: true });
    expect(config.getConfigState().items.map((i) => i.id)).toEqual(['p2', 'p1', 's1', 's3', 's2', 's4']);
    expect(config.listByType('store').map((i) => i.id)).toEqual(['s1', 's3', 's2']);
    expect(config.listAllByType('store')).toHaveLength(4);
    expect(config.listByType('store').map(config.configStoreId)).toEqual(['s1code', 's3', 's2']);
  });

  it('keeps its items and goes offline when the data service is unreachable', async () => {
    rows = [item('s1', 'store', '总店')];
    await config.loadConfig(true);
    service.setDown(true);
    expect(await config.loadConfig(true)).toEqual({ ok: false, error: '数据服务不可用' });
    expect(config.getConfigState()).toMatchObject({ loaded: true, offline: true });
    expect(config.getConfigState().items).toHaveLength(1);
  });
});

describe('configuration changes', () => {
  it('addConfig trims the name, sends nulls for what is absent, and reloads', async () => {
    service.on('POST', '/app-config', () => ({ ok: true, id: 'c_1' }));
    expect(await config.addConfig({ type: 'dept', name: '  前台 ' })).toEqual({ ok: true, id: 'c_1' });
    expect(service.requests.find((r) => r.method === 'POST')?.body).toEqual({
      type: 'dept',
      name: '前台',
      parentId: null,
      code: null,
      extra: null,
    });
    expect(service.log().at(-1)).toBe('GET /app-config');
    expect(await config.addConfig({ type: 'dept', name: ' ' })).toEqual({ ok: false, error: '名称不能为空' });
  });

  it('updateConfig merges extra key by key and rolls a failed edit back', async () => {
    rows = [item('sh1', 'shift', '早班', { extra: { startTime: '08:00', color: '#111111' } })];
    await config.loadConfig(true);
    let seen: unknown;
    const stop = config.subscribeConfig(() => {
      seen ??= config.getConfig('sh1')?.extra;
    });
    service.setDown(true);
    const result = await config.updateConfig('sh1', { extra: { color: '#222222' } });
    stop();
    expect(result).toEqual({ ok: false, error: 'Failed to fetch' });
    expect(seen).toEqual({ startTime: '08:00', color: '#222222' });
    expect(config.getConfig('sh1')?.extra).toEqual({ startTime: '08:00', color: '#111111' });
  });

  it.each([
    ['toggle accepted', () => config.toggleConfig('a', false), 'POST', '/app-config/a/toggle', { ok: true }, { ok: true, id: 'a' }],
    ['toggle refused', () => config.toggleConfig('a', false), 'POST', '/app-config/a/toggle', { ok: false }, { ok: false, error: '操作失败' }],
    ['delete of an item in use', () => config.deleteConfig('a'), 'DELETE', '/app-config/a', { ok: false, error: '该项已被使用，请改为停用' }, { ok: false, error: '该项已被使用，请改为停用' }],
    ['delete thrown', () => config.deleteConfig('a'), 'DELETE', '/app-config/a', json(500, {}), { ok: false, error: '请求失败 (500)' }],
  ])('%s', async (_, run, method, path, answer, expected) => {
    service.on(method, path, () => answer);
    expect(await run()).toEqual(expected);
  });

  it('refuses to work without an id', async () => {
    expect(await config.updateConfig('', {})).toEqual({ ok: false, error: '缺少配置 id' });
    expect(await config.toggleConfig('', true)).toEqual({ ok: false, error: '缺少配置 id' });
    expect(await config.deleteConfig('')).toEqual({ ok: false, error: '缺少配置 id' });
  });
});
