// The start-up synchronisation in the real page, served by the real data service: with a stored
// sign-in token the page seeds the defaults, pulls once and then pushes, in that order; without
// one it sends none of it.

import { expect, test, type Page } from '@playwright/test';
import { dirname, resolve } from 'node:path';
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

const DIST = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const PASSWORD = `sync-${Math.random().toString(36).slice(2)}`;

let service: RunningService;
let dataDir = '';
let token = '';

test.skip(!SERVICE_AVAILABLE, SKIP_REASON);

test.beforeAll(async () => {
  dataDir = freshDataDir();
  publishWebUi(DIST, dataDir);
  service = await startDataService({ dataDir, ownerPassword: PASSWORD });
  token = await signIn(service.origin, 'admin', PASSWORD);
});

test.afterAll(async () => {
  await service?.stop();
  if (dataDir) removeDataDir(dataDir);
});

/** Opens the web UI from the data service, with or without a stored sign-in token. */
async function openWith(page: Page, storedToken: string | null): Promise<string[]> {
  const seen: string[] = [];
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (/^\/api\/(health|seed\/|sync\/)/.test(path)) seen.push(`${request.method()} ${path.slice(4)}`);
  });
  await page.addInitScript(
    ({ apiBase, storedToken }) => {
      localStorage.setItem('norvale.api.base', apiBase);
      if (storedToken) localStorage.setItem('norvale.auth.token', storedToken);
    },
    { apiBase: `${service.origin}/api`, storedToken },
  );
  await page.goto(`${service.origin}/`);
  return seen;
}

test('without a sign-in token the start-up run sends no seed, pull or push', async ({ page }) => {
  const seen = await openWith(page, null);
  await expect(page.locator('#boot')).toHaveCount(0);
  await expect(page.locator('#root')).not.toBeEmpty();
  await page.waitForTimeout(1000);
  expect(seen.filter((l) => !l.endsWith('/health'))).toEqual([]);
});

test('with a sign-in token the page seeds in order, pulls once, then pushes', async ({ page }) => {
  const seen = await openWith(page, token);
  await expect.poll(() => seen.includes('POST /sync/roles'), { timeout: 15_000 }).toBe(true);

  const order = seen.filter((l) => !l.endsWith('/health'));
  const pull = order.indexOf('GET /sync/pull');
  // The seeds first (roles, configuration, then the domains that offer one: purchasing's
  // built-in orders, electricity's built-in meter and readings; an empty seed sends nothing), one
  // pull, then the pushes.
  expect(order.slice(0, pull)).toEqual(['POST /seed/roles', 'POST /seed/config', 'POST /seed/purchase', 'POST /seed/electric']);
  expect(order.filter((l) => l === 'GET /sync/pull')).toHaveLength(1);
  expect(order.slice(pull + 1).every((l) => l.startsWith('POST /sync/'))).toBe(true);
  expect(order.at(-1)).toBe('POST /sync/roles');
  for (const seed of order.slice(0, pull)) {
    expect(seen[seen.indexOf(seed) - 1]).toBe('GET /health');
  }
});
