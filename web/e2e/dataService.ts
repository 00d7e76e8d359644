import { existsSync } from 'node:fs';
import { freshDataDir, startDataService as launchDataService, removeDataDir } from '../testing/dataServiceProcess';

/** A running data service with a fresh data folder. */
export interface DataService {
  /** "http://127.0.0.1:{port}" */
  origin: string;
  /** The address the web UI uses: origin + "/api". */
  apiBase: string;
  dataDir: string;
  ownerPassword: string;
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

/** Starts the data service on a free port with a fresh data folder and the owner password set. */
export async function startDataService(options: { ownerPassword?: string } = {}): Promise<DataService> {
  const reason = dataServiceUnavailable();
  if (reason) throw new Error(reason);
  const ownerPassword = options.ownerPassword ?? OWNER_PASSWORD;
  const dataDir = freshDataDir();
  try {
    const service = await launchDataService({ dataDir, ownerPassword });
    const stop = async () => {
      await service.stop();
      removeDataDir(dataDir);
    };
    return { origin: service.origin, apiBase: `${service.origin}/api`, dataDir, ownerPassword, stop };
  } catch (err) {
    removeDataDir(dataDir);
    throw err;
  }
}
