import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { bundleReport } from './build/bundleReport.ts';
import { clientVersion } from './build/clientVersion.ts';

// One script, one style sheet and client-version.json: the desktop host embeds exactly these
// files and the updater downloads them by the names the manifest gives.
export default defineConfig({
  plugins: [
    react(),
    tailwindcss(),
    clientVersion({ notes: process.env.NORVALE_BUILD_NOTES ?? '' }),
    // `npm run size`: what the script is made of.
    ...(process.env.NORVALE_BUNDLE_REPORT ? [bundleReport()] : []),
  ],
  base: './',
  publicDir: false,
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    modulePreload: { polyfill: false },
    assetsInlineLimit: 100_000,
    reportCompressedSize: true,
    // One file on purpose; the budget that matters is about 300 kB of gzipped script.
    chunkSizeWarningLimit: 1500,
    rolldownOptions: { output: { codeSplitting: false } },
  },
  server: { host: '127.0.0.1' },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    setupFiles: ['testing/setup.ts'],
    testTimeout: 15_000,
    restoreMocks: true,
    unstubGlobals: true,
  },
});
