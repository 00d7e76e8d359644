import { createHash } from 'node:crypto';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { DIST } from './staticSite';

/**
 * Watches the boot screen from the first paint on: every text its status line shows, and the
 * moment (ms after navigation start) it was removed.
 */
async function watchBoot(page: Page) {
  await page.addInitScript(() => {
    const seen = { texts: [] as string[], goneAt: -1, scriptAt: -1 };
    Object.assign(window, { __boot: seen });
    let painted = false;
    new MutationObserver(() => {
      const text = document.getElementById('boot-status')?.textContent;
      if (text != null && seen.texts[seen.texts.length - 1] !== text) seen.texts.push(text);
      if (text === '正在连接服务器…' && seen.scriptAt < 0) seen.scriptAt = performance.now();
      const boot = document.getElementById('boot');
      if (boot) painted = true;
      else if (painted && seen.goneAt < 0) seen.goneAt = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  return () =>
    page.evaluate(() => (window as unknown as { __boot: { texts: string[]; goneAt: number; scriptAt: number } }).__boot);
}


/** The app root's first element, once mounted. */
const appRoot = (page: Page) => page.locator('#root > *').first();

/**
 * Opens the page; once the script runs, the boot screen must give way to the app root within
 * 1.2 s. With `fromNavigation`, the caches are warmed by a first load and the time from
 * navigation start is printed.
 */
async function boots(page: Page, url: string, { fromNavigation = false } = {}) {
  const boot = await watchBoot(page);
  if (fromNavigation) {
    // A first load warms the fresh browser's caches, as the desktop host's web view is warm by
    // the time it shows the page; what it saved is cleared before the load that is timed.
    await page.goto(url);
    await expect(appRoot(page)).toBeVisible();
    await page.evaluate(() => localStorage.clear());
  }
  await page.goto(url, { waitUntil: 'commit' });
  await expect(appRoot(page)).toBeVisible();
  await expect(page.locator('#boot')).toHaveCount(0);
  const { goneAt, scriptAt } = await boot();
  expect(scriptAt).toBeGreaterThan(0);
  expect(goneAt).toBeGreaterThan(scriptAt);
  // Once the script runs, the boot screen stays 1.2 s at the most.
  expect(goneAt - scriptAt).toBeLessThan(1200 + 250);
  // How long the whole start took depends on the machine: printed, not asserted.
  if (fromNavigation) console.log(`boot screen gone ${Math.round(goneAt)} ms after navigation started`);
  return boot;
}

/**
 * The data-service address this page load uses, seen on the first request the app sends to the
 * data service (the sign-in page checks its health resource).
 */
function addressInForce(page: Page, site: { origin: string }): Promise<string> {
  return page
    .waitForRequest((request) => !request.url().startsWith(site.origin) && /\/api\//i.test(request.url()))
    .then((request) => request.url().replace(/\/api\/.*$/i, ''));
}

const savedBase = (page: Page) => page.evaluate(() => localStorage.getItem('norvale.api.base'));

test.describe('boot', () => {
  test('in a browser the boot screen gives way to the app root', async ({ page, site }) => {
    const address = addressInForce(page, site);
    const boot = await boots(page, `${site.origin}/`, { fromNavigation: true });
    expect((await boot()).texts).toEqual(['正在启动…', '正在连接服务器…']);
    expect(await address).toBe('http://127.0.0.1:8911');
    await expect(page).toHaveTitle('诺维电竞仪表盘');
    // Only the page, its script and style sheet, and the address file: no icon, no other chunk.
    const requested = [...new Set(site.requested)];
    const assets = requested.filter((p) => p.startsWith('/assets/')).map((p) => path.extname(p));
    expect(assets.sort()).toEqual(['.css', '.js']);
    expect(requested.filter((p) => !p.startsWith('/assets/')).sort()).toEqual(['/', '/norvale-server.json']);
  });

  test('the document itself paints the boot screen before any script', async ({ page, site }) => {
    await page.route('**/assets/*.js', (route) => route.abort());
    await page.goto(`${site.origin}/`);
    await expect(page.locator('#boot-status')).toHaveText('正在启动…');
    await expect(page.locator('#boot')).toBeVisible();
    await expect(page.locator('html')).toHaveAttribute('lang', 'zh-CN');
    await expect(page.locator('html')).toHaveClass('dark');
    const icon = await page.locator('link[rel="icon"]').getAttribute('href');
    expect(decodeURIComponent(icon ?? '')).toContain('>诺</text>');
  });

  test('the address file next to the page is used when nothing else gives one', async ({ page, site }) => {
    site.extraFiles.set('/norvale-server.json', JSON.stringify({ base: '127.0.0.1:18911' }));
    const address = addressInForce(page, site);
    await boots(page, `${site.origin}/`);
    expect(await address).toBe('http://127.0.0.1:18911');
  });

  test('the injected address wins over the file; its base beats its api', async ({ page, site }) => {
    site.extraFiles.set('/norvale-server.json', '"127.0.0.1:18911"');
    await page.addInitScript(() => {
      window.__NORVALE_SERVER__ = '{"api":"127.0.0.1:18912","base":"127.0.0.1:18913"}';
    });
    const address = addressInForce(page, site);
    await boots(page, `${site.origin}/`);
    expect(await address).toBe('http://127.0.0.1:18913');
    expect(site.requested).not.toContain('/norvale-server.json');
  });
});

test.describe('boot inside the desktop host', () => {
  test('an address from the host says "已连接" and is kept for the next start', async ({ page, site, fakeHost }) => {
    await fakeHost({ serverConfig: JSON.stringify({ base: 'http://127.0.0.1:18911/' }), delayMs: 100 });
    let address = addressInForce(page, site);
    const boot = await boots(page, `${site.origin}/`, { fromNavigation: true });
    expect((await boot()).texts).toEqual(['正在启动…', '正在连接服务器…', '已连接']);
    expect(await savedBase(page)).toBe('http://127.0.0.1:18911/api');
    // This load keeps the address it started with; the saved one applies from the next load.
    expect(await address).toBe('http://127.0.0.1:8911');
    address = addressInForce(page, site);
    await page.reload();
    expect(await address).toBe('http://127.0.0.1:18911');
  });

  test('a host slower than 800 ms is not waited for, and its late answer is dropped', async ({ page, site, fakeHost }) => {
    await fakeHost({ serverConfig: '"127.0.0.1:18911"', delayMs: 900 });
    const boot = await boots(page, `${site.origin}/`);
    // Give the late answer (900 ms) time to arrive before looking for its traces.
    await page.waitForFunction(() => (window as unknown as { __hostAnswered?: boolean }).__hostAnswered === true);
    const { texts, goneAt, scriptAt } = await boot();
    expect(texts).toEqual(['正在启动…', '正在连接服务器…']);
    // The 800 ms race ends the wait before the 1.2 s timer would.
    expect(goneAt - scriptAt).toBeLessThan(1200);
    expect(await savedBase(page)).toBeNull();
  });

  test('a host that never answers is given up on after 800 ms', async ({ page, site, fakeHost }) => {
    await fakeHost({ serverConfig: '"127.0.0.1:18911"', delayMs: 60_000 });
    const boot = await boots(page, `${site.origin}/`);
    const { goneAt, scriptAt } = await boot();
    expect(goneAt - scriptAt).toBeGreaterThanOrEqual(750);
    expect(goneAt - scriptAt).toBeLessThan(1200);
    expect(await savedBase(page)).toBeNull();
  });
});

test.describe('build output', () => {
  test('holds the page, one script, one style sheet and a manifest that matches them', async () => {
    const files = (await readdir(DIST, { recursive: true, withFileTypes: true })).filter((f) => f.isFile());
    const names = files.map((f) => path.relative(DIST, path.join(f.parentPath, f.name))).sort();
    expect(names).toHaveLength(4);
    expect(names).toEqual(
      expect.arrayContaining([
        'assets/client-version.json',
        expect.stringMatching(/^assets\/index-[\w-]+\.css$/),
        expect.stringMatching(/^assets\/index-[\w-]+\.js$/),
        'index.html',
      ]),
    );
    const manifest = JSON.parse(await readFile(path.join(DIST, 'assets/client-version.json'), 'utf8'));
    const js = await readFile(path.join(DIST, 'assets', manifest.js));
    const css = await readFile(path.join(DIST, 'assets', manifest.css));
    const short = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex').slice(0, 8);
    expect(manifest).toEqual({
      buildId: expect.stringMatching(/^\d{8}-\d{4}-[0-9a-f]{8}$/),
      notes: expect.any(String),
      js: expect.stringMatching(/^index-.+\.js$/),
      css: expect.stringMatching(/^index-.+\.css$/),
      jsHash: short(js),
      cssHash: short(css),
      size: js.length + css.length,
      publishedAt: expect.any(String),
    });
    expect(manifest.buildId.endsWith(manifest.jsHash)).toBe(true);
    const html = await readFile(path.join(DIST, 'index.html'), 'utf8');
    expect(html).toContain(`./assets/${manifest.js}`);
    expect(html).toContain(`./assets/${manifest.css}`);
  });
});
