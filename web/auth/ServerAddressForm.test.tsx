import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { closedPort, startHttpStub, type HttpStub } from '../testing/httpStub';
import { SERVER_FORM_MSG, ServerAddressForm } from './ServerAddressForm';

let stub: HttpStub | null = null;
let reload: ReturnType<typeof vi.fn>;

afterEach(async () => {
  cleanup();
  await stub?.close();
  stub = null;
});
beforeEach(() => {
  localStorage.clear();
  reload = vi.fn();
  vi.stubGlobal('location', { ...window.location, reload });
});

async function saveAddress(address: string) {
  render(<ServerAddressForm />);
  const field = screen.getByPlaceholderText('例如 192.168.1.20:8911');
  await userEvent.clear(field);
  await userEvent.type(field, address);
  await userEvent.click(screen.getByRole('button', { name: '保存并测试' }));
}

describe('the server-address form', () => {
  it.each([
    ['a healthy service', { ok: true }, SERVER_FORM_MSG.success, true],
    ['a service answering oddly', { ok: false }, SERVER_FORM_MSG.odd, true],
  ])('saves the address and tests it: %s', async (_, answer, message, reloads) => {
    stub = await startHttpStub((_req, res) => res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(answer)));
    const hostPort = stub.origin.replace('http://', '');
    await saveAddress(`${hostPort}/`);
    expect(await screen.findByText(message)).toBeTruthy();
    expect(localStorage.getItem('norvale.api.base')).toBe(`${stub.origin}/api`);
    expect(stub.seen.map((r) => r.url)).toEqual(['/api/health']);
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0), { timeout: 2000 });
  });

  it('keeps the saved address and does not reload when the test cannot connect', async () => {
    const port = await closedPort();
    await saveAddress(`127.0.0.1:${port}`);
    expect(await screen.findByText(SERVER_FORM_MSG.failed)).toBeTruthy();
    expect(localStorage.getItem('norvale.api.base')).toBe(`http://127.0.0.1:${port}/api`);
    await new Promise((resolve) => setTimeout(resolve, 1300));
    expect(reload).not.toHaveBeenCalled();
  });

  it('refuses an empty address and restores the default', async () => {
    await saveAddress(' ');
    expect(await screen.findByText('请输入服务器地址')).toBeTruthy();
    localStorage.setItem('norvale.api.base', 'http://10.0.0.2:8911/api');
    await userEvent.click(screen.getByRole('button', { name: '恢复默认' }));
    expect(screen.getByText(SERVER_FORM_MSG.reset)).toBeTruthy();
    expect(localStorage.getItem('norvale.api.base')).toBeNull();
    await waitFor(() => expect(reload).toHaveBeenCalledOnce(), { timeout: 2000 });
  });
});
