// Pushing every store's queued local changes through its synchronisation resource, in a fixed
// order. Stores hand in their export and hear their push answer here when their module is loaded
// (`registerEntityQueue`); this module imports no domain store. The finance, purchasing and
// electricity queues are read straight from their overrides records while their store has not
// registered; any other store that has not registered is skipped.

import { apiPost } from '../api/client';
import { isRow, type Row } from '../stores/normalize';
import { readStoredJson, writeStoredJson } from '../stores/overridesStorage';
import { ensureRolesReady, exportRoleState, isRolesLoaded, isRolesOffline } from '../auth/roles';

/** The overrides keys; they travel through the per-entity resources only. */
export const OVERRIDES_KEYS: readonly string[] = [
  'norvale.users.overrides',
  'norvale.staff.overrides',
  'norvale.schedule.overrides',
  'norvale.payroll.overrides',
  'norvale.approvals.overrides',
  'norvale.purchase.overrides',
  'norvale.electric.overrides',
  'norvale.finance.overrides',
  'norvale.receivable.overrides',
];

/** Stores that hand their queue to the engine themselves. */
export type RegisteredQueue =
  | 'finance'
  | 'purchase'
  | 'electric'
  | 'employees'
  | 'schedules'
  | 'payslips'
  | 'approvals'
  | 'receivables'
  | 'users';

export interface EntityQueueSource {
  /** Waits (bounded) until the store has loaded; the employees and users stores need it. */
  ready?: () => Promise<unknown>;
  /** The body of the store's synchronisation resource (`exportEmployeeState` …). */
  exportState: () => Row;
  /** Hears the data service's accepted answer to the body it exported (retiring what was sent). */
  onAnswer?: (answer: Row, body: Row) => void;
}

const sources = new Map<RegisteredQueue, EntityQueueSource>();

/** Called once by a domain store module so that its queue joins the pushes. */
export function registerEntityQueue(name: RegisteredQueue, source: EntityQueueSource): void {
  sources.set(name, source);
}

/** For tests: forget the registered stores. */
export function clearEntityQueuesForTests(): void {
  sources.clear();
}

