import { defineConfig } from '@playwright/test';
import { tmpdir } from 'node:os';
import path from 'node:path';

// The benchmarks (npm run bench:finance, bench:staff): Debian's Chromium, headless, one worker.
// Not tests: they print figures and fail only when they cannot run at all. Run through npm, a
// "bench:{name}" script runs only the benches whose file begins with {name} ("bench:electric":
// electricity.bench.ts).
const chromium = process.env.NORVALE_CHROMIUM ?? '/usr/bin/chromium';
// The workers inherit this; the data service of the build folder unless one is named.
process.env.NORVALE_SERVICE_BIN ??= path.resolve(import.meta.dirname, '..', '..', 'build', 'service', 'norvale-data-service');

export default defineConfig({
  testDir: '.',
  testMatch: `${/^bench:(\w+)$/.exec(process.env.npm_lifecycle_event ?? '')?.[1] ?? ''}*.bench.ts`,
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
