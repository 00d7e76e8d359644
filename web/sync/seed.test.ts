import { beforeEach, expect, it, vi } from 'vitest';
import { setToken } from '../api/client';
import { installFakeService, json, type FakeService } from '../stores/fakeService';
import { runSeed } from './seed';

let service: FakeService;

beforeEach(() => {
  setToken('token-1');
  service = installFakeService();
});

it.each([
  ['imported', () => ({ ok: true, count: 5 }), { ok: true, count: 5 }, 'reload'],
  ['skipped', () => ({ ok: true, skipped: true, reason: '已有数据' }), { ok: true, skipped: true, reason: '已有数据' }, 'ensure'],
  ['empty answer', () => ({}), { ok: false, error: '无响应' }, null],
  ['error status', () => json(500, { error: '数据库只读' }), { ok: false, error: '数据库只读' }, null],
])('a seed answer %s', async (_, answer, expected, follow) => {
  service.on('POST', '/seed/roles', answer);
  const reload = vi.fn(async () => {});
  const ensureLoaded = vi.fn();
  expect(await runSeed({ resource: '/seed/roles', offlineMessage: '离线', reload, ensureLoaded })).toEqual(expected);
  expect(reload).toHaveBeenCalledTimes(follow === 'reload' ? 1 : 0);
  expect(ensureLoaded).toHaveBeenCalledTimes(follow === 'ensure' ? 1 : 0);
  expect(service.log().slice(0, 2)).toEqual(['GET /health', 'POST /seed/roles']);
});

it('does not ask for a seed when the data service cannot be reached', async () => {
  service.setDown(true);
  const result = await runSeed({
    resource: '/seed/config',
    offlineMessage: '数据服务不可用，无法导入默认配置',
    reload: async () => {},
    ensureLoaded: () => {},
  });
  expect(result).toEqual({ ok: false, error: '数据服务不可用，无法导入默认配置' });
  expect(service.log()).toEqual(['GET /health']);
});
