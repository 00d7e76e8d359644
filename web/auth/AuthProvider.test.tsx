import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiGet, getToken, setToken } from '../api/client';
import { installFakeService, json, type FakeService } from '../stores/fakeService';
import { AuthProvider, useAuth } from './AuthProvider';
import { LoginPage } from './LoginPage';
import { rolesStoreForTests } from './roles';
import { AUTH_USER_KEY, SESSION_EXPIRED_EVENT } from './session';
import { hashPassword } from './userModel';
import * as users from './users';

let service: FakeService;
let serverUsers: unknown[];

const owner = { id: 'u_1', username: 'admin', name: '老板', role: 'owner', store: 's1', passwordHash: hashPassword('secret1') };

function Probe() {
  const { user, loading, can, perms } = useAuth();
  return (
    <p data-testid="probe">
      {loading ? 'loading' : user ? `${user.name} ${perms.size} ${can('system:auth') ? 'auth' : '-'}` : 'nobody'}
    </p>
  );
}

afterEach(cleanup);
beforeEach(() => {
  localStorage.clear();
  users.resetUsersForTests();
  setToken(null);
  service = installFakeService();
  serverUsers = [owner];
  service.on('GET', '/users', () => serverUsers);
  service.on('GET', '/roles', () => []);
  service.on('GET', '/app-config', () => []);
  rolesStoreForTests.setList('roles', []);
});

describe('the sign-in state', () => {
  it('restores the saved user, and a rejected token signs out and tells the page', async () => {
    setToken('tok');
    localStorage.setItem(AUTH_USER_KEY, JSON.stringify({ id: 'u_1' }));
    render(
      <AuthProvider>
        <Probe />
      </AuthProvider>,
    );
    expect(screen.getByTestId('probe').textContent).toBe('loading');
    await waitFor(() => expect(screen.getByTestId('probe').textContent).toBe('老板 40 auth'));

    const expired = vi.fn();
    window.addEventListener(SESSION_EXPIRED_EVENT, expired);
    service.on('GET', '/finance', () => json(401, { ok: false, error: '登录已过期，请重新登录', tokenExpired: true }));
    await act(async () => {
      await apiGet('/finance').catch(() => undefined);
    });
    window.removeEventListener(SESSION_EXPIRED_EVENT, expired);
    expect(screen.getByTestId('probe').textContent).toBe('nobody');
    expect((expired.mock.calls[0][0] as CustomEvent).detail).toEqual({ tokenExpired: true });
    expect(localStorage.getItem(AUTH_USER_KEY)).toBeNull();
    expect(getToken()).toBeNull();
  });

  it('recomputes the permissions when the roles change', async () => {
    serverUsers = [{ ...owner, role: 'night', deniedPerms: ['b'] }];
    setToken('tok');
    localStorage.setItem(AUTH_USER_KEY, JSON.stringify({ id: 'u_1' }));
    render(
      <AuthProvider>
        <Probe />
      </AuthProvider>,
    );
    await waitFor(() => expect(screen.getByTestId('probe').textContent).toBe('老板 0 -'));
    act(() => rolesStoreForTests.setList('roles', [{ id: 'night', name: '夜班', desc: '', perms: ['a', 'b', 'system:auth'], builtin: false, enabled: true, level: 30, store: null, creatorId: null, createdAt: '' }]));
    expect(screen.getByTestId('probe').textContent).toBe('老板 2 auth');
  });

  it('refuses use outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow('useAuth must be used within AuthProvider');
  });
});

describe('the sign-in page', () => {
  function page() {
    render(
      <AuthProvider>
        <LoginPage />
      </AuthProvider>,
    );
  }

  it('offers the owner set-up only with a token, a reachable service and an empty list', async () => {
    page();
    await waitFor(() => expect(screen.queryByText('正在连接服务器…')).toBeNull());
    expect(screen.queryByText('首次使用：请先创建老板账号')).toBeNull();
    cleanup();

    serverUsers = [];
    setToken('tok');
    page();
    expect(await screen.findByText('首次使用：请先创建老板账号')).toBeTruthy();
    expect(screen.getByDisplayValue('admin')).toBeTruthy();
  });

  it('checks the owner form in order and creates the owner of the first store', async () => {
    serverUsers = [];
    setToken('tok');
    const reload = vi.fn();
    vi.stubGlobal('location', { ...window.location, reload });
    service.on('POST', '/users', () => ({ ok: true }));
    page();
    await screen.findByText('首次使用：请先创建老板账号');
    const user = userEvent.setup();
    const submit = screen.getByRole('button', { name: '创建并开始使用' });
    const error = () => screen.getByTestId('owner-setup-form').querySelector('[role="alert"]')?.textContent;

    await user.clear(screen.getByPlaceholderText('登录账号（如 admin）'));
    await user.click(submit);
    expect(error()).toBe('请填写登录账号');
    await user.type(screen.getByPlaceholderText('登录账号（如 admin）'), ' boss ');
    await user.click(submit);
    expect(error()).toBe('请填写姓名');
    await user.type(screen.getByPlaceholderText(/^姓名/), '张老板');
    await user.type(screen.getByPlaceholderText('密码（至少 6 位）'), '12345');
    await user.click(submit);
    expect(error()).toBe('密码至少 6 位');
    await user.type(screen.getByPlaceholderText('密码（至少 6 位）'), '6');
    await user.type(screen.getByPlaceholderText('再输一次密码'), '654321');
    await user.click(submit);
    expect(error()).toBe('两次输入的密码不一致');
    await user.clear(screen.getByPlaceholderText('再输一次密码'));
    await user.type(screen.getByPlaceholderText('再输一次密码'), '123456');
    await user.click(submit);

    await waitFor(() => expect(reload).toHaveBeenCalled());
    const sent = service.requests.find((r) => r.method === 'POST' && r.path === '/users')!.body;
    expect(sent).toMatchObject({ username: 'boss', name: '张老板', role: 'owner', store: 's1', passwordHash: hashPassword('123456') });
    expect(sent).not.toHaveProperty('operatorId');
  });
});
