// The shareholder store: shareholders, the equity ledger and the equity summary, held by the data
// service only (no overrides record, no offline editing). A load asks for the three together
// under one load number, without the health check; every write goes straight to the data service
// and reloads before it answers. Payout accounts and payout records (the transfer lists) sit in a
// second store of the same kind, loaded once per page life and after each change.

import { apiDelete, apiPath, apiPost, apiPut } from '../../api/client';
import { registerSignInReload } from '../../auth/session';
import { fenToYuan, toFen } from '../../shell/money';
import { todayText } from '../../shell/dateRange';
import { isRow, type Row } from '../../stores/normalize';
import { accepted, createRecordStore, fail, LOADING, messageOf, type Result } from '../../stores/recordStore';
import {
  defaultAccountIn,
  EQUITY_KIND_META,
  normalizeEntry,
  normalizePayoutAccount,
  normalizePayoutRecord,
  normalizeShareholder,
  outstandingIn,
  PAYOUT_PAID,
  ratioSum,
  ratioUnits,
  splitDividend,
  splitFits,
  SPLIT_TOO_SMALL,
  unitsToRatio,
  type EquityEntry,
  type EquityKind,
  type PayoutAccount,
  type PayoutRecord,
  type PreviewLine,
  type Shareholder,
} from './shareholderModel';

export * from './shareholderModel';

export const STORE_ID = 's1';

const store = createRecordStore<{ shareholders: Shareholder; entries: EquityEntry }>({
  tag: 'shareholder',
  overridesKey: null,
  healthCheck: false,
  loadTexts: { superseded: '已过期', failed: (message) => `数据服务不可用：${message}` },
  kinds: {
    shareholders: { resource: '/shareholders', normalize: normalizeShareholder },
    entries: { resource: '/equity-ledger', normalize: normalizeEntry },
  },
  sides: { summary: { resource: '/equity-summary', read: (answer) => (accepted(answer) ? answer : null) } },
});

const payouts = createRecordStore<{ accounts: PayoutAccount; records: PayoutRecord }>({
  tag: 'payout',
  overridesKey: null,
  healthCheck: false,
  kinds: {
    accounts: { resource: '/payout-accounts', normalize: normalizePayoutAccount },
    records: { resource: '/payout-records?limit=500', normalize: normalizePayoutRecord },
  },
});

registerSignInReload('shareholder', () => loadNoting(true));
// The payout lists follow the signed-in user's rights once they have been read.
registerSignInReload('payout', () => (payouts.isLoaded() ? payouts.reload() : undefined));

// ---- reading ------------------------------------------------------------------------------------

export interface ShareholderSnapshot {
  shareholders: Shareholder[];
  entries: EquityEntry[];
  /** The equity-summary answer when its `ok` was true, else null. */
  summary: Row | null;
  loaded: boolean;
  offline: boolean;
  /** The error of the last load when it failed ('' after a successful one). */
  error: string;
}

let snapshot: ShareholderSnapshot | null = null;
let snapshotOf: unknown = null;
let loadError = '';

/** The store state (one object per change), after making sure a first load has started. */
export function getShareholderSnapshot(): ShareholderSnapshot {
  if (!store.isLoaded() && !store.isRunning()) void loadNoting(false);
  const state = store.getState();
  if (!snapshot || snapshotOf !== state || snapshot.error !== loadError) {
    snapshotOf = state;
    const summary = state.sides.summary;
    snapshot = { shareholders: state.shareholders, entries: state.entries, summary: isRow(summary) ? summary : null, loaded: state.loaded, offline: state.offline, error: loadError };
  }
  return snapshot;
}

export const subscribeShareholder = store.subscribe;

/** A load that keeps its error for the view; an overtaken or refused-while-running load changes nothing. */
async function loadNoting(force: boolean): Promise<Result> {
  const result = await store.load(force);
  if (result.ok || (result.error !== '已过期' && result.error !== LOADING)) {
    loadError = result.ok ? '' : result.error;
    store.notify();
  }
  return result;
}

/** Loads the three lists; without force nothing happens once loaded. */
export async function loadShareholders(force = false): Promise<Result> {
  if (!force && store.isLoaded()) return { ok: true };
  return loadNoting(force);
}

export const reloadShareholders = () => loadNoting(true);

const current = () => store.getState();

/** The split of a total over the enabled shareholders (see `splitDividend`). */
export function previewDistribution(total: number, shareholders: readonly Shareholder[] = current().shareholders): PreviewLine[] {
  return splitDividend(shareholders, total);
}

/** A shareholder's outstanding draws: draws − repays − adjusts. */
export function outstandingOf(shareholderId: string, entries: readonly EquityEntry[] = current().entries): number {
  return outstandingIn(entries, shareholderId);
}

/** The ratio sum of the enabled shareholders, rounded to 0.01. */
export function totalRatio(shareholders: readonly Shareholder[] = current().shareholders): number {
  return ratioSum(shareholders.filter((s) => s.enabled));
}

