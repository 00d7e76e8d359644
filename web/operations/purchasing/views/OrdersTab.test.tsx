import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../../stores/fakeService';
import type { Row } from '../../../stores/normalize';
import { normalizeOrder } from '../purchaseModel';
import { reloadPurchases } from '../purchasing';
import { OrdersTab, PAGE } from './OrdersTab';

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const CONFIRMER = can(PERM.PURCHASE_CONFIRM);
const CREATOR = can(PERM.PURCHASE_CREATE, PERM.PURCHASE_CONFIRM);

let service: FakeService;
let orders: Row[];
let suppliers: Row[];

const order = (id: string, fields: Row): Row =>
  normalizeOrder({ id, code: `PO-20261009-${id}`, date: '2026-10-09', supplierId: 's1', createdAt: '2026/10/9 09:00:00', items: [{ name: '可乐', qty: 1, price: 10, subtotal: 10 }], total: 10, ...fields }) as unknown as Row;

beforeEach(() => {
  const proto = HTMLElement.prototype as unknown as Record<string, unknown>;
  proto.hasPointerCapture ??= () => false;
  proto.releasePointerCapture ??= () => undefined;
  proto.scrollIntoView ??= () => undefined;
});

beforeEach(() => {
  localStorage.clear();
  setToken('token-1');
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_1', username: 'boss', name: '老板' }));
  service = installFakeService();
  suppliers = [{ id: 's1', name: '可乐批发', contact: '', phone: '', settlement: '现结', note: '' }];
  orders = [
    order('01', { status: '已入库', settleStatus: '已结账', financeRecordId: 'f1', settledBy: '钱会计' }),
    order('02', { status: '已取消' }),
    order('03', { status: '草稿' }),
  ];
  service.on('GET', '/purchases', () => orders);
  service.on('GET', '/suppliers', () => suppliers);
  service.on('GET', '/accounts', () => []);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  setToken(null);
});

async function tab(who: (key: string) => boolean) {
  await reloadPurchases();
  render(
    <TooltipProvider>
      <ConfirmProvider>
        <OrdersTab can={who} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
}

async function details(code: string) {
  const card = (await screen.findAllByTestId('order-card')).find((c) => c.getAttribute('data-code') === code)!;
  await userEvent.click(within(card).getByRole('button', { name: '明细' }));
  return within(card);
}

describe('the orders tab', () => {
  it('keeps "取消入库" of a settled order from someone who may not undo the settlement', async () => {
    await tab(CONFIRMER);
    const settled = await details('PO-20261009-01');
    expect(settled.getByTestId('settled-note').textContent).toContain('已结账并记账');
    expect(settled.queryByRole('button', { name: '取消入库' })).toBeNull();
    expect(settled.queryByRole('button', { name: '撤销结账' })).toBeNull();
    expect(screen.queryByRole('button', { name: '新建进货单' })).toBeNull();
  });

  it('offers "删除" on a cancelled order to whoever writes orders, and counts drafts and cancelled ones', async () => {
    await tab(CREATOR);
    const cancelled = await details('PO-20261009-02');
    expect(cancelled.getByText('该单据已取消，不计入统计')).toBeTruthy();
    expect(cancelled.getByRole('button', { name: '删除' })).toBeTruthy();
    const card = screen.getByTestId('card-draft');
    expect(card.textContent).toContain('1 / 1');
    expect(card.textContent).toContain('已取消不计入统计');
  });

  it('asks for a supplier first when there is none', async () => {
    suppliers = [];
    await tab(CREATOR);
    await userEvent.click(await screen.findByRole('button', { name: '新建进货单' }));
    expect((await screen.findByTestId('error-box')).textContent).toBe('请先新增供应商');
    expect(screen.queryByTestId('order-dialog')).toBeNull();
  });

  it('draws a page at a time and still counts every matching order', async () => {
    orders = Array.from({ length: PAGE * 2 + 5 }, (_, i) => order(String(i + 10), { status: '草稿', createdAt: `2026/10/9 09:${String(i % 60).padStart(2, '0')}:00` }));
    await tab(CREATOR);
    expect((await screen.findByTestId('order-count')).textContent).toBe(`共 ${PAGE * 2 + 5} 张`);
    await vi.waitFor(() => expect(screen.getAllByTestId('order-card')).toHaveLength(PAGE));
    await userEvent.click(screen.getByRole('button', { name: /^显示更多/ }));
    await vi.waitFor(() => expect(screen.getAllByTestId('order-card')).toHaveLength(PAGE * 2));
    await userEvent.type(screen.getByRole('searchbox'), 'PO-20261009-1');
    await vi.waitFor(() => expect(screen.getByTestId('order-count').textContent).toBe('共 10 张'));
  });
});
