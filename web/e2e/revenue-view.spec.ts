// The revenue view against the real data service, on a fixed clock in Shanghai: the owner sets a
// custom range in the finance header, opens 营收分析 and reads the cards, the sources and the
// distribution over two accounts; this month's range adds the estimate of the days ahead; a range
// without income shows the empty texts.

import { openFinanceTab, setCustomRange } from './finance-support';
import { prepareVenue, shot, signInOnClock } from './home-support';
import { expect, OWNER_PASSWORD, test } from './shell-support';

test.use({ timezoneId: 'Asia/Shanghai', locale: 'zh-CN', viewport: { width: 1366, height: 900 } });

test('the owner reads the income of a range against the previous period', async ({ page, service }) => {
  test.setTimeout(120_000);
  await prepareVenue(service);
  await signInOnClock(page, service, 'admin', OWNER_PASSWORD);
  await openFinanceTab(page, '财务概览');
  await setCustomRange(page, '2026-09-01', '2026-10-10');
  const entry = page.getByTestId('sidebar').locator('[data-nav-entry="仪表盘"]');
  await entry.getByRole('link', { name: '营收分析', exact: true }).click();
  await expect(page.getByTestId('page-title')).toHaveText('营收分析');
  const view = page.getByTestId('revenue-view');

  const cards = view.locator('[data-testid^="revenue-card-"]');
  await expect(cards.getByTestId('stat-value')).toHaveText(['¥2,500.50', '¥833.50', '¥1,500.50', '2']);
  await expect(cards.getByTestId('stat-caption')).toHaveText(['自定义 · 对比上期 ¥1,000', '按 3 个有收入的日期计算', '09/05 创下', '主要来源：网费收入']);
  await expect(view.getByTestId('rate-badge')).toHaveText('+150.1%');
  await expect(view.getByTestId('rate-badge')).toHaveAttribute('data-good', 'true');
  await expect(view.getByTestId('revenue-chart')).toHaveAttribute('data-points', '3');

  const sources = view.getByTestId('source-row');
  await expect(sources).toHaveCount(2);
  await expect(sources.nth(0)).toContainText('网费收入');
  await expect(sources.nth(0)).toContainText('占比 68.0%');
  await expect(sources.nth(0)).toContainText('¥1,700.50');
  await expect(sources.nth(0)).toHaveAttribute('data-colour', '#3b82f6');
  await expect(sources.nth(1)).toContainText('商品零售');
  await expect(sources.nth(1)).toContainText('占比 32.0%');
  await expect(sources.nth(1)).toHaveAttribute('data-colour', '#10b981');

  const distribution = view.getByTestId('revenue-distribution');
  await expect(distribution).toContainText('账户分布');
  await expect(distribution).toContainText('收入进入各账户的金额');
  await expect(distribution.getByTestId('distribution-row')).toHaveText(['公司账户¥1,700.5068.0%', '招商银行¥800.0032.0%']);
  await shot(page, 'revenue', 'owner-range');
  await expect(view.getByTestId('revenue-projection')).toHaveCount(0);

  // This month holds today (Saturday 10 October): the three Thursdays ahead are estimated at the
  // Thursdays of the last four weeks, 800 ÷ 4 each, on top of the 1,000 so far.
  await openFinanceTab(page, '财务概览');
  await page.getByTestId('finance-view').getByRole('button', { name: /天\)$/ }).click();
  await page.getByRole('dialog').filter({ hasText: '自定义区间' }).getByRole('button', { name: '本月', exact: true }).click();
  await entry.getByRole('link', { name: '营收分析', exact: true }).click();
  await expect(view.getByTestId('revenue-projection')).toHaveText('预计本期 ¥1,600.00（估算）');
  await expect(view.getByTestId('revenue-chart')).toHaveAttribute('data-points', '23');
  await shot(page, 'revenue', 'owner-this-month');

  await openFinanceTab(page, '财务概览');
  await setCustomRange(page, '2026-06-01', '2026-06-30');
  await entry.getByRole('link', { name: '营收分析', exact: true }).click();
  await expect(view.getByTestId('revenue-trend')).toContainText('该区间暂无收入记录');
  await expect(view.getByTestId('revenue-sources')).toContainText('暂无数据');
  await expect(view.getByTestId('revenue-distribution')).toContainText('月度分布');
  await expect(view.getByTestId('revenue-distribution')).toContainText('暂无数据');
  await expect(view.getByTestId('rate-badge')).toHaveText('+0.0%');
});
