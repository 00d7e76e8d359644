import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface SeenRequest {
  method: string;
  url: string;
  headers: IncomingMessage['headers'];
  body: string;
}

export type Route = (request: SeenRequest, response: ServerResponse) => void;

/** A real HTTP server on 127.0.0.1 (a system-chosen port) that records what it was asked. */
export interface HttpStub {
  origin: string;
  seen: SeenRequest[];
  route: Route;
  close(): Promise<void>;
}

export async function startHttpStub(route: Route = (_req, res) => res.writeHead(404).end()): Promise<HttpStub> {
  const stub: Partial<HttpStub> & { seen: SeenRequest[]; route: Route } = { seen: [], route };
  const server: Server = createServer((req, res) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk: string) => (body += chunk));
    req.on('end', () => {
      const seen = { method: req.method ?? '', url: req.url ?? '', headers: req.headers, body };
      stub.seen.push(seen);
      stub.route(seen, res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  stub.origin = `http://127.0.0.1:${port}`;
  stub.close = () =>
    new Promise<void>((resolve) => {
      server.closeAllConnections();
      server.close(() => resolve());
    });
  return stub as HttpStub;
}

/** A port on 127.0.0.1 with nothing listening (taken, then freed). */
export async function closedPort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  await new Promise<void>((resolve) => server.close(() => resolve()));
  return port;
}

