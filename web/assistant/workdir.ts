// The folder the agent works in. The host's data folder unless the user chose another; the
// choice stays on this computer. Before a run the host makes sure the folder exists (creating it
// when missing) or says why it cannot be used, so a run never fails to start over it.

import { pageStorage, storageGet } from '../api/storage';
import { invoke } from '../shell/bridge';

export const WORKDIR_KEY = 'norvale.assistant.workdir';

export interface WorkdirAnswer {
  ok: boolean;
  /** The folder in use: the chosen one, or the host's data folder. */
  path: string;
  error?: string;
}

/** The folder the user chose, or '' for the host's data folder. */
export function savedWorkdir(): string {
  return (storageGet(WORKDIR_KEY) ?? '').trim();
}

/** Keeps the choice; '' goes back to the host's data folder. */
export function saveWorkdir(path: string): void {
  try {
    const storage = pageStorage();
    if (path.trim() === '') storage?.removeItem(WORKDIR_KEY);
    else storage?.setItem(WORKDIR_KEY, path.trim());
  } catch {
    // A full or blocked storage: the folder is still checked and used for this session.
  }
}

/**
 * Asks the host to make the folder ready ('' for its data folder). A host that cannot answer
 * (an older one without the command) gets the folder as it stands: `path` '' then means the
 * host's own current folder.
 */
export async function prepareWorkdir(path: string): Promise<WorkdirAnswer> {
  const answer = await invoke<WorkdirAnswer>('agent_workdir', path ? { path } : {});
  if (!answer || typeof answer.ok !== 'boolean') return { ok: true, path };
  return {
    ok: answer.ok,
    path: typeof answer.path === 'string' ? answer.path : path,
    error: answer.ok ? undefined : String(answer.error ?? '工作目录不可用'),
  };
}
