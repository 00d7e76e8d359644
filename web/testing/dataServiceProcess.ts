// Starts the real data service for tests that talk to it: `$NORVALE_SERVICE_BIN --port N
// --data DIR`, waiting for its "listening on http://…" line. Only tests import this module.

import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const SERVICE_BIN = process.env.NORVALE_SERVICE_BIN ?? '';
export const SERVICE_AVAILABLE = SERVICE_BIN !== '' && existsSync(SERVICE_BIN);
export const SKIP_REASON = 'NORVALE_SERVICE_BIN 未设置或文件不存在：跳过对真实数据服务的测试';

export interface RunningService {
  /** The service's origin, such as "http://127.0.0.1:41234". */
  origin: string;
  port: number;
  dataDir: string;
  stop(): Promise<void>;
}

export function freshDataDir(): string {
  return mkdtempSync(join(tmpdir(), 'norvale-service-'));
}

/** Publishes a built web UI into the data folder, so that the service serves it at "/". */
export function publishWebUi(distDir: string, dataDir: string): void {
  const run = spawnSync(SERVICE_BIN, ['publish', distDir, '--data', dataDir], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`发布界面失败: ${run.stderr}`);
}

export function removeDataDir(dir: string): void {
  rmSync(dir, { recursive: true, force: true });
}

export function startDataService(options: {
  dataDir: string;
  ownerPassword: string;
  port?: number;
}): Promise<RunningService> {
  const child = spawn(
    SERVICE_BIN,
    ['--port', String(options.port ?? 0), '--host', '127.0.0.1', '--data', options.dataDir],
    {
      env: { ...process.env, NORVALE_OWNER_PASSWORD: options.ownerPassword },
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => {
    stderr += chunk.toString();
  });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`数据服务 15 秒内没有开始监听: ${stderr}`));
    }, 15_000);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`数据服务提前退出 (${code}): ${stderr}`));
    });
    createInterface({ input: child.stdout }).on('line', (line) => {
      const match = /listening on (http:\/\/[^\s]+)/.exec(line);
      if (!match) return;
      clearTimeout(timer);
      const origin = match[1].replace(/\/$/, '');
      resolve({
        origin,
        port: Number(new URL(origin).port),
        dataDir: options.dataDir,
        stop: async () => {
          if (child.exitCode !== null || child.signalCode !== null) return;
          child.kill('SIGTERM');
          const kill = setTimeout(() => child.kill('SIGKILL'), 5000);
          await exited;
          clearTimeout(kill);
        },
      });
    });
  });
}

/** Signs in against the service and answers the token. */
export async function signIn(origin: string, username: string, password: string): Promise<string> {
  const response = await fetch(`${origin}/api/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username, password }),
  });
  const answer = (await response.json()) as { ok?: boolean; token?: string; error?: string };
  if (!answer.ok || !answer.token) throw new Error(`登录失败: ${answer.error ?? response.status}`);
  return answer.token;
}

/** Calls the service's API as the token's user and answers the JSON body. */
export async function callService(origin: string, method: string, path: string, token: string, body?: unknown): Promise<Record<string, unknown>> {
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await response.json()) as Record<string, unknown>;
}

export interface ServiceUser {
  username: string;
  name: string;
  role: string;
  token: string;
  id: string;
}

/** Adds a user of store "s1" as the owner (password `${username}-pass-1`) and signs them in. */
export async function addServiceUser(origin: string, ownerToken: string, username: string, name: string, role: string): Promise<ServiceUser> {
  const password = `${username}-pass-1`;
  const passwordHash = createHash('sha256').update(password, 'utf8').digest('hex');
  const created = await callService(origin, 'POST', '/users', ownerToken, { username, name, role, store: 's1', passwordHash, extraPerms: [] });
  if (created.ok !== true) throw new Error(`添加用户失败: ${JSON.stringify(created)}`);
  const login = (await (
    await fetch(`${origin}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ username, password }) })
  ).json()) as { token: string; user: { id: string } };
  return { username, name, role, token: login.token, id: login.user.id };
}

/** Empties this page's local storage and signs it in to the service as `who`. */
export function signInPageStorage(origin: string, who: ServiceUser): void {
  localStorage.clear();
  localStorage.setItem('norvale.api.base', `${origin}/api`);
  localStorage.setItem('norvale.auth.token', who.token);
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: who.id, name: who.name, username: who.username }));
}
