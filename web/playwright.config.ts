import { defineConfig } from '@playwright/test';

// Debian's Chromium, headless; Playwright adds --no-sandbox itself. Browsers are never downloaded.
const chromium = process.env.NORVALE_CHROMIUM ?? '/usr/bin/chromium';

export default defineConfig({
  testDir: 'e2e',
  outputDir: 'test-results',
  workers: 1,
  retries: 0,
  timeout: 30_000,
  expect: { timeout: 10_000 },
  forbidOnly: Boolean(process.env.CI),
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    headless: true,
    locale: 'zh-CN',
    viewport: { width: 1280, height: 800 },
    launchOptions: { executablePath: chromium },
    trace: 'off',
  },
});
