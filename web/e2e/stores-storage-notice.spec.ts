// Local storage that refuses a write must not lose it silently: in the real shell, the notice
// appears, says what is at stake, and can be dismissed.

import { expect, test } from '@playwright/test';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  freshDataDir,
  publishWebUi,
  removeDataDir,
  SERVICE_AVAILABLE,
  signIn,
  SKIP_REASON,
  startDataService,
  type RunningService,
} from '../testing/dataServiceProcess';

const WEB = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const PASSWORD = `notice-${Math.random().toString(36).slice(2)}`;
const SHARED_KEY = 'norvale.prefs.columns';

let service: RunningService;
let dataDir = '';

test.skip(!SERVICE_AVAILABLE, SKIP_REASON);

test.beforeAll(async () => {
  dataDir = freshDataDir();
  publishWebUi(join(WEB, 'dist'), dataDir);
  service = await startDataService({ dataDir, ownerPassword: PASSWORD });
  // A shared entry that the start-up pull will try to store in this page.
  const token = await signIn(service.origin, 'admin', PASSWORD);
  await fetch(`${service.origin}/api/sync/push`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ data: { [SHARED_KEY]: ['name', 'amount'] }, at: new Date().toISOString() }),
  });
});

test.afterAll(async () => {
  await service?.stop();
  if (dataDir) removeDataDir(dataDir);
});

test('a write that local storage refuses shows the notice in the shell', async ({ page }) => {
  const messages: string[] = [];
  page.on('console', (m) => messages.push(m.text()));
  await page.addInitScript(
    ({ apiBase, key }) => {
      if (!localStorage.getItem('norvale.api.base')) localStorage.setItem('norvale.api.base', apiBase);
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (this: Storage, k: string, v: string) {
        if (k === key) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        setItem.call(this, k, v);
      };
    },
    { apiBase: `${service.origin}/api`, key: SHARED_KEY },
  );
  await page.goto(`${service.origin}/`);
  await page.getByPlaceholder('账号', { exact: true }).fill('admin');
  await page.getByPlaceholder('密码', { exact: true }).fill(PASSWORD);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByTestId('main-shell')).toBeVisible();

  // The next start pulls the shared entry, which storage refuses.
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  const notice = page.getByRole('alert').filter({ hasText: '本地存储写入失败' });
  await expect(notice).toBeVisible();
  await expect(notice).toContainText('刷新或关闭页面会丢失');
  expect(messages.some((m) => m.startsWith('[sync] 本地存储写入失败') && m.includes('QuotaExceededError'))).toBe(true);
  await page.screenshot({ path: join(WEB, 'test-results', 'screens', 'storage-notice.png') });

  await notice.getByRole('button', { name: '知道了' }).click();
  await expect(notice).toHaveCount(0);
});
