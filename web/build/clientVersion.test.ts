import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { clientVersion, makeBuildId } from './clientVersion';

type Bundle = Record<string, { type: 'chunk'; fileName: string; code: string } | { type: 'asset'; fileName: string; source: string }>;

/** Runs the plugin's generateBundle on a hand-made bundle; answers the emitted manifest or the error. */
function run(bundle: Bundle): { manifest?: Record<string, unknown>; error?: string } {
  const plugin = clientVersion({ notes: '修复若干问题', now: () => new Date(Date.UTC(2026, 8, 28, 19, 52, 7)) });
  const out: { manifest?: Record<string, unknown>; error?: string } = {};
  const context = {
    error(message: string) {
      out.error = message;
      throw new Error(message);
    },
    emitFile(file: { fileName: string; source: string }) {
      expect(file.fileName).toBe('assets/client-version.json');
      out.manifest = JSON.parse(file.source);
    },
  };
  const hook = plugin.generateBundle as unknown as (this: typeof context, options: unknown, bundle: Bundle) => void;
  try {
    hook.call(context, {}, bundle);
  } catch {
    // recorded in out.error
  }
  return out;
}

const short = (text: string) => createHash('sha256').update(text).digest('hex').slice(0, 8);

describe('client-version.json', () => {
  it('names the files and their short SHA-256 digests', () => {
    const { manifest } = run({
      'index.html': { type: 'asset', fileName: 'index.html', source: '<html>' },
      'assets/index-a1.js': { type: 'chunk', fileName: 'assets/index-a1.js', code: 'console.log(1)' },
      'assets/index-b2.css': { type: 'asset', fileName: 'assets/index-b2.css', source: 'body{}' },
    });
    expect(manifest).toEqual({
      buildId: `20260928-1952-${short('console.log(1)')}`,
      notes: '修复若干问题',
      js: 'index-a1.js',
      css: 'index-b2.css',
      jsHash: short('console.log(1)'),
      cssHash: short('body{}'),
      size: 14 + 6,
      publishedAt: '2026-09-28T19:52:07.000Z',
    });
  });

  it.each<[string, Bundle]>([
    ['a second script', {
      a: { type: 'chunk', fileName: 'assets/index-a.js', code: '' },
      b: { type: 'chunk', fileName: 'assets/lazy-b.js', code: '' },
      c: { type: 'asset', fileName: 'assets/index-c.css', source: '' },
    }],
    ['an icon file', {
      a: { type: 'chunk', fileName: 'assets/index-a.js', code: '' },
      c: { type: 'asset', fileName: 'assets/index-c.css', source: '' },
      d: { type: 'asset', fileName: 'assets/logo.svg', source: '' },
    }],
    ['no style sheet', { a: { type: 'chunk', fileName: 'assets/index-a.js', code: '' } }],
  ])('fails the build on %s', (_name, bundle) => {
    const { manifest, error } = run(bundle);
    expect(manifest).toBeUndefined();
    expect(error).toMatch(/one script and one style sheet/);
  });

  it('build ids carry the date, the time and the script digest', () => {
    expect(makeBuildId(new Date(Date.UTC(2026, 0, 5, 3, 4)), '9e8c8b28')).toBe('20260105-0304-9e8c8b28');
  });
});
