import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../api/client';
import { PERM } from '../../auth/permissions';
import { configStoreForTests } from '../../stores/config';
import { installFakeService, type FakeService } from '../../stores/fakeService';
import { TooltipProvider } from '../../shell/ui/tooltip';
import { ConfigView } from './ConfigView';

const auth = vi.hoisted(() => ({ perms: new Set<string>() }));
vi.mock('../../auth/AuthProvider', () => ({
  useAuth: () => ({ user: { id: 'u_admin', role: 'owner', store: 's1' }, perms: auth.perms, can: (key: string) => auth.perms.has(key) }),
}));

let service: FakeService;
let rows: unknown[];

beforeEach(() => {
  setToken('token-1');
  service = installFakeService();
  rows = [];
  service.on('GET', '/app-config', () => rows);
  configStoreForTests.setList('items', []);
  auth.perms = new Set([PERM.SYSTEM_CONFIG]);
  void configStoreForTests.reload();
});

afterEach(cleanup);

const view = () =>
  render(
    <TooltipProvider>
      <ConfigView />
    </TooltipProvider>,
  );

describe('store configuration view', () => {
  it('without the right shows only the lock notice', () => {
    auth.perms = new Set();
    view();
    expect(screen.getByText('你没有查看门店配置的权限')).toBeTruthy();
    expect(screen.getByText('门店配置属于老板的设置，请联系老板处理。')).toBeTruthy();
    expect(screen.queryByRole('tab')).toBeNull();
  });

  it('tells how to start the data service when it cannot be reached, and keeps the lists empty', async () => {
    service.setDown(true);
    await configStoreForTests.reload();
    view();
    const notice = await screen.findByTestId('config-offline');
    expect(notice.textContent).toContain('数据服务未连接，配置读不到。');
    expect(within(notice).getByText('scripts/run').tagName).toBe('CODE');
    expect(screen.queryByTestId('config-empty')).toBeNull();
  });

  it('keeps a failed edit in the dialog and leaves the list as the data service has it', async () => {
    rows = [{ id: 'cfg_post_1', type: 'post', name: '店长', enabled: true }];
    await configStoreForTests.reload();
    service.on('PUT', '/app-config/cfg_post_1', () => ({ ok: false, error: '名称已存在' }));
    view();
    const user = userEvent.setup();
    await user.click(screen.getByRole('tab', { name: /员工岗位/ }));
    const panel = await screen.findByTestId('config-panel-post');
    await user.click(within(panel).getByRole('button', { name: '编辑' }));
    const dialog = await screen.findByTestId('config-item-dialog');
    const name = within(dialog).getByPlaceholderText('如：网费收入');
    await user.clear(name);
    await user.type(name, '收银员');
    await user.click(within(dialog).getByRole('button', { name: '保存' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe('名称已存在');
    expect(within(panel).getByText('店长')).toBeTruthy();
    expect(service.requests.find((r) => r.method === 'PUT')?.body).toEqual({ name: '收银员' });
  });
});
