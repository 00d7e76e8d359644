import { gzipSync } from 'node:zlib';
import type { Plugin } from 'vite';

/** npm packages by name, our own code by its first two folders below web/. */
export function weightGroup(id: string): string {
  const pkg = id.match(/node_modules\/((?:@[^/]+\/)?[^/]+)/);
  if (pkg) return `npm:${pkg[1]}`;
  const own = id.match(/\/web\/(.+)$/);
  if (!own) return id;
  const parts = own[1].split('/');
  return parts.slice(0, Math.max(1, Math.min(2, parts.length - 1))).join('/');
}

const kb = (bytes: number) => (bytes / 1024).toFixed(1).padStart(7);

/**
 * Prints what the script is made of (`npm run size`): per npm package and per folder of our own,
 * the rendered code before minifying and that code gzipped on its own (the gzipped parts add up
 * to more than the file, which shares one dictionary), heaviest first, and the whole file.
 */
export function bundleReport(top = 30): Plugin {
  return {
    name: 'norvale-bundle-report',
    apply: 'build',
    enforce: 'post',
    generateBundle(_output, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== 'chunk') continue;
        const groups = new Map<string, string[]>();
        for (const [id, module] of Object.entries(file.modules)) {
          if (!module.code) continue;
          const group = weightGroup(id);
          groups.set(group, [...(groups.get(group) ?? []), module.code]);
        }
        const rows = [...groups].map(([group, codes]) => {
          const code = codes.join('\n');
          return { group, raw: code.length, gzip: gzipSync(code).length };
        });
        rows.sort((a, b) => b.gzip - a.gzip);
        const lines = [`${file.fileName}: ${kb(file.code.length).trim()} kB, gzip ${kb(gzipSync(file.code).length).trim()} kB`];
        lines.push(`${'gzip kB'.padStart(7)} ${'raw kB'.padStart(7)}  part`);
        for (const row of rows.slice(0, top)) lines.push(`${kb(row.gzip)} ${kb(row.raw)}  ${row.group}`);
        const rest = rows.slice(top);
        if (rest.length > 0) {
          const sum = (key: 'gzip' | 'raw') => rest.reduce((s, r) => s + r[key], 0);
          lines.push(`${kb(sum('gzip'))} ${kb(sum('raw'))}  ${rest.length} more parts`);
        }
        console.log(lines.join('\n'));
      }
    },
  };
}
