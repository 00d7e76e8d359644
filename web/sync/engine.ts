// The synchronisation engine: the start-up run (seeds, one pull, then the pushes), the debounced
// push of every queue, and the pull of shared local-storage entries.

import { apiGet, apiPost, checkApi, getApiStatus, getToken, onApiStatusChange, type ApiStatus, type Result } from '../api/client';
import { seedRolesToDatabase } from '../auth/roles';
import { seedConfigToDatabase } from '../stores/config';
import { isRow } from '../stores/normalize';
import { reportStorageFailure } from '../stores/storageNotice';
import { OVERRIDES_KEYS, pushEmployeesQueue, pushEntityQueues } from './queues';
import type { SeedAnswer } from './seed';
import { getSyncStatus, setPushRunner, updateSyncStatus } from './status';

export { getSyncStatus, schedulePush, subscribeSyncStatus, type SyncStatus } from './status';
export { pushEntityQueues, registerEntityQueue, OVERRIDES_KEYS } from './queues';

/** Entries of this device that a pull must never replace: its session and its address. */
const DEVICE_KEYS: readonly string[] = [
  'norvale.auth.token',
  'norvale.auth.user',
  'norvale.auth.initialPassword',
  'norvale.api.base',
];

/** Domain seeds that the stores of later domains provide. */
export type DomainSeed = 'purchase' | 'electric' | 'schedule' | 'approvals';

const domainSeeds = new Map<DomainSeed, () => Promise<SeedAnswer>>();

/** Called once by a domain store module (purchasing, electricity, schedule, approvals). */
export function registerSeed(name: DomainSeed, run: () => Promise<SeedAnswer>): void {
  domainSeeds.set(name, run);
}

/** For tests: forget the registered seeds. */
export function clearSeedsForTests(): void {
  domainSeeds.clear();
}

interface SeedStep {
  run: () => Promise<SeedAnswer | null> | null;
  skipped: string;
  imported: string;
  counts: (answer: SeedAnswer) => unknown[];
}

function domainSeed(name: DomainSeed) {
  return () => domainSeeds.get(name)?.() ?? null;
}

/** The seeds in start-up order, with their console messages. */
const SEEDS: readonly SeedStep[] = [
  {
    run: seedRolesToDatabase,
    skipped: '[sync] 默认角色未导入:',
    imported: '[sync] 网吧行业默认角色已导入:',
    counts: (a) => [a.count, '个'],
  },
  {
    run: seedConfigToDatabase,
    skipped: '[sync] 默认配置未导入:',
    imported: '[sync] 网吧行业默认配置已导入:',
    counts: (a) => [a.count, '项'],
  },
  {
    run: domainSeed('purchase'),
    skipped: '[sync] 进货种子未导入:',
    imported: '[sync] 进货种子已导入:',
    counts: (a) => [a.purchases, '张单据'],
  },
  {
    run: domainSeed('electric'),
    skipped: '[sync] 电费种子未导入:',
    imported: '[sync] 电费种子已导入:',
    counts: (a) => [a.meters, '个电表 /', a.readings, '期抄表 /', a.bills, '张电费单'],
  },
  {
    // The schedule seed refers to employees: their queue goes first.
    run: () => pushEmployeesQueue().then(domainSeed('schedule')),
    skipped: '[sync] 排班种子未导入:',
    imported: '[sync] 排班种子已导入:',
    counts: (a) => [a.schedules, '格'],
  },
  {
    run: domainSeed('approvals'),
    skipped: '[sync] 审批种子未导入:',
    imported: '[sync] 审批种子已导入:',
    counts: (a) => [a.approvals, '条'],
  },
];

async function runSeedStep(step: SeedStep): Promise<void> {
  try {
    const answer = await step.run();
    if (!answer) return;
    if (answer.skipped) console.info(step.skipped, answer.reason);
    else if (answer.ok) console.info(step.imported, ...step.counts(answer));
    else console.info(step.skipped, answer.error);
  } catch (error) {
    console.info(step.skipped, error instanceof Error ? error.message : error);
  }
}

let startup: Promise<ApiStatus> | null = null;
/** The start-up run has ended (its own pushes cover a return of the data service during it). */
let startupDone = false;

/**
 * Once per page load, before the sign-in page or the shell shows: seeds, one pull, then the
 * pushes. Without a reachable data service (or without a sign-in token) nothing is sent and
 * the debounced push stays off until the data service is seen again with a token
 * (`pushOnReconnect`).
 */
export function runStartupSync(): Promise<ApiStatus> {
  startup ??= (async () => {
    try {
      return await startupRun();
    } finally {
      startupDone = true;
    }
  })();
  return startup;
}

async function startupRun(): Promise<ApiStatus> {
  const online = await checkApi(true);
  updateSyncStatus({ enabled: online });
  if (!online) return getApiStatus();
  for (const step of SEEDS) await runSeedStep(step);
  await pullAll();
  try {
    await pushEntityQueues();
  } catch (error) {
    console.info('[sync] 启动推送中断，余下的队列留待下次:', error instanceof Error ? error.message : error);
  }
  return getApiStatus();
}

/** The debounced push: the generic push, then every queue. */
export async function pushAll(): Promise<Result> {
  if (!getSyncStatus().enabled) return { ok: false, error: '同步未启用' };
  try {
    await apiPost('/sync/push', { data: {}, at: new Date().toISOString() });
    await pushEntityQueues();
    updateSyncStatus({ lastSync: Date.now(), lastError: null, pending: false });
    return { ok: true };
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    updateSyncStatus({ lastError: message, pending: false });
    return { ok: false, error: message };
  }
}

/** Restores shared "norvale." entries; overrides records and this device's session stay. */
export async function pullAll(): Promise<Result<{ restored: number }>> {
  try {
    const answer: unknown = await apiGet('/sync/pull');
    const data = isRow(answer) && isRow(answer.data) ? answer.data : {};
    let restored = 0;
    for (const [key, value] of Object.entries(data)) {
      if (!key.startsWith('norvale.') || OVERRIDES_KEYS.includes(key) || DEVICE_KEYS.includes(key)) {
        continue;
      }
      try {
        globalThis.localStorage.setItem(key, JSON.stringify(value));
        restored += 1;
      } catch (error) {
        reportStorageFailure('sync', key, error);
      }
    }
    updateSyncStatus({ lastSync: Date.now(), lastError: null });
    return { ok: true, restored };
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    updateSyncStatus({ lastError: message });
    return { ok: false, error: message };
  }
}

setPushRunner(pushAll);

let reconnect: Promise<Result> | null = null;

/**
 * The data service is back: once the start-up run has finished, every queue is pushed at once in
 * the fixed order (with a sign-in token), and the debounced push runs from now on. One run at a
 * time; a return during a run is covered by that run.
 */
function pushOnReconnect(): Promise<Result> | null {
  if (!startupDone || !getToken()) return null;
  reconnect ??= (async () => {
    try {
      updateSyncStatus({ enabled: true });
      return await pushAll();
    } finally {
      reconnect = null;
    }
  })();
  return reconnect;
}

let lastApiStatus: ApiStatus = getApiStatus();
onApiStatusChange(() => {
  const now = getApiStatus();
  const was = lastApiStatus;
  lastApiStatus = now;
  if (was === 'offline' && now === 'online') void pushOnReconnect();
});

/** For tests: allow another start-up run in the same module instance. */
export function resetStartupForTests(): void {
  startup = null;
  startupDone = false;
  reconnect = null;
  lastApiStatus = getApiStatus();
}