interface QueueStep {
  name: RegisteredQueue | 'roles';
  resource: string;
  /** A failure ends the run (the later steps are not attempted this time). */
  throws: boolean;
  /** The body to send, or null to skip the step. */
  body: () => Promise<Row | null>;
  /** What to do with an accepted answer. */
  after?: (answer: Row, body: Row) => void;
  /** Console text for a refusal of a step that does not end the run. */
  refused?: string;
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** A body whose lists and maps (the employees' `updated`) are all empty is not worth sending. */
function holdsSomething(body: Row): boolean {
  return Object.values(body).some((v) => (Array.isArray(v) ? v.length > 0 : isRow(v) && Object.keys(v).length > 0));
}

function fromOverrides(key: string, shape: (o: Row) => Row): () => Promise<Row | null> {
  return async () => {
    const o = readStoredJson(key);
    return isRow(o) ? shape(o) : null;
  };
}

/** After an accepted push, the pushed ids leave the deletion lists (read afresh). */
function forgetPushedDeletions(key: string, tag: string, lists: string[]) {
  return (answer: Row, body: Row) => {
    if (answer.ok === false) return;
    try {
      const o = readStoredJson(key);
      if (!isRow(o)) return;
      for (const name of lists) {
        const pushed = new Set(strings(body[name]));
        if (Array.isArray(o[name])) o[name] = list(o[name]).filter((id) => !pushed.has(id as string));
      }
      writeStoredJson(key, o, tag);
    } catch {
      // the ids are pushed again next time; the data service takes that in its stride
    }
  };
}

function registered(name: RegisteredQueue, fallback?: () => Promise<Row | null>): () => Promise<Row | null> {
  return async () => {
    const source = sources.get(name);
    if (!source) return fallback ? fallback() : null;
    await source.ready?.();
    return source.exportState();
  };
}

function logBlocked(message: string) {
  return (answer: Row) => {
    const blocked = list(answer.blocked);
    if (blocked.length > 0) console.info(message, blocked);
  };
}

/** The pushes in their fixed order. */
const STEPS: readonly QueueStep[] = [
  {
    name: 'finance',
    resource: '/sync/finance',
    throws: true,
    body: registered(
      'finance',
      fromOverrides('norvale.finance.overrides', (o) => ({
        records: list(o.added),
        deleted: strings(o.deleted),
      })),
    ),
  },
  {
    name: 'purchase',
    resource: '/sync/purchase',
    throws: true,
    body: registered(
      'purchase',
      fromOverrides('norvale.purchase.overrides', (o) => ({
        purchases: list(o.addedPurchases),
        suppliers: list(o.addedSuppliers),
        deletedPurchases: strings(o.deletedPurchases),
        deletedSuppliers: strings(o.deletedSuppliers),
      })),
    ),
    after: forgetPushedDeletions('norvale.purchase.overrides', 'purchase', [
      'deletedPurchases',
      'deletedSuppliers',
    ]),
  },
  {
    name: 'electric',
    resource: '/sync/electric',
    throws: true,
    body: registered(
      'electric',
      fromOverrides('norvale.electric.overrides', (o) => ({
        meters: list(o.addedMeters),
        readings: list(o.addedReadings),
        bills: list(o.addedBills),
        deletedMeters: strings(o.deletedMeters),
        deletedReadings: strings(o.deletedReadings),
        deletedBills: strings(o.deletedBills),
        // Balance entries the data service has not confirmed (a revocation's arrive together).
        entries: list(o.balanceLog),
      })),
    ),
    after: forgetPushedDeletions('norvale.electric.overrides', 'electric', [
      'deletedMeters',
      'deletedReadings',
      'deletedBills',
    ]),
  },
  {
    name: 'employees',
    resource: '/sync/employees',
    throws: false,
    body: registered('employees'),
    after: logBlocked('[sync] 员工删除被外键护栏挡住，保留待重试:'),
  },
  { name: 'schedules', resource: '/sync/schedules', throws: true, body: registered('schedules') },
  { name: 'payslips', resource: '/sync/payslips', throws: true, body: registered('payslips') },
  { name: 'approvals', resource: '/sync/approvals', throws: true, body: registered('approvals') },
  {
    name: 'receivables',
    resource: '/sync/receivables',
    throws: true,
    body: registered('receivables'),
  },
  {
    name: 'users',
    resource: '/sync/users',
    throws: false,
    body: registered('users'),
    after: logBlocked('[sync] 用户删除被护栏挡住（最后一个 owner 不可删），保留待人工处理:'),
  },
  {
    name: 'roles',
    resource: '/sync/roles',
    throws: false,
    body: async () => {
      await ensureRolesReady(4000);
      // A list that did not come from the data service (built-ins, or an older copy) would
      // overwrite the roles kept there; only a list loaded from it goes back.
      if (!isRolesLoaded() || isRolesOffline()) {
        console.info('[sync] 角色未能从数据服务载入，本次不推送角色');
        return null;
      }
      return exportRoleState();
    },
    refused: '[sync] 角色推送被拒（不影响启动）:',
    after: (answer) => {
      if (answer.ok === false) console.info('[sync] 角色推送被拒（不影响启动）:', answer.error);
    },
  },
];

async function runStep(step: QueueStep): Promise<void> {
  try {
    const body = await step.body();
    if (!body || !holdsSomething(body)) return;
    const answer: unknown = await apiPost(step.resource, body);
    const row = isRow(answer) ? answer : {};
    const source = step.name === 'roles' ? undefined : sources.get(step.name);
    // A registered store retires its own entries; the built-in clean-up is for unregistered ones.
    if (source?.onAnswer) {
      if (row.ok !== false && Object.keys(row).length > 0) source.onAnswer(row, body);
      if (step.after && step.name !== 'purchase' && step.name !== 'electric') step.after(row, body);
    } else {
      step.after?.(row, body);
    }
  } catch (error) {
    if (step.throws) throw error;
    const message = error instanceof Error ? error.message : String(error);
    if (step.refused) console.info(step.refused, message);
    else console.warn(`[sync] ${step.resource} 推送失败（不影响后续推送）:`, message);
  }
}

/** Pushes the employees queue on its own (the start-up run does so before the schedule seed). */
export function pushEmployeesQueue(): Promise<void> {
  return runStep(STEPS.find((s) => s.name === 'employees')!);
}

/**
 * Every queue, in the fixed order. The first failing push of the finance, purchasing,
 * electricity, schedules, payslips, approvals or receivables queue ends the run with its error;
 * the employees, users and roles pushes never do.
 */
export async function pushEntityQueues(): Promise<void> {
  for (const step of STEPS) await runStep(step);
}

/** The names of the steps in push order (for diagnostics and tests). */
export const ENTITY_QUEUE_ORDER: readonly string[] = STEPS.map((s) => s.name);
