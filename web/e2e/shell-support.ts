// Support for the sign-in and shell journeys: a real data service per test (fresh data folder),
// which a test can stop and start again on the same port, and the built web UI on a loopback
// static server (as the desktop host serves it), so that the page still loads while the data
// service is down.

import { test as base, expect, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshDataDir, removeDataDir, startDataService, type RunningService } from '../testing/dataServiceProcess';
import { dataServiceUnavailable } from './dataService';
import { startStaticSite, type StaticSite } from './staticSite';

export const OWNER_PASSWORD = `owner-${Math.random().toString(36).slice(2, 10)}`;
/** Screenshots of the screens, for people to look at (outside the runner's output folder, which a run empties). */
export const SHOTS_DIR = process.env.NORVALE_SCREENS_DIR ?? join(tmpdir(), 'norvale-screens');

export interface Service {
  origin: string;
  /** Where the page is opened: the loopback static site serving the built web UI. */
  appOrigin: string;
  port: number;
  /** Stops the process; the port stays free for `start`. */
  stop(): Promise<void>;
  /** Starts it again on the same port with the same data. */
  start(): Promise<void>;
  /** A request to the service as a given sign-in (no browser). */
  api(method: string, path: string, token?: string, body?: unknown): Promise<Record<string, unknown>>;
}

async function startService(appOrigin: string): Promise<Service & { dispose(): Promise<void> }> {
  const dataDir = freshDataDir();
  let running: RunningService | null = await startDataService({ dataDir, ownerPassword: OWNER_PASSWORD });
  const { origin, port } = running;

  const stop = async () => {
    const service = running;
    running = null;
    await service?.stop();
  };
  return {
    origin,
    appOrigin,
    port,
    stop,
    start: async () => {
      if (running) return;
      running = await startDataService({ dataDir, ownerPassword: OWNER_PASSWORD, port });
    },
    api: async (method, path, token, body) => {
      const response = await fetch(`${origin}/api${path}`, {
        method,
        headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return (await response.json()) as Record<string, unknown>;
    },
    dispose: async () => {
      await stop();
      removeDataDir(dataDir);
    },
  };
}

/**
 * Each test gets its own data service (it may stop and start it), and a page that knows its
 * address. Skipped, with the reason, where the data service has not been built.
 */
export const test = base.extend<{ service: Service; site: StaticSite }>({
  // eslint-disable-next-line no-empty-pattern -- Playwright reads the fixtures a fixture needs from this pattern
  site: async ({}, provide) => {
    const site = await startStaticSite();
    await provide(site);
    await site.close();
  },
  service: async ({ site }, provide, testInfo) => {
    const reason = dataServiceUnavailable();
    testInfo.skip(reason !== null, reason ?? '');
    // A journey starts a service and loads the page more than once; leave room on a busy machine.
    testInfo.setTimeout(Math.max(testInfo.timeout, 60_000));
    const service = await startService(site.origin);
    await provide(service);
    await service.dispose();
  },
  page: async ({ page, service }, provide) => {
    await page.addInitScript((apiBase) => {
      if (!localStorage.getItem('norvale.api.base')) localStorage.setItem('norvale.api.base', apiBase);
    }, `${service.origin}/api`);
    await provide(page);
  },
});

export { expect };

/** Opens the web UI: pass the site, or the service (which knows the site). */
export async function openApp(page: Page, where: StaticSite | Service): Promise<void> {
  await page.goto(`${'appOrigin' in where ? where.appOrigin : where.origin}/`);
}

export async function signInAs(page: Page, username: string, password: string): Promise<void> {
  await page.getByPlaceholder('账号', { exact: true }).fill(username);
  await page.getByPlaceholder('密码', { exact: true }).fill(password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
}

/**
 * Opens the app on a fixed clock, signs in and waits for the shell; then, unless told not to,
 * reloads so that the start-up sync runs with the token.
 */
export async function signInOnClockAs(page: Page, service: Service, now: Date, username: string, password: string, reload = true): Promise<void> {
  await page.clock.setFixedTime(now);
  await openApp(page, service);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, username, password);
  await expect(page.getByTestId('main-shell')).toBeVisible();
  if (!reload) return;
  await page.reload();
  await expect(page.getByTestId('main-shell')).toBeVisible();
}

/** Follows a link of a sidebar group, unfolding the group first when the link is hidden. */
export async function followSidebarLink(page: Page, group: string, link: string): Promise<void> {
  const entry = page.getByTestId('sidebar').locator(`[data-nav-entry="${group}"]`);
  const target = entry.getByRole('link', { name: link, exact: true });
  if (await target.isHidden()) await entry.getByRole('button', { name: `展开${group}` }).click();
  await target.click();
}

/** Opens the app, signs in as the first owner and waits for the shell. */
export async function signInAsOwner(page: Page, where: StaticSite | Service): Promise<void> {
  await openApp(page, where);
  await expect(page.getByTestId('login-checking')).toBeHidden();
  await signInAs(page, 'admin', OWNER_PASSWORD);
  await expect(page.getByTestId('main-shell')).toBeVisible();
}

export async function signOutThroughMenu(page: Page): Promise<void> {
  await page.getByTestId('user-menu').click();
  await page.getByRole('menuitem', { name: '退出登录' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('退出后需要重新输入密码。');
  await dialog.getByRole('button', { name: '退出登录' }).click();
  await expect(page.getByTestId('login-page')).toBeVisible();
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SHOTS_DIR, { recursive: true });
  await page.screenshot({ path: join(SHOTS_DIR, `${name}.png`) });
}
