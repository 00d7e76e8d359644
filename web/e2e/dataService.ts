import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

/** A running data service with a fresh data folder. */
export interface DataService {
  /** "http://127.0.0.1:{port}" */
  origin: string;
  /** The address the web UI uses: origin + "/api". */
  apiBase: string;
  dataDir: string;
  ownerPassword: string;
  /** Everything the service printed so far (standard output and error). */
  output: string[];
  stop(): Promise<void>;
}

export const OWNER_PASSWORD = 'e2e-Owner-pass-1';

/** Why the data service cannot be started here, or null when it can. */
export function dataServiceUnavailable(): string | null {
  const bin = process.env.NORVALE_SERVICE_BIN;
  if (!bin) return 'NORVALE_SERVICE_BIN is not set: build the data service and point the variable at it (scripts/test does)';
  if (!existsSync(bin)) return `NORVALE_SERVICE_BIN points at ${bin}, which does not exist yet: build the data service first`;
  return null;
}

/**
 * Starts `$NORVALE_SERVICE_BIN --port 0 --data <fresh folder>` with the owner password set, waits
 * for its "listening on http://host:port" line, and answers how to reach it.
 */
export async function startDataService(options: { ownerPassword?: string; startTimeoutMs?: number } = {}): Promise<DataService> {
  const reason = dataServiceUnavailable();
  if (reason) throw new Error(reason);
  const ownerPassword = options.ownerPassword ?? OWNER_PASSWORD;
  const dataDir = await mkdtemp(path.join(tmpdir(), 'norvale-e2e-'));
  const child: ChildProcess = spawn(process.env.NORVALE_SERVICE_BIN!, ['--port', '0', '--host', '127.0.0.1', '--data', dataDir], {
    env: { ...process.env, NORVALE_OWNER_PASSWORD: ownerPassword },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output: string[] = [];
  createInterface({ input: child.stderr! }).on('line', (line) => output.push(line));
  const origin = await new Promise<string>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the data service did not report its port:\n${output.join('\n')}`)), options.startTimeoutMs ?? 15_000);
    createInterface({ input: child.stdout! }).on('line', (line) => {
      output.push(line);
      const match = /listening on (http:\/\/\S+?)\/?$/.exec(line.trim());
      if (match?.[1]) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`the data service ended (${code ?? signal}) before listening:\n${output.join('\n')}`));
    });
  }).catch(async (err: unknown) => {
    child.kill('SIGKILL');
    await rm(dataDir, { recursive: true, force: true });
    throw err;
  });

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    await rm(dataDir, { recursive: true, force: true });
  };
  return { origin, apiBase: `${origin}/api`, dataDir, ownerPassword, output, stop };
}
