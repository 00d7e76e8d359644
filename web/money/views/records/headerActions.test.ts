import { beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { installFakeService, json, type FakeService } from '../../../stores/fakeService';
import { exportFinance, unsyncedNotice } from './exportFinance';
import { fetchFinanceLog, logLine, type FinanceLogEntry } from './financeLog';

let service: FakeService;

beforeEach(() => {
  setToken('token-1');
  service = installFakeService();
});

describe('export', () => {
  it.each([
    [{ mine: 0, others: {} }, ''],
    [{ mine: 2, others: { u_b: 3 } }, '有 5 条记录尚未同步，导出的是数据服务上的账目'],
    [{ mine: 0, others: { u_b: 1 } }, '有 1 条记录尚未同步，导出的是数据服务上的账目'],
  ])('queued changes %o give the notice %j', (pending, text) => {
    expect(unsyncedNotice(pending)).toBe(text);
  });

  it('asks for the range with the sign-in token and saves the bytes under the file name', async () => {
    service.on('GET', '/export/finance.xlsx', () => new Response(new Uint8Array([0x50, 0x4b, 3, 4]), { status: 200 }));
    const created: Blob[] = [];
    vi.stubGlobal(
      'URL',
      class extends URL {
        static override createObjectURL(blob: Blob) {
          created.push(blob);
          return 'blob:x';
        }
        static override revokeObjectURL() {}
      },
    );
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    expect(await exportFinance('2026-03-01', '2026-03-31')).toEqual({ ok: true, fileName: '收支明细_2026-03-01_2026-03-31.xlsx' });
    expect(service.log()).toEqual(['GET /export/finance.xlsx?from=2026-03-01&to=2026-03-31']);
    const fetchMock = vi.mocked(fetch);
    expect(new Headers(fetchMock.mock.calls[0]![1]!.headers).get('Authorization')).toBe('Bearer token-1');
    expect(clicked).toEqual(['收支明细_2026-03-01_2026-03-31.xlsx']);
    expect(created[0]!.size).toBe(4);
  });

  it.each([
    ['a refusal', () => json(403, { ok: false, error: '没有查看财务的权限' }), '导出失败：没有查看财务的权限'],
    ['a failure without text', () => new Response('oops', { status: 500 }), '导出失败：HTTP 500'],
  ])('says %s in Chinese', async (_case, answer, text) => {
    service.on('GET', '/export/finance.xlsx', answer);
    expect(await exportFinance('2026-03-01', '2026-03-31')).toEqual({ ok: false, error: text });
  });

  it('says an unreachable data service in Chinese', async () => {
    service.setDown(true);
    expect(await exportFinance('2026-03-01', '2026-03-31')).toEqual({
      ok: false,
      error: '导出失败：连不上数据服务，请确认它已启动后再试（Failed to fetch）',
    });
  });
});

describe('operation log', () => {
  const entry = (action: string, before: object | null, after: object | null): FinanceLogEntry => ({
    id: '1',
    time: '2026/03/05 10:00:00',
    userId: 'u_acc',
    userName: '李会计',
    action,
    recordId: 'fr_1',
    before: before as Record<string, unknown> | null,
    after: after as Record<string, unknown> | null,
  });
  const v1 = { date: '2026-03-05', item: '电费', amount: 33.2 };
  const v2 = { date: '2026-03-06', item: '网费收入', amount: 1234.5 };
  it.each([
    [entry('新增', null, v1), '2026/03/05 10:00:00 · 李会计 · 新增 · 2026-03-05 电费 ¥33.20'],
    [entry('修改', v1, v2), '2026/03/05 10:00:00 · 李会计 · 修改 · 2026-03-06 网费收入 ¥1,234.50'],
    [entry('删除', v1, null), '2026/03/05 10:00:00 · 李会计 · 删除 · 2026-03-05 电费 ¥33.20'],
    [{ ...entry('删除', v1, null), userName: '' }, '2026/03/05 10:00:00 · u_acc · 删除 · 2026-03-05 电费 ¥33.20'],
  ])('%#', (e, line) => {
    expect(logLine(e)).toBe(line);
  });

  it('asks for the latest 200 entries and reads both spellings', async () => {
    service.on('GET', '/finance-log', () => ({ ok: true, entries: [{ id: 7, time: 't', user_id: 'u1', user_name: '王', action: '新增', record_id: 'r', before: null, after: v1 }] }));
    const answer = await fetchFinanceLog();
    expect(service.log()).toEqual(['GET /finance-log?limit=200']);
    expect(answer).toEqual({ ok: true, entries: [{ id: '7', time: 't', userId: 'u1', userName: '王', action: '新增', recordId: 'r', before: null, after: v1 }] });
  });

  it.each([
    ['a refusal', () => ({ ok: false, error: '没有查看操作日志的权限' }), '没有查看操作日志的权限'],
    ['an HTTP failure', () => json(500, {}), '请求失败 (500)'],
  ])('passes on %s', async (_case, answer, text) => {
    service.on('GET', '/finance-log', answer);
    expect(await fetchFinanceLog()).toEqual({ ok: false, error: text });
  });
});
