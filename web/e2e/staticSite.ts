import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';

export const DIST = path.resolve(import.meta.dirname, '..', 'dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'application/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
};

/**
 * Serves the built web UI from 127.0.0.1 (a system-chosen port), the way the desktop host's
 * loopback service does. `extraFiles` answers further paths (such as /norvale-server.json);
 * `requested` lists every path asked for.
 */
export interface StaticSite {
  origin: string;
  extraFiles: Map<string, string>;
  requested: string[];
  close(): Promise<void>;
}

export async function startStaticSite(root = DIST): Promise<StaticSite> {
  const extraFiles = new Map<string, string>();
  const requested: string[] = [];
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const name = url.pathname === '/' ? '/index.html' : decodeURIComponent(url.pathname);
    requested.push(url.pathname);
    const extra = extraFiles.get(name);
    if (extra !== undefined) {
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] ?? 'text/plain' }).end(extra);
      return;
    }
    const file = path.resolve(root, `.${name}`);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    extraFiles,
    requested,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
