import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { worksInMonth } from '../../operations/employeeModel';
import { idCardCheck } from './employees';
import { employedOn, EXPENSE_CATEGORIES, generateVenue, INCOME_ITEMS, SHIFT_TYPES, type Venue } from './index';

const venue: Venue = generateVenue({ seed: 1, endMonth: '2026-06' });

function isRealDate(text: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return false;
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const check = new Date(Date.UTC(y, m - 1, d));
  return check.getUTCFullYear() === y && check.getUTCMonth() === m - 1 && check.getUTCDate() === d;
}

const fen = (amount: number) => Math.round(amount * 100);

describe('generateVenue', () => {
  it('gives the same venue for the same seed and end month, and another one for another seed', () => {
    expect(generateVenue({ seed: 1, endMonth: '2026-06' })).toEqual(venue);
    const other = generateVenue({ seed: 2, endMonth: '2026-06' });
    expect(other.finance.slice(0, 20)).not.toEqual(venue.finance.slice(0, 20));
    expect(other.employees.map((e) => e.id)).not.toEqual(venue.employees.map((e) => e.id));
    expect(other.schedule.slice(0, 100)).not.toEqual(venue.schedule.slice(0, 100));
  });

  it('covers the 36 months up to the end month with about 25,000 records and ten accounts', () => {
    expect(venue.months).toHaveLength(36);
    expect(venue.months[0]).toBe('2023-07');
    expect(venue.months[35]).toBe('2026-06');
    expect(venue.finance.length).toBeGreaterThanOrEqual(23_750);
    expect(venue.finance.length).toBeLessThanOrEqual(26_250);
    expect(venue.finance[0].date >= '2023-07-01').toBe(true);
    expect(venue.finance[venue.finance.length - 1].date <= '2026-06-30').toBe(true);

    expect(venue.accounts).toHaveLength(10);
    expect(venue.accounts[0]).toMatchObject({ id: 'company', name: '公司账户', kind: '对公账户', opening: 0 });
    expect(venue.accounts.map((a) => a.sortOrder)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    for (const account of venue.accounts.slice(1)) expect(account.id).toMatch(/^acc_[0-9a-z]+$/);
    expect(new Set(venue.accounts.map((a) => a.id)).size).toBe(10);
  });

  it('writes only valid records: real dates in order, known kinds, items and accounts, amounts in fen', () => {
    const accountIds = new Set(venue.accounts.map((a) => a.id));
    const itemsOf = new Map(EXPENSE_CATEGORIES.map((c) => [c.name, new Set(c.items)]));
    const incomeItems = new Set<string>(INCOME_ITEMS);
    const ids = new Set<string>();
    const problems: string[] = [];
    let previousDate = '';
    for (const r of venue.finance) {
      const bad = (why: string) => problems.push(`${r.id}: ${why}`);
      if (!/^fr_[0-9a-z]+_[0-9a-z]{4}$/.test(r.id) || ids.has(r.id)) bad('id');
      ids.add(r.id);
      if (!isRealDate(r.date) || r.date < previousDate) bad('date');
      previousDate = r.date;
      if (!(r.amount > 0) || Math.abs(r.amount * 100 - fen(r.amount)) > 1e-6) bad('amount');
      if (!accountIds.has(r.account)) bad('account');
      if (r.item.trim() === '') bad('item');
      if (r.kind === 'income') {
        if (r.category !== undefined || !incomeItems.has(r.item)) bad('income item');
      } else if (r.kind === 'expense') {
        if (!itemsOf.get(r.category ?? '')?.has(r.item)) bad('expense category');
      } else bad('kind');
    }
    expect(problems.slice(0, 10)).toEqual([]);
  });

  it('earns clearly more than it spends, with a few loss months', () => {
    const net = new Map<string, number>();
    let income = 0;
    let expense = 0;
    for (const r of venue.finance) {
      const month = r.date.slice(0, 7);
      const signed = r.kind === 'income' ? fen(r.amount) : -fen(r.amount);
      net.set(month, (net.get(month) ?? 0) + signed);
      if (r.kind === 'income') income += fen(r.amount);
      else expense += fen(r.amount);
    }
    expect(income).toBeGreaterThan(expense * 1.3);
    const losses = [...net.values()].filter((n) => n < 0).length;
    expect(losses).toBeGreaterThanOrEqual(2);
    expect(losses).toBeLessThanOrEqual(6);
  });

  it('books the monthly bills and wages in the forms the expense tables read', () => {
    const ofItem = (item: string) => venue.finance.filter((r) => r.item === item);
    const usage = /用量\s*[:：]\s*([\d,]+)/;
    const price = /单价\s*[:：]\s*([\d.]+)/;
    // Electricity is booked by the meters' top-ups (see below).
    for (const [item, unit] of [['水费', '吨']] as const) {
      const bills = ofItem(item);
      expect(bills).toHaveLength(36);
      for (const bill of bills) {
        expect(bill.note).toContain(unit);
        const used = Number(usage.exec(bill.note ?? '')?.[1].replaceAll(',', ''));
        const unitFen = fen(Number(price.exec(bill.note ?? '')?.[1]));
        expect(used).toBeGreaterThan(0);
        expect(used * unitFen).toBe(fen(bill.amount));
      }
    }
    const wages = ofItem('员工工资');
    expect(wages).toHaveLength(36);
    for (const wage of wages) {
      const month = wage.date.slice(0, 7);
      expect(wage.date).toBe(`${month}-18`);
      expect(wage.note).toMatch(new RegExp(`^${month} 月工资发放（\\d+ 人）$`));
    }
    for (const order of ofItem('商品进货')) expect(order.note).toMatch(/^PO-\d{8}-\d{2} · \S+/);
    for (const claim of ofItem('报销')) expect(claim.note).toMatch(/^报销 · \S+ · \S+/);
  });

  it('stops at the given last day', () => {
    const partial = generateVenue({ seed: 1, endMonth: '2026-06', until: '2026-06-10' });
    expect(partial.finance[partial.finance.length - 1].date).toBe('2026-06-10');
    // The archive is planned back from the last day (recent hires, resignations), and the wages
    // with it, and the last weeks' orders wait for payment; every other booking of the earlier
    // months stays as it was (ids and paying accounts follow the bookings around them).
    const before = (v: Venue) =>
      v.finance
        .filter((r) => r.date < '2026-06-01' && r.item !== '员工工资' && r.item !== '商品进货')
        .map((r) => `${r.date} ${r.kind} ${r.item} ${r.amount} ${r.note ?? ''}`);
    expect(before(partial)).toEqual(before(venue));
  });
});

describe('generateVenue staff archive and schedule', () => {
  const days = 1096; // 2023-07-01 … 2026-06-30
  const last = '2026-06-30';
  const byId = new Map(venue.employees.map((e) => [e.id, e]));
  const age = (from: string, to: string) => (Date.UTC(+to.slice(0, 4), +to.slice(5, 7) - 1, +to.slice(8, 10)) - Date.UTC(+from.slice(0, 4), +from.slice(5, 7) - 1, +from.slice(8, 10))) / 86_400_000;

  it('keeps 60 employees with staff numbers A001 … A060 in hiring order and a few resigned or on probation', () => {
    expect(venue.employees).toHaveLength(60);
    expect(venue.employees.map((e) => e.code)).toEqual(Array.from({ length: 60 }, (_, i) => `A${String(i + 1).padStart(3, '0')}`));
    const hires = venue.employees.map((e) => e.hireDate);
    expect(hires).toEqual([...hires].sort());
    expect(hires[0] < '2020-01-01').toBe(true);
    expect(hires.filter((d) => d >= '2023-07-01').length).toBeGreaterThanOrEqual(3);
    const count = (status: string) => venue.employees.filter((e) => e.status === status).length;
    expect(count('离职')).toBeGreaterThanOrEqual(3);
    expect(count('试用')).toBeGreaterThanOrEqual(1);
    expect(count('在职')).toBeGreaterThanOrEqual(50);
    expect(new Set(venue.employees.map((e) => e.post))).toEqual(new Set(['店长', '收银员', '网管', '财务', '保洁', '厨师']));
  });

  it('writes valid employee records in the wire form', () => {
    const wire = ['id', 'code', 'name', 'post', 'dept', 'store', 'hireDate', 'baseSalary', 'phone', 'status'];
    const tail = ['note', 'regularDate', 'idCard', 'emergency', 'userId'];
    const problems: string[] = [];
    const seen = { id: new Set<string>(), name: new Set<string>(), phone: new Set<string>(), idCard: new Set<string>() };
    for (const e of venue.employees) {
      const bad = (why: string) => problems.push(`${e.code}: ${why}`);
      const leave = e.leaveDate === undefined ? [] : ['leaveDate', 'leaveReason'];
      if (Object.keys(e).join() !== [...wire, ...leave, ...tail].join()) bad(`keys ${Object.keys(e).join()}`);
      for (const key of ['id', 'name', 'phone', 'idCard'] as const) {
        if (seen[key].has(e[key])) bad(`duplicate ${key}`);
        seen[key].add(e[key]);
      }
      if (!/^e_[0-9a-z]+$/.test(e.id)) bad('id');
      if (!/^[\u4e00-\u9fff]{2,3}$/.test(e.name)) bad('name');
      if (e.store !== 's1' || e.userId !== null) bad('store or userId');
      const dept = { 店长: '营运部', 收银员: '营运部', 网管: '技术部', 财务: '财务部', 保洁: '后勤部', 厨师: '后勤部' }[e.post];
      if (e.dept !== dept) bad('dept');
      if (!isRealDate(e.hireDate) || e.hireDate > last) bad('hireDate');
      if (!isRealDate(e.regularDate) || e.regularDate < e.hireDate) bad('regularDate');
      if (!(e.baseSalary >= 3000 && e.baseSalary <= 12_000) || Math.abs(e.baseSalary * 100 - fen(e.baseSalary)) > 1e-6) bad('baseSalary');
      if (!/^1[3-9]\d{9}$/.test(e.phone)) bad('phone');
      if (!/^[\u4e00-\u9fff]{2,3}（(父亲|母亲|配偶|哥哥|姐姐)）1[3-9]\d{9}$/.test(e.emergency)) bad('emergency');
      const birth = `${e.idCard.slice(6, 10)}-${e.idCard.slice(10, 12)}-${e.idCard.slice(12, 14)}`;
      if (!/^\d{17}[\dX]$/.test(e.idCard) || idCardCheck(e.idCard.slice(0, 17)) !== e.idCard[17]) bad('idCard');
      if (!isRealDate(birth) || age(birth, e.hireDate) < 18 * 365) bad('birth date');
      if (e.status === '离职') {
        if (!isRealDate(e.leaveDate ?? '') || e.leaveDate! <= e.hireDate || e.leaveDate! > last || !e.leaveReason) bad('leave');
      } else if (e.leaveDate !== undefined || e.leaveReason !== undefined) bad('leave fields while employed');
      if ((e.status === '试用') !== (age(e.hireDate, last) < 92)) bad('probation');
    }
    expect(problems).toEqual([]);
  });

  it('checks identity-card numbers the standard way', () => {
    expect(idCardCheck('11010519491231002')).toBe('X');
    expect(idCardCheck('44052418800101001')).toBe('4');
  });

  it('schedules about 66,000 cells: one per employee on every day he is employed, none on other days', () => {
    expect(venue.schedule.length).toBeGreaterThan(60_000);
    expect(venue.schedule.length).toBeLessThanOrEqual(60 * days);
    const problems: string[] = [];
    const cells = new Set<string>();
    let previous = '';
    for (const cell of venue.schedule) {
      const key = `${cell.date}|${cell.employeeId}`;
      const employee = byId.get(cell.employeeId);
      if (Object.keys(cell).join() !== 'employeeId,date,shift') problems.push(`${key}: keys`);
      if (!employee || !employedOn(employee, cell.date)) problems.push(`${key}: not employed`);
      if (cells.has(key) || cell.date < previous || !isRealDate(cell.date)) problems.push(`${key}: order`);
      cells.add(key);
      previous = cell.date;
    }
    expect(problems.slice(0, 10)).toEqual([]);
    expect(venue.schedule[0].date).toBe('2023-07-01');
    expect(venue.schedule[venue.schedule.length - 1].date).toBe(last);
    // Every working day has its cell.
    const expected = venue.employees.reduce((sum, e) => {
      const from = e.hireDate > '2023-07-01' ? e.hireDate : '2023-07-01';
      const to = e.leaveDate ?? '2026-07-01';
      return sum + Math.max(0, age(from, to));
    }, 0);
    expect(cells.size).toBe(expected);
  });

  it('uses the data service\'s default shift codes, with about one rest day a week and no front-line rest on holidays', () => {
    const defaults = readFileSync(path.resolve(import.meta.dirname, '..', '..', '..', 'service', 'defaults.cpp'), 'utf8');
    const service = [...defaults.matchAll(/shift\("(\w+)", "([^"]+)", \d+, [^,]+, [^,]+, (\d+),/g)].map((m) => ({ code: m[1], name: m[2], hours: Number(m[3]) }));
    expect(SHIFT_TYPES.map((t) => ({ ...t }))).toEqual(service);
    const rest = new Set<string>(SHIFT_TYPES.filter((t) => t.hours === 0).map((t) => t.code));
    const counts = new Map<string, number>();
    for (const cell of venue.schedule) counts.set(cell.shift, (counts.get(cell.shift) ?? 0) + 1);
    expect([...counts.keys()].sort()).toEqual(SHIFT_TYPES.map((t) => t.code).sort());
    const restShare = [...rest].reduce((sum, code) => sum + (counts.get(code) ?? 0), 0) / venue.schedule.length;
    expect(restShare).toBeGreaterThan(0.1);
    expect(restShare).toBeLessThan(0.2);
    const nationalDay = venue.schedule.filter((c) => c.date >= '2025-10-01' && c.date <= '2025-10-07');
    const restingFrontLine = nationalDay.filter((c) => rest.has(c.shift) && byId.get(c.employeeId)!.post !== '财务');
    expect(restingFrontLine).toEqual([]);
  });

  it('keeps the archive to the last day written and still plans its month', () => {
    const partial = generateVenue({ seed: 1, endMonth: '2026-06', until: '2026-06-10' });
    expect(partial.employees.every((e) => e.hireDate <= '2026-06-10' && (e.leaveDate ?? '') <= '2026-06-10')).toBe(true);
    expect(partial.schedule[partial.schedule.length - 1].date).toBe(last);
  });
});

describe('generateVenue: payroll and staff applications', () => {
  const wages = new Map(venue.finance.filter((r) => r.item === '员工工资').map((r) => [r.date.slice(0, 7), r]));
  const employees = new Map(venue.employees.map((e) => [e.id, e]));

  it('makes one payslip per employee and month worked, with nets exact to the fen', () => {
    const expected = venue.months.reduce((sum, month) => sum + venue.employees.filter((e) => worksInMonth(e, month)).length, 0);
    expect(venue.payslips).toHaveLength(expected);
    expect(expected).toBeGreaterThan(2_000);
    const problems: string[] = [];
    const ids = new Set<string>();
    for (const p of venue.payslips) {
      const employee = employees.get(p.employeeId);
      if (p.id !== `slip_${p.month}_${p.employeeId}` || ids.has(p.id)) problems.push(`${p.id}: id`);
      ids.add(p.id);
      if (!employee || !worksInMonth(employee, p.month) || p.name !== employee.name) problems.push(`${p.id}: employee`);
      const net = Math.max(0, fen(p.base) + fen(p.fullAttendance) + fen(p.overtime) - fen(p.deduction));
      if (fen(p.net) !== net || fen(p.net) / 100 !== p.net) problems.push(`${p.id}: net`);
    }
    expect(problems.slice(0, 10)).toEqual([]);
  });

  it('pays every month whose 18th was written, and books exactly the sum of its nets', () => {
    const partial = generateVenue({ seed: 1, endMonth: '2026-06', until: '2026-06-16' });
    const statuses = (v: Venue, month: string) => [...new Set(v.payslips.filter((p) => p.month === month).map((p) => p.status))];
    expect(statuses(venue, '2026-06')).toEqual(['已发放']);
    expect(statuses(partial, '2026-06')).toEqual(['待审批']);
    expect(statuses(partial, '2026-05')).toEqual(['已发放']);
    expect(partial.finance.some((r) => r.item === '员工工资' && r.date === '2026-06-18')).toBe(false);

    expect(wages.size).toBe(36);
    for (const [month, record] of wages) {
      const slips = venue.payslips.filter((p) => p.month === month);
      expect(slips.every((p) => p.financeRecordId === record.id && p.accountId === record.account && p.reviewedBy && p.paidAt)).toBe(true);
      expect(fen(record.amount)).toBe(slips.reduce((sum, p) => sum + fen(p.net), 0));
      expect(record.note).toBe(`${month} 月工资发放（${slips.length} 人）`);
    }
  });

  it('files about 600 applications; every paid reimbursement is an approved one with the same amount, day and person', () => {
    expect(venue.approvals.length).toBeGreaterThan(500);
    expect(venue.approvals.length).toBeLessThan(700);
    expect(new Set(venue.approvals.map((a) => a.id)).size).toBe(venue.approvals.length);
    const when = (text: string) => {
      const m = /^(\d{4})\/(\d{1,2})\/(\d{1,2}) (\d{1,2}):(\d{2}):(\d{2})$/.exec(text);
      expect(m, text).not.toBeNull();
      return new Date(+m![1], +m![2] - 1, +m![3], +m![4], +m![5], +m![6]).getTime();
    };
    const times = venue.approvals.map((a) => when(a.submittedAt));
    expect(times).toEqual([...times].sort((a, b) => a - b));
    for (const a of venue.approvals) if (a.status !== '待审批') expect(when(a.reviewedAt)).toBeGreaterThanOrEqual(when(a.submittedAt));

    const approved = venue.approvals.filter((a) => a.type === '报销' && a.status === '已通过');
    const claims = venue.finance.filter((r) => r.item === '报销');
    expect(approved).toHaveLength(claims.length);
    const key = (date: string, fenAmount: number, name: string) => `${date}|${fenAmount}|${name}`;
    const booked = new Set(claims.map((r) => key(r.date, fen(r.amount), (r.note ?? '').split(' · ')[1])));
    expect(approved.filter((a) => !booked.has(key(String(a.payload.spendDate), fen(Number(a.payload.amount)), a.employeeName)))).toEqual([]);

    const hires = venue.employees.filter((e) => e.hireDate >= '2023-07-01');
    const resigned = venue.employees.filter((e) => e.leaveDate);
    expect(venue.approvals.filter((a) => a.type === '入职').map((a) => a.employeeId).sort()).toEqual(hires.map((e) => e.id).sort());
    expect(venue.approvals.filter((a) => a.type === '离职').map((a) => a.employeeId).sort()).toEqual(resigned.map((e) => e.id).sort());
  });
});

describe('generateVenue: purchasing and receivables', () => {
  const records = new Map(venue.finance.map((r) => [r.id, r]));

  it('keeps 40 suppliers and about 1,500 orders whose lines and totals add up to the fen', () => {
    expect(venue.suppliers).toHaveLength(40);
    expect(venue.purchases.length).toBeGreaterThan(1_350);
    expect(venue.purchases.length).toBeLessThan(1_650);
    const suppliers = new Set(venue.suppliers.map((s) => s.id));
    const problems: string[] = [];
    const codes = new Set<string>();
    for (const o of venue.purchases) {
      if (!suppliers.has(o.supplierId)) problems.push(`${o.code}: supplier`);
      if (!o.code.startsWith(`PO-${o.date.replaceAll('-', '')}-`) || codes.has(o.code)) problems.push(`${o.code}: code`);
      codes.add(o.code);
      if (o.items.length < 1 || o.items.length > 5) problems.push(`${o.code}: lines`);
      for (const line of o.items) {
        // qty × price exactly, half up to the fen.
        const [qi, qf = ''] = String(line.qty).split('.');
        const [pi, pf = ''] = String(line.price).split('.');
        const scaled = BigInt(qi + qf) * BigInt(pi + pf);
        const places = qf.length + pf.length;
        const fenExact = places >= 2 ? (scaled * 10n + 5n * 10n ** BigInt(places - 2)) / 10n ** BigInt(places - 1) : scaled * 10n ** BigInt(2 - places);
        if (BigInt(fen(line.subtotal)) !== fenExact) problems.push(`${o.code}: ${line.qty} × ${line.price} = ${line.subtotal}`);
      }
      if (fen(o.total) !== o.items.reduce((sum, l) => sum + fen(l.subtotal), 0)) problems.push(`${o.code}: total`);
    }
    expect(problems.slice(0, 10)).toEqual([]);
  });

  it('books every settled order once, for its total, and leaves a few payables, drafts and cancellations', () => {
    const settled = venue.purchases.filter((o) => o.settleStatus === '已结账');
    for (const o of settled) {
      const record = records.get(o.financeRecordId ?? '');
      expect(record, o.code).toBeDefined();
      expect(record).toMatchObject({ kind: 'expense', item: '商品进货', account: o.settleAccountId });
      expect(fen(record!.amount)).toBe(fen(o.total));
      expect(record!.note).toBe(`${o.code} · ${venue.suppliers.find((s) => s.id === o.supplierId)!.name}`);
    }
    expect(venue.finance.filter((r) => r.item === '商品进货')).toHaveLength(settled.length);
    expect(settled.every((o) => o.status === '已入库')).toBe(true);
    const count = (status: string, settle = '未结账') => venue.purchases.filter((o) => o.status === status && o.settleStatus === settle).length;
    expect(count('已入库')).toBeGreaterThan(0);
    expect(count('已取消')).toBeGreaterThan(10);
  });

  it('keeps about 500 receivables; received ones are booked as "收款 · {partner} · {bill}" and the last weeks are open', () => {
    expect(venue.receivables.length).toBeGreaterThan(420);
    expect(venue.receivables.length).toBeLessThan(560);
    const open = venue.receivables.filter((r) => !r.settled);
    expect(open.length).toBeGreaterThan(2);
    for (const r of venue.receivables) {
      expect(r.amount).toBeGreaterThan(0);
      expect(['平台结算', '会员挂账']).toContain(r.source);
      if (!r.settled) continue;
      const record = records.get(r.financeRecordId ?? '');
      expect(record, r.bill).toMatchObject({ kind: 'income', item: r.incomeItem, date: r.settledAt, note: `收款 · ${r.partner} · ${r.bill}` });
      expect(fen(record!.amount)).toBe(fen(r.amount));
    }
  });
});

describe('generateVenue: shareholders', () => {
  const { shareholders, entries, dividends } = venue.equity;
  it('keeps 20 shareholders whose enabled ratios sum to exactly 100, and 200 movements dated after joining', () => {
    expect(shareholders).toHaveLength(20);
    const enabled = shareholders.filter((s) => s.enabled);
    expect(enabled.length).toBe(18);
    expect(enabled.reduce((sum, s) => sum + Math.round(s.ratio * 100), 0)).toBe(10_000);
    expect(shareholders.filter((s) => !s.enabled).every((s) => s.ratio === 0)).toBe(true);
    expect(new Set(shareholders.map((s) => s.name)).size).toBe(20);
    expect(entries).toHaveLength(200);
    for (const e of entries) {
      expect(e.date >= shareholders[e.holder].joinDate && e.date <= '2026-06-30', JSON.stringify(e)).toBe(true);
      expect(e.amount).toBeGreaterThan(0);
      expect(Math.round(e.amount * 100)).toBeCloseTo(e.amount * 100, 6);
    }
  });

  it('repays no more than was drawn, and pays one dividend each April', () => {
    const owed = new Map<number, number>();
    for (const e of entries) {
      const fen = Math.round(e.amount * 100);
      if (e.kind === 'draw') owed.set(e.holder, (owed.get(e.holder) ?? 0) + fen);
      if (e.kind === 'repay') owed.set(e.holder, (owed.get(e.holder) ?? 0) - fen);
      expect(owed.get(e.holder) ?? 0).toBeGreaterThanOrEqual(0);
    }
    expect(dividends.map((d) => d.date)).toEqual(['2024-04-08', '2025-04-08', '2026-04-08']);
  });
});

describe('generateVenue: prepaid electricity', () => {
  const { meters, readings, bills, entries } = venue.electricity;
  const cents = (list: readonly { amount: number }[]) => list.reduce((sum, e) => sum + fen(e.amount), 0);

  it('reads two meters about 1,000 times with one bill each, and moves their balances nearly 3,000 times', () => {
    expect(meters.map((m) => m.ratio)).toEqual([80, 1]);
    expect(readings.length).toBeGreaterThan(900);
    expect(readings.length).toBeLessThan(1_100);
    expect(bills.map((b) => b.readingId)).toEqual(readings.map((r) => r.id));
    expect(new Set(bills.map((b) => b.code)).size).toBe(bills.length);
    expect(entries.length).toBeGreaterThan(2_400);
    expect(entries.length).toBeLessThan(3_300);
    expect(new Set(entries.map((e) => e.id)).size).toBe(entries.length);
    expect([...entries.map((e) => e.id)].sort()).toEqual(entries.map((e) => e.id));
  });

  it('keeps every bill at minus its entries and every balance at the opening plus its entries, never below 0', () => {
    for (const bill of bills) {
      expect(fen(bill.deducted)).toBe(-cents(entries.filter((e) => e.ref === bill.code)));
      expect(fen(bill.deducted) + fen(bill.dueAmount)).toBe(fen(bill.amount));
    }
    for (const meter of meters) {
      let balance = fen(meter.openingBalance);
      for (const entry of entries.filter((e) => e.meterId === meter.id)) {
        balance += fen(entry.amount);
        expect(balance).toBeGreaterThanOrEqual(0);
        expect(fen(entry.after)).toBe(balance);
      }
    }
  });

  it('books each standing top-up once as "固定运营"/"电费" with its amount; revoked ones have no expense', () => {
    const topUps = entries.filter((e) => e.kind === '充值');
    const revoked = topUps.filter((e) => e.revokedAt);
    expect(revoked.length).toBeGreaterThan(3);
    const expenses = new Map(venue.finance.filter((r) => r.item === '电费').map((r) => [r.id, r]));
    expect(expenses.size).toBe(topUps.length - revoked.length);
    for (const topUp of topUps) {
      const record = expenses.get(topUp.ref);
      if (topUp.revokedAt) {
        expect(record).toBeUndefined();
        // The revocation takes the whole amount back out of the balance, bills reopened included.
        expect(entries.filter((e) => e.revokes === topUp.id && e.ref === topUp.ref).map((e) => e.amount)).toEqual([-topUp.amount]);
      } else {
        expect(record).toMatchObject({ date: topUp.date, kind: 'expense', category: '固定运营', amount: topUp.amount });
        expect(record?.note).toBe(`${meters.find((m) => m.id === topUp.meterId)?.name} 电费充值`);
      }
    }
  });
});
