import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setToken } from '../../../api/client';
import { PERM } from '../../../auth/permissions';
import { ConfirmProvider } from '../../../shell/ConfirmProvider';
import { TooltipProvider } from '../../../shell/ui/tooltip';
import { installFakeService, type FakeService } from '../../../stores/fakeService';
import { reloadShareholders, resetShareholdersForTests } from '../shareholders';
import { ShareholderView } from './ShareholderView';

const can = (...keys: string[]) => (key: string) => keys.includes(key);
const OWNER = can(PERM.SHAREHOLDER_VIEW, PERM.SHAREHOLDER_EDIT, PERM.SHAREHOLDER_DISTRIBUTE);
const EDITOR = can(PERM.SHAREHOLDER_VIEW, PERM.SHAREHOLDER_EDIT);
const VIEWER = can(PERM.SHAREHOLDER_VIEW);

let service: FakeService;
const holder = (id: string, name: string, ratio: number, enabled = true) => ({ id, name, enabled, ratios: ratio ? [{ ratio, capital: 0, effectiveFrom: '2026-01-01' }] : [] });

beforeEach(() => {
  localStorage.clear();
  setToken('t');
  service = installFakeService();
  service.on('GET', '/shareholders', () => [holder('a', '张三', 50), holder('b', '李四', 30), holder('c', '王五', 20, false)]);
  service.on('GET', '/equity-ledger', () => [
    { id: 'e1', shareholderId: 'a', date: '2026-03-01', kind: 'draw', amount: 500 },
    { id: 'e2', shareholderId: 'b', date: '2026-02-01', kind: 'distribution', amount: 90 },
  ]);
  service.on('GET', '/equity-summary', () => ({ ok: true }));
  service.on('GET', '/payout-accounts', () => []);
  service.on('GET', '/payout-records', () => []);
  resetShareholdersForTests();
});

afterEach(() => {
  cleanup();
  setToken(null);
});

function show(rights: (key: string) => boolean, tab = 'overview') {
  return render(
    <TooltipProvider>
      <ConfirmProvider>
        <ShareholderView initialTab={tab} can={rights} />
      </ConfirmProvider>
    </TooltipProvider>,
  );
}

describe('the shareholders screen', () => {
  it('warns about the enabled ratio sum, dims the disabled shareholder and keeps its card', async () => {
    show(OWNER);
    expect(await screen.findByText('在职股东持股合计 80%，不是 100% —— 请核对比例')).toBeTruthy();
    expect(within(screen.getByTestId('card-ratio')).getByText('不等于 100%')).toBeTruthy();
    const cards = await screen.findAllByTestId('holder-card');
    expect(cards).toHaveLength(3);
    expect(within(cards[2]).getByText('已停用')).toBeTruthy();
    expect(within(cards[0]).getByTestId('holder-outstanding').textContent).toContain('¥500.00');
  });

  it.each([
    ['the owner', OWNER, true, true],
    ['an editor', EDITOR, true, false],
    ['a viewer', VIEWER, false, false],
  ])('%s sees the editing controls and "执行分红" as its rights allow', async (_, rights, edits, distributes) => {
    show(rights, 'dividend');
    await screen.findByText('分红试算');
    expect(screen.queryByRole('button', { name: '新增股东' }) !== null).toBe(edits);
    expect(screen.queryByRole('button', { name: '执行分红' }) !== null).toBe(distributes);
  });

  it('the ledger net leaves the dividends out, and a failed reload shows its error above the tabs and keeps the lists', async () => {
    show(OWNER, 'ledger');
    expect(await screen.findByText('共 2 条 · 净额 ¥500.00（净流出） · 仅本金往来，不含分红')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: '分红 1' }));
    expect(screen.getByText('共 1 条 · 净额 ¥0.00（净流入） · 仅本金往来，不含分红')).toBeTruthy();
    service.setDown(true);
    await reloadShareholders();
    expect((await screen.findByTestId('shareholder-load-error')).textContent).toContain('数据服务不可用：Failed to fetch');
    expect(await screen.findByText('−¥90.00')).toBeTruthy();
  });
});
