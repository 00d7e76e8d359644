import { test as base } from '@playwright/test';
import { type DataService, dataServiceUnavailable, startDataService } from './dataService';
import { type StaticSite, startStaticSite } from './staticSite';

/** A stand-in for the desktop host's bridge, injected before the page's scripts like the real one. */
export interface FakeHostOptions {
  /** What "read_server_config" answers (a string), and after how many milliseconds. */
  serverConfig: string | null;
  delayMs?: number;
}

let skipReported = false;

export const test = base.extend<{
  site: StaticSite;
  fakeHost: (options: FakeHostOptions) => Promise<void>;
  dataService: DataService;
}>({
  // The built web UI on a loopback static server, fresh for each test.
  // eslint-disable-next-line no-empty-pattern -- Playwright reads the fixtures a function asks for from this pattern
  site: async ({}, use) => {
    const site = await startStaticSite();
    await use(site);
    await site.close();
  },
  fakeHost: async ({ page }, use) => {
    await use(async ({ serverConfig, delayMs = 0 }) => {
      await page.addInitScript(
        ({ serverConfig, delayMs }) => {
          const later = <T,>(value: T) =>
            new Promise<T>((resolve) =>
              setTimeout(() => {
                Object.assign(window, { __hostAnswered: true });
                resolve(value);
              }, delayMs),
            );
          const calls: string[] = [];
          Object.assign(window, { __hostCalls: calls });
          window.__NORVALE_IPC__ = {
            invoke: (command: string) => {
              calls.push(command);
              return command === 'read_server_config' ? later(serverConfig) : Promise.reject(new Error(`unknown command ${command}`));
            },
            listen: async () => () => undefined,
            window: {
              minimize: async () => null,
              toggleMaximize: async () => true,
              isMaximized: async () => false,
              close: async () => null,
              startDragging: async () => null,
            },
          };
        },
        { serverConfig, delayMs },
      );
    });
  },
  // The real data service on a system-chosen loopback port with a fresh data folder for each
  // test; tests that use it are skipped, with the reason, where it has not been built.
  // eslint-disable-next-line no-empty-pattern -- as above
  dataService: async ({}, use, testInfo) => {
    const reason = dataServiceUnavailable();
    if (reason && !skipReported) {
      skipReported = true;
      console.warn(`[e2e] tests that need the data service are skipped: ${reason}`);
    }
    testInfo.skip(reason !== null, reason ?? '');
    const service = await startDataService();
    await use(service);
    await service.stop();
  },
});

export { expect } from '@playwright/test';
