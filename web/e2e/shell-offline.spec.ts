import { expect, screenshot, signInAsOwner, test } from './shell-support';

test('the offline banner shows during an outage, hides on dismissal and returns with the next outage', async ({ page, service, site }) => {
  await signInAsOwner(page, site);
  const banner = page.getByTestId('service-offline-banner');
  await expect(banner).toHaveCount(0);

  await service.stop();
  await expect(banner).toBeVisible({ timeout: 10_000 });
  await expect(banner).toContainText(`数据服务未连接（127.0.0.1:${service.port}）`);
  await expect(banner).toContainText('你的数据安全，没有丢失');
  await expect(banner).toContainText('双击 启动数据服务.bat');
  await expect(banner).toContainText('sudo systemctl start norvale-data-service');
  await expect(banner).toContainText('检查数据服务.bat');
  await screenshot(page, 'offline-banner');

  // Retry while still down: busy for a moment, then the banner stays.
  await page.getByTestId('service-retry-button').click();
  await expect(page.getByTestId('service-retry-button')).toHaveText('重试', { timeout: 5_000 });
  await expect(banner).toBeVisible();

  await page.getByTestId('service-banner-dismiss').click();
  await expect(banner).toHaveCount(0);
  // The dismissal holds for the rest of this outage.
  await page.waitForTimeout(3_500);
  await expect(banner).toHaveCount(0);

  // Recovery: the periodic check reaches the service again, which ends this outage.
  const recovered = page.waitForResponse((r) => r.url().endsWith('/api/health') && r.ok(), { timeout: 10_000 });
  await service.start();
  await recovered;
  await expect(banner).toHaveCount(0);
  await service.stop();
  await expect(banner).toBeVisible({ timeout: 10_000 });
  await expect(page.getByTestId('main-shell')).toBeVisible();
});