/** The ratio sum of all shareholders, rounded to 0.01. */
export function totalRatioAll(shareholders: readonly Shareholder[] = current().shareholders): number {
  return ratioSum(shareholders);
}

// ---- writes -------------------------------------------------------------------------------------

type WriteResult = Result<{ id?: string; result?: Row }>;

const errorOf = (answer: unknown, fallback: string) => (isRow(answer) && typeof answer.error === 'string' && answer.error ? answer.error : fallback);

/** Sends one write; an accepted one reloads before it answers, a refusal answers its error. */
async function write(send: () => Promise<unknown>, fallback: string, keep?: (answer: Row) => object): Promise<WriteResult> {
  try {
    const answer = await send();
    if (!accepted(answer)) return fail(errorOf(answer, fallback));
    await loadNoting(true);
    return { ok: true, ...keep?.(answer) };
  } catch (error) {
    return fail(messageOf(error) || fallback);
  }
}

/** The given optional text fields that are not empty, trimmed. */
function filled(fields: Record<string, string | undefined>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(fields)) {
    const text = (value ?? '').trim();
    if (text) out[key] = text;
  }
  return out;
}

const find = (id: string) => current().shareholders.find((s) => s.id === id);
const nameTaken = (name: string, except?: string) => current().shareholders.some((s) => s.id !== except && s.name.trim() === name);

export interface ShareholderInput {
  name: string;
  phone?: string;
  joinDate?: string;
  note?: string;
}

export async function addShareholder(input: ShareholderInput): Promise<WriteResult> {
  const name = (input.name ?? '').trim();
  if (!name) return fail('股东姓名不能为空');
  if (nameTaken(name)) return fail(`股东「${name}」已存在`);
  const body = { name, ...filled({ phone: input.phone, joinDate: input.joinDate, note: input.note }) };
  return write(() => apiPost('/shareholders', body), '创建失败', (a) => ({ id: typeof a.id === 'string' ? a.id : undefined }));
}

/** Changes `name`, `phone`, `joinDate` and `note`; an empty optional text clears the field. */
export async function updateShareholder(id: string, changes: Partial<ShareholderInput>): Promise<WriteResult> {
  if (!find(id)) return fail('股东不存在');
  const body: Row = {};
  if (changes.name !== undefined) {
    const name = changes.name.trim();
    if (!name) return fail('股东姓名不能为空');
    if (nameTaken(name, id)) return fail(`股东「${name}」已存在`);
    body.name = name;
  }
  for (const key of ['phone', 'joinDate', 'note'] as const) if (changes[key] !== undefined) body[key] = (changes[key] ?? '').trim();
  return write(() => apiPut(apiPath`/shareholders/${id}`, body), '保存失败');
}

export async function deleteShareholder(id: string): Promise<WriteResult> {
  return write(() => apiDelete(apiPath`/shareholders/${id}`), '删除失败');
}

export async function toggleShareholder(id: string): Promise<WriteResult> {
  return write(() => apiPost(apiPath`/shareholders/${id}/toggle`, {}), '操作失败');
}

export interface RatioInput {
  shareholderId: string;
  ratio: number;
  capital?: number;
  effectiveFrom?: string;
  note?: string;
}

export async function setShareRatio(input: RatioInput): Promise<WriteResult> {
  const ratio = Number(input.ratio);
  if (!Number.isFinite(ratio) || ratio < 0 || ratio > 100) return fail('持股比例必须在 0~100 之间');
  const capitalFen = toFen(input.capital ?? 0);
  if (capitalFen === null || capitalFen < 0) return fail('出资额不能为负数');
  const body = {
    storeId: STORE_ID,
    shareholderId: input.shareholderId,
    ratio: unitsToRatio(ratioUnits(ratio)),
    capital: fenToYuan(capitalFen),
    effectiveFrom: input.effectiveFrom || todayText(),
    ...filled({ note: input.note }),
  };
  return write(() => apiPost('/share-ratios', body), '保存失败');
}

export interface EntryInput {
  shareholderId: string;
  date?: string;
  kind: EquityKind;
  amount: number;
  note?: string;
}

export async function addEquityEntry(input: EntryInput): Promise<WriteResult> {
  if (!EQUITY_KIND_META.some((m) => m.kind === input.kind)) return fail('未知的流水类型');
  const fen = toFen(input.amount);
  if (fen === null || fen <= 0) return fail('金额必须大于 0');
  if (!find(input.shareholderId)) return fail('股东不存在');
  const body = {
    storeId: STORE_ID,
    shareholderId: input.shareholderId,
    date: input.date || todayText(),
    kind: input.kind,
    amount: fenToYuan(fen),
    ...filled({ note: input.note }),
  };
  return write(() => apiPost('/equity-ledger', body), '保存失败', (a) => ({ id: typeof a.id === 'string' ? a.id : undefined }));
}

export async function deleteEquityEntry(id: string): Promise<WriteResult> {
  return write(() => apiDelete(apiPath`/equity-ledger/${id}`), '删除失败');
}

