// Asking the data service to import a default data set (a seed resource).

import { apiPost, checkApi } from '../api/client';
import { isRow, type Row } from '../stores/normalize';

export type SeedAnswer = Row & { ok: boolean; error?: string };

export interface SeedSpec {
  /** Seed resource, such as "/seed/roles". */
  resource: string;
  /** Body of the request; the default sets travel as an empty object. */
  body?: unknown;
  /** Failure text when the data service cannot be reached. */
  offlineMessage: string;
  /** Awaited after an answer that imported something. */
  reload: () => Promise<unknown>;
  /** Called after an answer that skipped the import. */
  ensureLoaded: () => void;
}

/**
 * Forced health check, then POST of the seed resource. Answers the data service's answer,
 * "无响应" for an empty one, or a failure with the exception's message.
 */
export async function runSeed(spec: SeedSpec): Promise<SeedAnswer> {
  try {
    if (!(await checkApi(true))) return { ok: false, error: spec.offlineMessage };
    const answer: unknown = await apiPost(spec.resource, spec.body ?? {});
    if (!isRow(answer) || Object.keys(answer).length === 0) return { ok: false, error: '无响应' };
    if (answer.ok && !answer.skipped) await spec.reload();
    else if (answer.ok && answer.skipped) spec.ensureLoaded();
    return { ...answer, ok: Boolean(answer.ok) };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
