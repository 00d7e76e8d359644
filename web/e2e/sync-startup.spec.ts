// The start-up synchronisation in the real page: after a sign-in, a reload seeds the defaults,
// pulls once and then pushes, in that order; without a sign-in nothing of it is sent.

import { expect, openApp, signInAsOwner, test } from './shell-support';

function watchSyncRequests(page: import('@playwright/test').Page): string[] {
  const seen: string[] = [];
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (/^\/api\/(health|seed\/|sync\/)/.test(path)) seen.push(`${request.method()} ${path.slice(4)}`);
  });
  return seen;
}

test('without a sign-in the start-up run sends no seed, pull or push', async ({ page, service }) => {
  const seen = watchSyncRequests(page);
  await openApp(page, service);
  await expect(page.getByTestId('login-page')).toBeVisible();
  expect(seen.filter((l) => !l.endsWith('/health'))).toEqual([]);
});

test('a reload after sign-in seeds in order, pulls once, then pushes the queues', async ({ page, service }) => {
  await signInAsOwner(page, service);
  const seen = watchSyncRequests(page);
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
  await expect.poll(() => seen.includes('POST /sync/roles')).toBe(true);

  const order = seen.filter((l) => !l.endsWith('/health'));
  expect(order.slice(0, 3)).toEqual(['POST /seed/roles', 'POST /seed/config', 'GET /sync/pull']);
  expect(order.filter((l) => l === 'GET /sync/pull')).toHaveLength(1);
  // Every push comes after the pull, the roles push last of all.
  expect(order.slice(3).every((l) => l.startsWith('POST /sync/'))).toBe(true);
  expect(order.at(-1)).toBe('POST /sync/roles');
  // Each seed is preceded by its own health check.
  for (const seed of ['POST /seed/roles', 'POST /seed/config']) {
    expect(seen[seen.indexOf(seed) - 1]).toBe('GET /health');
  }
  const roles = (await service.api('GET', '/roles', await tokenOf(page))) as unknown;
  expect(Array.isArray(roles) && roles.length).toBeGreaterThanOrEqual(5);
});

async function tokenOf(page: import('@playwright/test').Page): Promise<string> {
  return page.evaluate(() => localStorage.getItem('norvale.auth.token') ?? '');
}