export interface DistributeInput {
  total: number;
  date?: string;
  note?: string;
}

/** Executes a dividend on the data service; its whole answer (`batchId`, `entries`) is `result`. */
export async function distribute(input: DistributeInput): Promise<WriteResult> {
  const fen = toFen(input.total);
  if (fen === null || fen <= 0) return fail('分红总额必须大于 0');
  if (totalRatio() <= 0) return fail('所有股东持股比例都是 0，无法分红');
  if (!splitFits(previewDistribution(fenToYuan(fen)))) return fail(SPLIT_TOO_SMALL);
  const body = { storeId: STORE_ID, total: fenToYuan(fen), date: input.date || todayText(), ...filled({ note: input.note }) };
  return write(() => apiPost('/equity-distribute', body), '分红失败', (a) => ({ result: a }));
}

// ---- payouts ------------------------------------------------------------------------------------

export interface PayoutSnapshot {
  accounts: PayoutAccount[];
  records: PayoutRecord[];
  loaded: boolean;
}

let payoutSnapshot: PayoutSnapshot | null = null;
let payoutSnapshotOf: unknown = null;

export function getPayoutSnapshot(): PayoutSnapshot {
  const state = payouts.getState();
  if (!payoutSnapshot || payoutSnapshotOf !== state) {
    payoutSnapshotOf = state;
    payoutSnapshot = { accounts: state.accounts, records: state.records, loaded: state.loaded };
  }
  return payoutSnapshot;
}

export const subscribePayouts = payouts.subscribe;

/** Reads the payout accounts and records once per page life (again with force); failures keep what was read. */
export async function loadPayouts(force = false): Promise<Result> {
  if (!force && payouts.isLoaded()) return { ok: true };
  return payouts.load(force);
}

export function defaultPayoutAccount(ownerKind: string, ownerId: string, accounts: readonly PayoutAccount[] = payouts.getState().accounts): PayoutAccount | undefined {
  return defaultAccountIn(accounts, ownerKind, ownerId);
}

export interface PayoutItem {
  ownerKind: 'shareholder';
  ownerId: string;
  ownerName: string;
  amount: number;
  channel: string;
  accountNo?: string;
  accountName?: string;
  note?: string;
}

export interface PayoutBatch {
  scene: 'dividend';
  date: string;
  items: PayoutItem[];
}

async function payoutWrite(send: () => Promise<unknown>, fallback: string): Promise<Result & Row> {
  try {
    const answer = await send();
    if (!accepted(answer)) return fail(errorOf(answer, fallback));
    await payouts.reload();
    return answer as Result & Row;
  } catch (error) {
    return fail(messageOf(error) || fallback);
  }
}

/** Posts a transfer list; on `ok` the payout lists reload. Answers the data service's answer. */
export async function submitPayoutBatch(batch: PayoutBatch): Promise<Result & Row> {
  return payoutWrite(() => apiPost('/payout-batch', batch), '转账清单生成失败');
}

export interface PayoutAccountInput {
  channel: string;
  accountNo: string;
  accountName: string;
}

/** Registers or changes a shareholder's default payout account. */
export async function savePayoutAccount(ownerId: string, input: PayoutAccountInput): Promise<Result> {
  const existing = defaultPayoutAccount('shareholder', ownerId);
  const fields = { channel: input.channel || 'alipay', accountNo: input.accountNo.trim(), accountName: input.accountName.trim(), isDefault: true };
  if (existing) return payoutWrite(() => apiPut(apiPath`/payout-accounts/${existing.id}`, fields), '保存失败');
  return payoutWrite(() => apiPost('/payout-accounts', { ownerKind: 'shareholder', ownerId, ...fields }), '保存失败');
}

const pad = (n: number) => String(n).padStart(2, '0');

/** Local date and time as "YYYY-MM-DD HH:mm:ss". */
export function localStamp(now = new Date()): string {
  return `${todayText(now)} ${pad(now.getHours())}:${pad(now.getMinutes())}:${pad(now.getSeconds())}`;
}

/** Marks a payout record as transferred. */
export async function markPayoutPaid(id: string): Promise<Result> {
  return payoutWrite(() => apiPut(apiPath`/payout-records/${id}`, { status: PAYOUT_PAID, paidAt: localStamp() }), '操作失败');
}

/**
 * Copies a text to the clipboard: the page clipboard in a secure context, else a hidden text
 * field and the copy command. Answers whether it worked.
 */
export async function copyText(text: string): Promise<boolean> {
  try {
    if (window.isSecureContext && navigator.clipboard) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch {
    // fall back to the copy command
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0';
  document.body.appendChild(field);
  try {
    field.select();
    return document.execCommand('copy');
  } catch {
    return false;
  } finally {
    field.remove();
  }
}

/** For tests: both stores back to before their first load. */
export function resetShareholdersForTests(): void {
  loadError = '';
  store.forget();
  payouts.forget();
}
