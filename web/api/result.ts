/**
 * What every store operation answers: `ok`, and `error` (a message shown to the user unchanged)
 * when it failed, plus fields of its own. Store operations never throw.
 */
export type Result<T extends object = { [field: string]: unknown }> = ({ ok: true } & T) | { ok: false; error: string };

/** Turns a caught exception into a failed result whose `error` is the exception's message. */
export function failure(err: unknown, fallback = '操作失败'): { ok: false; error: string } {
  const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
  return { ok: false, error: message || fallback };
}
