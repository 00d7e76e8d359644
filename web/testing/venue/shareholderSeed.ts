// Seeds the venue's shareholders through the screens' own resources, as a signed-in owner: each
// shareholder by POST /shareholders (the service gives its id), the ones who left disabled by their
// toggle, each ratio by POST /share-ratios (in force from the joining date), the equity movements by
// POST /equity-ledger and the dividends by POST /equity-distribute. A service that already holds
// shareholders is left alone (names are unique, and a second run would refuse them all).

import type { SeedReport, ServiceSession } from './seed';
import type { VenueEquity } from './shareholders';

type Answer = { ok?: boolean; error?: string; id?: string; entries?: unknown[] };

async function call(session: ServiceSession, method: string, path: string, body?: unknown): Promise<Answer & unknown[]> {
  const response = await fetch(`${session.base.replace(/\/$/, '')}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${session.token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  return (await response.json()) as Answer & unknown[];
}

export async function seedShareholders(session: ServiceSession, report: SeedReport, log: (line: string) => void, equity: VenueEquity): Promise<void> {
  const existing = await call(session, 'GET', '/shareholders');
  if (Array.isArray(existing) && existing.length > 0) {
    log(`[venue] 数据服务已有 ${existing.length} 位股东，跳过股东数据`);
    return;
  }
  const refuse = (what: string, answer: Answer) => report.errors.push(`${what}: ${answer.error ?? '写入失败'}`);
  const ids: Array<string | null> = [];
  for (const s of equity.shareholders) {
    const made = await call(session, 'POST', '/shareholders', { name: s.name, phone: s.phone, joinDate: s.joinDate, note: s.note });
    if (!made.ok || !made.id) {
      refuse(`股东「${s.name}」`, made);
      ids.push(null);
      continue;
    }
    ids.push(made.id);
    report.shareholders++;
    if (s.ratio > 0) {
      const ratio = await call(session, 'POST', '/share-ratios', { storeId: 's1', shareholderId: made.id, ratio: s.ratio, capital: s.capital, effectiveFrom: s.joinDate });
      if (!ratio.ok) refuse(`股东「${s.name}」的持股比例`, ratio);
    }
    if (!s.enabled) {
      const toggled = await call(session, 'POST', `/shareholders/${encodeURIComponent(made.id)}/toggle`, {});
      if (!toggled.ok) refuse(`停用股东「${s.name}」`, toggled);
    }
  }
  log(`[venue] 股东 ${report.shareholders}/${equity.shareholders.length}`);
  for (const e of equity.entries) {
    const shareholderId = ids[e.holder];
    if (!shareholderId) continue;
    const answer = await call(session, 'POST', '/equity-ledger', { storeId: 's1', shareholderId, date: e.date, kind: e.kind, amount: e.amount, note: e.note });
    if (answer.ok) report.equity++;
    else refuse(`股东往来 ${e.date}`, answer);
  }
  for (const d of equity.dividends) {
    const answer = await call(session, 'POST', '/equity-distribute', { storeId: 's1', total: d.total, date: d.date, note: d.note });
    if (answer.ok) report.equity += answer.entries?.length ?? 0;
    else refuse(`分红 ${d.date}`, answer);
  }
  log(`[venue] 股东往来 ${report.equity}（含 ${equity.dividends.length} 次分红）`);
}
