// Pushes a generated venue into a data service through its ordinary resources, as a signed-in
// owner: each account it lacks by POST /accounts, the finance records by POST /sync/finance in batches.

import type { Venue } from './index';

export interface ServiceSession {
  /** The API address, such as "http://127.0.0.1:8911/api". */
  base: string;
  token: string;
}

export interface SeedReport {
  accounts: number;
  finance: number;
  /** Ids the service refused, with the reason when it gave one. */
  refused: string[];
  /** Failed requests and refused accounts, as messages. */
  errors: string[];
}

export const FINANCE_BATCH = 2000;

interface Answer {
  ok?: boolean;
  error?: string;
  upserted?: number;
  refused?: unknown[];
  blocked?: unknown[];
  token?: string;
}

async function post(session: { base: string; token?: string }, path: string, body: unknown): Promise<Answer> {
  const response = await fetch(`${session.base.replace(/\/$/, '')}${path}`, {
    method: 'POST',
    headers: {
      'Content-Type': 'application/json',
      ...(session.token ? { Authorization: `Bearer ${session.token}` } : {}),
    },
    body: JSON.stringify(body),
  });
  const text = await response.text();
  let answer: Answer;
  try {
    answer = JSON.parse(text) as Answer;
  } catch {
    throw new Error(`${path}: HTTP ${response.status}，回答不是 JSON`);
  }
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status} ${answer.error ?? ''}`.trim());
  return answer;
}

async function listAccounts(session: ServiceSession): Promise<{ id: string }[]> {
  const response = await fetch(`${session.base.replace(/\/$/, '')}/accounts`, {
    headers: { Authorization: `Bearer ${session.token}` },
  });
  if (!response.ok) throw new Error(`/accounts: HTTP ${response.status}`);
  const list: unknown = await response.json();
  return Array.isArray(list) ? (list as { id: string }[]) : [];
}

/** Signs in and answers the session. */
export async function signInToService(base: string, username: string, password: string): Promise<ServiceSession> {
  const answer = await post({ base }, '/auth/login', { username, password });
  if (!answer.ok || !answer.token) throw new Error(`登录失败: ${answer.error ?? '没有 token'}`);
  return { base, token: answer.token };
}

export async function seedVenue(
  session: ServiceSession,
  venue: Venue,
  log: (line: string) => void = (line) => console.log(line),
): Promise<SeedReport> {
  const report: SeedReport = { accounts: 0, finance: 0, refused: [], errors: [] };

  // Newer services make "company" themselves; it is created here only when the list lacks it.
  const existing = new Set((await listAccounts(session)).map((a) => a.id));
  const accounts = venue.accounts.filter((a) => !existing.has(a.id));
  for (const account of accounts) {
    const answer = await post(session, '/accounts', account);
    if (answer.ok) report.accounts++;
    else report.errors.push(`账户「${account.name}」: ${answer.error ?? '新增失败'}`);
  }
  log(`[venue] 账户 ${report.accounts}/${accounts.length}`);

  const records = venue.finance;
  for (let start = 0; start < records.length; start += FINANCE_BATCH) {
    const batch = records.slice(start, start + FINANCE_BATCH);
    const answer = await post(session, '/sync/finance', { records: batch, deleted: [] });
    if (!answer.ok) {
      report.errors.push(`财务记录 ${start + 1}–${start + batch.length}: ${answer.error ?? '写入失败'}`);
      continue;
    }
    report.finance += answer.upserted ?? 0;
    report.refused.push(...(answer.refused ?? []).map(String));
    log(`[venue] 财务记录 ${start + batch.length}/${records.length}`);
  }
  if (report.refused.length > 0) {
    log(`[venue] 数据服务拒收 ${report.refused.length} 条财务记录: ${report.refused.slice(0, 10).join(', ')}${report.refused.length > 10 ? ' …' : ''}`);
  }
  for (const error of report.errors) log(`[venue] ${error}`);
  return report;
}
