import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

export interface ClientVersion {
  buildId: string;
  notes: string;
  js: string;
  css: string;
  jsHash: string;
  cssHash: string;
  size: number;
  publishedAt: string;
}

/** First 8 lower-case hexadecimal digits of the SHA-256 of the bytes (what the updater checks). */
export function shortHash(bytes: string | Uint8Array): string {
  return createHash('sha256').update(bytes).digest('hex').slice(0, 8);
}

const pad = (n: number) => String(n).padStart(2, '0');

/** "20260928-1952-9e8c8b28": build date and time (UTC) and the script's short hash. */
export function makeBuildId(at: Date, jsHash: string): string {
  const date = `${at.getUTCFullYear()}${pad(at.getUTCMonth() + 1)}${pad(at.getUTCDate())}`;
  return `${date}-${pad(at.getUTCHours())}${pad(at.getUTCMinutes())}-${jsHash}`;
}

/**
 * Emits assets/client-version.json next to the bundle. It needs the final file names and bytes,
 * so it runs in generateBundle, and it fails the build when the bundle is not exactly one
 * script and one style sheet.
 */
export function clientVersion(options: { notes: string; now?: () => Date }): Plugin {
  return {
    name: 'norvale-client-version',
    apply: 'build',
    enforce: 'post',
    generateBundle(_output, bundle) {
      const files = Object.values(bundle);
      const scripts = files.filter((f) => f.type === 'chunk');
      const sheets = files.filter((f) => f.type === 'asset' && f.fileName.endsWith('.css'));
      const others = files.filter(
        (f) => f.type === 'asset' && !f.fileName.endsWith('.css') && f.fileName !== 'index.html',
      );
      if (scripts.length !== 1 || sheets.length !== 1 || others.length > 0) {
        this.error(
          `the build must hold one script and one style sheet, got: ${files.map((f) => f.fileName).join(', ')}`,
        );
      }
      const script = scripts[0];
      const sheet = sheets[0];
      if (script?.type !== 'chunk' || sheet?.type !== 'asset') return;
      const jsHash = shortHash(script.code);
      const cssHash = shortHash(sheet.source);
      const at = (options.now ?? (() => new Date()))();
      const manifest: ClientVersion = {
        buildId: makeBuildId(at, jsHash),
        notes: options.notes,
        js: script.fileName.replace(/^assets\//, ''),
        css: sheet.fileName.replace(/^assets\//, ''),
        jsHash,
        cssHash,
        size: Buffer.byteLength(script.code) + Buffer.byteLength(sheet.source),
        publishedAt: at.toISOString(),
      };
      this.emitFile({
        type: 'asset',
        fileName: 'assets/client-version.json',
        source: JSON.stringify(manifest, null, 2) + '\n',
      });
    },
  };
}
