/**
 * Saving a file the page made (a spreadsheet export): an `<a download>` click on an object URL.
 * In a browser that is an ordinary download. In the desktop window the host asks where to save
 * it with its save dialog and answers through the event "download://done"; the promise settles
 * with that answer.
 */
import { isDesktop, listen } from './bridge';

export type SaveOutcome = { ok: true; path?: string } | { ok: false; error: string; cancelled?: boolean };

export const DOWNLOAD_DONE_EVENT = 'download://done';

/** How long the desktop window is given to answer: the user may sit in the save dialog a while. */
export const SAVE_TIME_LIMIT_MS = 30 * 60_000;

/** A browser may start reading the object URL only after the click returns. */
export const BROWSER_REVOKE_DELAY_MS = 10_000;

// The window's answers carry no reference to the save they belong to, so saves in the window run
// one at a time.
let previous: Promise<unknown> = Promise.resolve();

/** Saves `blob` as `fileName`; never rejects. */
export function saveDownload(blob: Blob, fileName: string): Promise<SaveOutcome> {
  if (!isDesktop) return Promise.resolve(saveInBrowser(blob, fileName));
  const done = previous.then(() => saveInWindow(blob, fileName));
  previous = done;
  return done;
}

function clickDownload(url: string, fileName: string): void {
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
}

function failure(err: unknown): SaveOutcome {
  return { ok: false, error: `保存失败: ${err instanceof Error ? err.message : String(err)}` };
}

function saveInBrowser(blob: Blob, fileName: string): SaveOutcome {
  try {
    const url = URL.createObjectURL(blob);
    clickDownload(url, fileName);
    setTimeout(() => URL.revokeObjectURL(url), BROWSER_REVOKE_DELAY_MS);
    return { ok: true };
  } catch (err) {
    return failure(err);
  }
}

function outcomeOf(payload: unknown): SaveOutcome {
  const answer = (payload !== null && typeof payload === 'object' ? payload : {}) as Record<string, unknown>;
  if (answer.ok === true) return typeof answer.path === 'string' ? { ok: true, path: answer.path } : { ok: true };
  return {
    ok: false,
    error: typeof answer.error === 'string' && answer.error !== '' ? answer.error : '保存失败',
    cancelled: answer.cancelled === true,
  };
}

async function saveInWindow(blob: Blob, fileName: string): Promise<SaveOutcome> {
  let settle: (outcome: SaveOutcome) => void = () => undefined;
  const answered = new Promise<SaveOutcome>((resolve) => (settle = resolve));
  const unlisten = await listen(DOWNLOAD_DONE_EVENT, (payload) => settle(outcomeOf(payload)));
  // Without the answer the window still shows its dialog; the page just cannot hear the result.
  if (!unlisten) return saveInBrowser(blob, fileName);

  let url: string | undefined;
  const timer = setTimeout(() => settle({ ok: false, error: '等待保存结果超时' }), SAVE_TIME_LIMIT_MS);
  try {
    url = URL.createObjectURL(blob);
    clickDownload(url, fileName);
    return await answered;
  } catch (err) {
    return failure(err);
  } finally {
    clearTimeout(timer);
    unlisten();
    if (url !== undefined) URL.revokeObjectURL(url);
  }
}
