// The approvals store against the real data service: what the store sends is what the data
// service takes (filing, deciding, the hire's write-back), and a decision queued on a machine that
// was cut off is refused once the application was decided elsewhere: it leaves the queue and the
// data service's decision shows. Each "machine" is a fresh module graph over its own local storage.

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Row } from '../stores/normalize';
import { freshDataDir, removeDataDir, SERVICE_AVAILABLE, signIn, startDataService, type RunningService } from '../testing/dataServiceProcess';

const PASSWORD = `approvals-${Math.random().toString(36).slice(2)}`;
const realFetch = globalThis.fetch;

let service: RunningService;
let dataDir = '';
let token = '';
let down = false;

async function serviceGet(path: string): Promise<Row[]> {
  const response = await realFetch(`${service.origin}/api${path}`, { headers: { Authorization: `Bearer ${token}` } });
  return (await response.json()) as Row[];
}

type Storage = Record<string, string>;

/** Opens the approvals store on a machine whose local storage is `saved` (written back by `leave`). */
async function openMachine(saved: Storage) {
  localStorage.clear();
  for (const [key, value] of Object.entries(saved)) localStorage.setItem(key, value);
  localStorage.setItem('norvale.api.base', `${service.origin}/api`);
  localStorage.setItem('norvale.auth.token', token);
  localStorage.setItem('norvale.auth.user', JSON.stringify({ id: 'u_owner', username: 'admin', name: '老板' }));
  vi.resetModules();
  const approvals = await import('./approvals');
  await approvals.reloadApprovals();
  return {
    approvals,
    leave: () => {
      for (const key of Object.keys(saved)) delete saved[key];
      for (let i = 0; i < localStorage.length; i += 1) {
        const key = localStorage.key(i)!;
        saved[key] = localStorage.getItem(key)!;
      }
    },
  };
}

describe.skipIf(!SERVICE_AVAILABLE)('approvals against the data service', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    dataDir = freshDataDir();
    service = await startDataService({ dataDir, ownerPassword: PASSWORD });
    token = await signIn(service.origin, 'admin', PASSWORD);
  }, 30_000);

  afterAll(async () => {
    await service?.stop();
    if (dataDir) removeDataDir(dataDir);
  });

  beforeEach(() => {
    down = false;
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
      if (down) throw new TypeError('Failed to fetch');
      return realFetch(input, init);
    });
  });

  it('files and decides in the form the data service takes; a cut-off machine’s stale decision is dropped for the service’s', async () => {
    const first: Storage = {};
    const second: Storage = {};

    // The first machine files two reimbursements.
    let a = await openMachine(first);
    const one = a.approvals.submitApproval({ type: '报销', applicant: 'admin', applicantName: '老板', payload: { amount: 20, purpose: '打印纸', spendDate: '2028-02-14', category: '资金往来', item: '', receipt: '', note: '' } });
    const two = a.approvals.submitApproval({ type: '调岗', applicant: 'admin', applicantName: '老板', payload: { employeeId: 'e_x', name: '小周', post: '网管', dept: '', note: '' } });
    await a.approvals.approvalsIdle();
    expect(one.ok && two.ok).toBe(true);
    const ids = [one.ok ? one.id : '', two.ok ? two.id : ''];
    expect((await serviceGet('/approvals')).map((r) => [r.id, r.status, r.applicant])).toEqual(
      expect.arrayContaining([
        [ids[0], '待审批', 'admin'],
        [ids[1], '待审批', 'admin'],
      ]),
    );
    expect(a.approvals.hasLocalChanges()).toBe(false);
    a.leave();

    // The second machine reads them, then is cut off and rejects the first one locally.
    let b = await openMachine(second);
    expect(b.approvals.listPending().map((x) => x.id).sort()).toEqual([...ids].sort());
    down = true;
    expect(await b.approvals.reject(ids[0]!, 'admin', '老板', '重复')).toEqual({ ok: true });
    await b.approvals.approvalsIdle();
    expect(b.approvals.exportApprovalState().approvals.map((x) => x.id)).toEqual([ids[0]]);
    b.leave();
    down = false;

    // Meanwhile the first machine approves it, and rejects the other with a reason.
    a = await openMachine(first);
    expect(await a.approvals.approve(ids[0]!, 'admin', '老板')).toMatchObject({ ok: true, appliedOk: true });
    expect(await a.approvals.reject(ids[1]!, 'admin', '老板', '岗位已满')).toEqual({ ok: true });
    expect(a.approvals.hasLocalChanges()).toBe(false);
    a.leave();
    const held = await serviceGet('/approvals');
    expect(held.find((r) => r.id === ids[0])).toMatchObject({ status: '已通过', reviewer: 'admin' });
    expect(held.find((r) => r.id === ids[1])).toMatchObject({ status: '已驳回', rejectReason: '岗位已满' });

    // Back online, the second machine's push is refused for that application: the queue lets it
    // go and the approval made on the first machine shows.
    b = await openMachine(second);
    expect(b.approvals.listApprovals().find((x) => x.id === ids[0])?.status).toBe('已驳回');
    expect(await b.approvals.pushApprovalQueue()).toMatchObject({ ok: true });
    await vi.waitFor(() => expect(b.approvals.listApprovals().find((x) => x.id === ids[0])?.status).toBe('已通过'));
    expect(b.approvals.hasLocalChanges()).toBe(false);
    expect((await serviceGet('/approvals')).find((r) => r.id === ids[0])).toMatchObject({ status: '已通过' });

    // Deleting: a pending application is kept by the data service, a decided one goes.
    const three = b.approvals.submitApproval({ type: '报销', applicant: 'admin', applicantName: '老板', payload: { amount: 1, purpose: 'x', spendDate: '', category: '', item: '', receipt: '', note: '' } });
    await b.approvals.approvalsIdle();
    b.approvals.deleteApproval(three.ok ? three.id : '');
    b.approvals.deleteApproval(ids[1]!);
    await b.approvals.approvalsIdle();
    expect(b.approvals.listApprovals().map((x) => x.id).sort()).toEqual([ids[0], three.ok ? three.id : ''].sort());
    expect((await serviceGet('/approvals')).map((r) => r.id).sort()).toEqual([ids[0], three.ok ? three.id : ''].sort());
  });
});
