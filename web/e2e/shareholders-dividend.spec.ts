// The owner's year with the shareholders, against the real data service: three shareholders and
// their ratios (the warning clears at 100%), capital, a draw and its repayment, a payout account,
// a dividend previewed and executed, the transfer list copied to the clipboard, the dividend in the
// history and the ledger, a transfer marked done, and the books left as they were.

import { expect, test, signInAsOwner } from './shell-support';
import { ownerToken } from './views-support';
import {
  addHolder,
  equityLedger,
  financeRecords,
  holderCard,
  openShareholderTab,
  payoutRecords,
  recordEntry,
  registerPayoutAccount,
  setRatio,
  shot,
  SHAREHOLDER_NOW,
  SHAREHOLDER_TODAY,
} from './shareholders-support';

const DASHES = '\u2014'.repeat(17);

test('the owner keeps the shareholders, executes a dividend and copies its transfer list', async ({ page, service }) => {
  test.setTimeout(180_000);
  const owner = await ownerToken(service);
  await service.api('POST', '/seed/roles', owner);
  await service.api('POST', '/seed/config', owner);
  const booksBefore = (await financeRecords(service, owner)).map((r) => r.id).sort();
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: service.appOrigin });
  await page.clock.setFixedTime(SHAREHOLDER_NOW);
  await signInAsOwner(page, service);

  let view = await openShareholderTab(page, '股东总览');
  await expect(view).toContainText('还没有股东档案');
  for (const name of ['张伟', '李娜', '王芳']) await addHolder(page, name);
  await expect(page.getByTestId('holder-card')).toHaveCount(3);

  // Ratios: the warning shows while the sum is not 100 and clears at 100.
  await setRatio(page, '张伟', '50', '100000');
  await expect(view.getByRole('alert').filter({ hasText: '在职股东持股合计 50%，不是 100% —— 请核对比例' })).toBeVisible();
  await setRatio(page, '李娜', '30');
  await expect(view).toContainText('在职股东持股合计 80%，不是 100%');
  await setRatio(page, '王芳', '20');
  await expect(view).not.toContainText('不是 100%');
  await expect(page.getByTestId('card-ratio')).toContainText('100%');
  await expect(page.getByTestId('card-ratio')).toContainText('已平衡');
  await expect(holderCard(page, '张伟')).toContainText('出资 ¥100,000.00');

  // Capital, a draw and part of it paid back: 李娜 still owes 3,000.
  await recordEntry(page, '张伟', '记出资', '100000', '开业出资');
  await recordEntry(page, '李娜', '记预支', '5000', '家里急用');
  await recordEntry(page, '李娜', '记还款', '2000');
  await expect(holderCard(page, '李娜').getByTestId('holder-outstanding')).toContainText('¥3,000.00');
  await expect(holderCard(page, '张伟').getByTestId('holder-outstanding')).toContainText('¥0.00');
  await expect(page.getByTestId('card-outstanding')).toContainText('累计借出 ¥5,000.00');

  // A payout account for 张伟 only.
  view = await openShareholderTab(page, '股东档案');
  await registerPayoutAccount(page, '张伟', '微信', 'zw-wechat', '张伟');
  await shot(page, '股东档案');

  // The trial, then the dividend with its preview: 1000.01 over 50/30/20.
  view = await openShareholderTab(page, '分红');
  await view.getByRole('textbox', { name: '可分配利润（元）' }).fill('1000.01');
  await expect(view.getByTestId('trial-table')).toContainText('¥500.01');
  await view.getByRole('button', { name: '执行分红' }).click();
  const dialog = page.getByTestId('distribute-dialog');
  await expect(dialog.getByRole('textbox', { name: '分红总额（元）' })).toHaveValue('1000.01');
  await dialog.getByRole('textbox', { name: '备注' }).fill('2026 年中分红');
  const preview = dialog.getByTestId('dividend-preview');
  await expect(preview).toContainText('张伟 · 50%¥500.01');
  await expect(preview).toContainText('李娜 · 30%¥300.00');
  await expect(preview).toContainText('王芳 · 20%¥200.00');
  await expect(preview).toContainText('合计¥1,000.01');
  await shot(page, '执行分红');
  await dialog.getByRole('button', { name: '确认分红' }).click();

  const transfer = page.getByTestId('transfer-dialog');
  await expect(transfer).toBeVisible();
  await expect(dialog).toBeHidden();
  await expect(transfer.getByTestId('transfer-missing')).toHaveText('⚠️ 李娜、王芳 还没登记收款账号， 请在「股东档案」里补充。');
  await expect(transfer).toContainText('微信 zw-wechat');
  await shot(page, '分红转账清单');
  await transfer.getByRole('button', { name: '📋 复制清单' }).click();
  await expect(transfer.getByRole('button', { name: '✅ 已复制' })).toBeVisible();
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  expect(copied).toBe(
    [
      `【股东分红】${SHAREHOLDER_TODAY}  共 3 笔，合计 ¥1000.01`,
      DASHES,
      '1. 张伟   ¥500.01   微信 zw-wechat',
      '2. 李娜   ¥300.00   （未登记收款账号）',
      '3. 王芳   ¥200.00   （未登记收款账号）',
      DASHES,
      '合计：¥1000.01',
    ].join('\n'),
  );
  await transfer.getByRole('button', { name: '知道了' }).click();
  await expect(transfer).toBeHidden();

  // The data service booked exactly the previewed amounts under one batch.
  const booked = (await equityLedger(service, owner)).filter((e) => e.kind === 'distribution');
  expect(booked.map((e) => e.amount).sort()).toEqual([200, 300, 500.01]);
  expect(new Set(booked.map((e) => e.batchId)).size).toBe(1);

  // 分红历史 and the ledger.
  await expect(view).toContainText('共 3 笔 · 累计 ¥1,000.01（分红不计入支出）');
  await expect(view.getByTestId('history-detail')).toContainText('2026 年中分红');
  await expect(view.getByTestId('history-summary').getByRole('row').filter({ hasText: '李娜' })).toContainText('¥3,000.00');
  await shot(page, '分红');
  view = await openShareholderTab(page, '往来台账');
  await expect(view.getByTestId('ledger-chips')).toContainText('全部 6');
  await expect(view.getByRole('button', { name: '分红 3' })).toBeVisible();
  await expect(view).toContainText('共 6 条 · 净额 ¥97,000.00（净流入） · 仅本金往来，不含分红');
  await view.getByRole('button', { name: '预支 1' }).click();
  await expect(view.getByTestId('ledger-table')).toContainText('−¥5,000.00');
  await expect(view).toContainText('共 1 条 · 净额 ¥5,000.00（净流出）');

  // The transfers wait to be marked done.
  const pending = view.getByTestId('payout-pending');
  await expect(pending.getByRole('button', { name: '已转账' })).toHaveCount(3);
  await pending.getByRole('row').filter({ hasText: '张伟' }).getByRole('button', { name: '已转账' }).click();
  await expect(pending.getByRole('button', { name: '已转账' })).toHaveCount(2);
  const records = await payoutRecords(service, owner);
  expect(records.map((r) => r.status).sort()).toEqual(['已转账', '待转账', '待转账']);
  await shot(page, '往来台账');

  await openShareholderTab(page, '股东总览');
  await expect(page.getByTestId('card-distributions')).toContainText('¥1,000.01');
  await shot(page, '股东总览');

  // The books have not changed: equity movements and dividends are no finance records.
  expect((await financeRecords(service, owner)).map((r) => r.id).sort()).toEqual(booksBefore);
});
