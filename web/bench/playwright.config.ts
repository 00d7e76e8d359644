import { defineConfig } from '@playwright/test';
import { tmpdir } from 'node:os';
import path from 'node:path';

// The finance benchmark (npm run bench:finance): Debian's Chromium, headless, one worker. Not a
// test: it prints figures and fails only when it cannot run at all.
const chromium = process.env.NORVALE_CHROMIUM ?? '/usr/bin/chromium';
// The workers inherit this; the data service of the build folder unless one is named.
process.env.NORVALE_SERVICE_BIN ??= path.resolve(import.meta.dirname, '..', '..', 'build', 'service', 'norvale-data-service');

export default defineConfig({
  testDir: '.',
  testMatch: '*.bench.ts',
  outputDir: path.join(tmpdir(), 'norvale-bench-results'),
  workers: 1,
  retries: 0,
  timeout: 15 * 60_000,
  expect: { timeout: 30_000 },
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    headless: true,
    locale: 'zh-CN',
    viewport: { width: 1440, height: 900 },
    launchOptions: { executablePath: chromium },
    trace: 'off',
  },
});
