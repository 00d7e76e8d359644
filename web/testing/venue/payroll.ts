// The venue's payroll: one payslip per employee and month for everyone with working days in the
// month (hire and leave dates as the payroll screen counts them), made by the bookkeeper on the
// 15th, approved by the manager on the 16th and paid on the 18th. The amounts the clerk enters:
// the base salary (prorated by hand for a partial month), a full-attendance bonus, overtime and
// deductions for lateness. A month is paid once its 18th has been written; the ledger's wage
// record of that month is the integer-fen sum of the paid nets, and each paid payslip names it.

import { isPartialMonth, workingDaysInMonth, worksInMonth } from '../../operations/employeeModel';
import { daysInMonth, parseMonth, zhDateTime } from './calendar';
import type { VenueEmployee } from './employees';
import type { VenueFinanceRecord } from './finance';
import { createRandom } from './random';

export interface VenuePayslip {
  id: string;
  month: string;
  employeeId: string;
  name: string;
  post: string;
  base: number;
  fullAttendance: number;
  overtime: number;
  deduction: number;
  net: number;
  status: '草稿' | '待审批' | '已发放';
  note: string;
  submittedBy: string;
  submittedAt: string;
  reviewedBy: string;
  reviewedAt: string;
  rejectReason: string;
  paidBy: string;
  paidAt: string;
  accountId: string;
  financeRecordId: string;
}

/** What the ledger books for a paid month: the sum of the nets in fen and the head count. */
export interface MonthWages {
  fen: number;
  count: number;
}

const FULL_ATTENDANCE_FEN = 20_000;
const OVERTIME_HOUR_FEN = 2_500;
const LATE_FEN = 5_000;

/** The display names of who prepares, approves and pays: the first bookkeeper and manager hired. */
function clerks(employees: readonly VenueEmployee[]): { clerk: string; manager: string } {
  return {
    clerk: employees.find((e) => e.post === '财务')?.name ?? '财务',
    manager: employees.find((e) => e.post === '店长')?.name ?? '店长',
  };
}

export function generatePayroll(options: {
  seed: number;
  months: readonly string[];
  employees: readonly VenueEmployee[];
  /** The last day written: a month is paid when its 18th is on or before it. */
  until: string;
}): { payslips: VenuePayslip[]; wages: Map<string, MonthWages> } {
  const random = createRandom(options.seed, 'payroll');
  const { clerk, manager } = clerks(options.employees);
  const payslips: VenuePayslip[] = [];
  const wages = new Map<string, MonthWages>();

  for (const month of options.months) {
    const paid = `${month}-18` <= options.until;
    const submitted = paid || `${month}-15` <= options.until;
    const { year, month: m } = parseMonth(month);
    const days = daysInMonth(year, m);
    let sumFen = 0;
    let count = 0;
    for (const employee of options.employees) {
      if (!worksInMonth(employee, month)) continue;
      const worked = workingDaysInMonth(employee, month);
      const partial = isPartialMonth(employee, month);
      const salaryFen = Math.round(employee.baseSalary * 100);
      const baseFen = partial ? Math.round((salaryFen * worked) / days) : salaryFen;
      const fullFen = !partial && random.chance(0.72) ? FULL_ATTENDANCE_FEN : 0;
      const hours = random.chance(0.38) ? random.int(2, 24) : 0;
      const late = fullFen === 0 && random.chance(0.3) ? random.int(1, 4) : 0;
      const netFen = Math.max(0, baseFen + fullFen + hours * OVERTIME_HOUR_FEN - late * LATE_FEN);
      const notes = [
        partial ? `在职 ${worked} 天，按天折算` : '',
        hours > 0 ? `加班 ${hours} 小时` : '',
        late > 0 ? `迟到 ${late} 次` : '',
      ].filter(Boolean);
      payslips.push({
        id: `slip_${month}_${employee.id}`,
        month,
        employeeId: employee.id,
        name: employee.name,
        post: employee.post,
        base: baseFen / 100,
        fullAttendance: fullFen / 100,
        overtime: (hours * OVERTIME_HOUR_FEN) / 100,
        deduction: (late * LATE_FEN) / 100,
        net: netFen / 100,
        status: paid ? '已发放' : submitted ? '待审批' : '草稿',
        note: notes.join('；'),
        submittedBy: submitted ? clerk : '',
        submittedAt: submitted ? zhDateTime(`${month}-15`, 10 * 3600 + random.int(0, 3600)) : '',
        reviewedBy: paid ? manager : '',
        reviewedAt: paid ? zhDateTime(`${month}-16`, 15 * 3600 + random.int(0, 7200)) : '',
        rejectReason: '',
        paidBy: paid ? clerk : '',
        paidAt: paid ? zhDateTime(`${month}-18`, 10 * 3600 + random.int(0, 600)) : '',
        accountId: '',
        financeRecordId: '',
      });
      if (paid) {
        sumFen += netFen;
        count++;
      }
    }
    if (paid && count > 0) wages.set(month, { fen: sumFen, count });
  }
  return { payslips, wages };
}

/** Names the ledger's wage record of each paid month, and the account it was paid from, on its payslips. */
export function linkPayslips(payslips: VenuePayslip[], finance: readonly VenueFinanceRecord[]): void {
  const byMonth = new Map(finance.filter((r) => r.item === '员工工资').map((r) => [r.date.slice(0, 7), r]));
  for (const slip of payslips) {
    if (slip.status !== '已发放') continue;
    const record = byMonth.get(slip.month);
    if (!record) continue;
    slip.financeRecordId = record.id;
    slip.accountId = record.account;
  }
}
