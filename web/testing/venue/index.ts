// A whole venue's data for demonstrations, benchmarks and tests: `generateVenue({ seed })` gives
// the same data for the same seed and end month on every machine. Each domain has its own
// module and its own random stream; further domains (payslips, purchases, meters) become
// further fields of `Venue`.

import { generateAccounts, type VenueAccount } from './accounts';
import { generateApprovals, type VenueApproval } from './approvals';
import { dateText, daysInMonth, daysOfMonth, localDateText, localMonthText, monthsEnding } from './calendar';
import { generateElectricity, linkElectricity, type VenueElectricity } from './electricity';
import { generateEmployees, type VenueEmployee } from './employees';
import { generateFinance, type VenueFinanceRecord } from './finance';
import { generatePayroll, linkPayslips, type VenuePayslip } from './payroll';
import { generatePurchasing, linkPurchases, type VenuePurchase, type VenueSupplier } from './purchasing';
import { generateReceivables, linkReceivables, type VenueReceivable } from './receivables';
import { generateSchedule, type VenueScheduleCell } from './schedule';
import { generateShareholders, type VenueEquity } from './shareholders';
import { staffRoster, type StaffMonth } from './staff';

export { COMPANY_ACCOUNT, type VenueAccount } from './accounts';
export { EXPENSE_CATEGORIES, INCOME_ITEMS, type VenueFinanceRecord } from './finance';
export { employedOn, type VenueEmployee } from './employees';
export { SHIFT_TYPES, type VenueScheduleCell } from './schedule';
export type { VenueApproval } from './approvals';
export type { VenueBalanceEntry, VenueBill, VenueElectricity, VenueMeter, VenueReading } from './electricity';
export type { VenuePayslip } from './payroll';
export type { VenuePurchase, VenueSupplier } from './purchasing';
export type { VenueReceivable } from './receivables';
export type { VenueDividend, VenueEquity, VenueEquityEntry, VenueShareholder } from './shareholders';
export type { StaffMonth } from './staff';

export const VENUE_MONTHS = 36;

export interface VenueOptions {
  seed: number;
  /** Last month ("YYYY-MM"); by default the current month, written up to today. */
  endMonth?: string;
  /** Last date to write ("YYYY-MM-DD"); by default the end of `endMonth`, or today without one. */
  until?: string;
}

export interface Venue {
  seed: number;
  /** The months covered, oldest first ("YYYY-MM"). */
  months: string[];
  /** The money accounts; the first is the service's own "company" account. */
  accounts: VenueAccount[];
  /** Who worked there, month by month. */
  staff: StaffMonth[];
  /** The finance records in booking order (by date, then time of booking). */
  finance: VenueFinanceRecord[];
  /** The staff archive in hiring order (staff numbers A001 …), hired up to the last day written. */
  employees: VenueEmployee[];
  /** The shift schedule, planned to the end of the last month; by date, then archive order. */
  schedule: VenueScheduleCell[];
  /** One payslip per employee and month worked; paid months name their wage record. By month, then archive order. */
  payslips: VenuePayslip[];
  /** Staff applications (reimbursements, hires, resignations, pay reviews), oldest first. */
  approvals: VenueApproval[];
  suppliers: VenueSupplier[];
  /** Purchase orders by date, then number; settled ones name their ledger record. */
  purchases: VenuePurchase[];
  /** Platform statements and member credit by date; received ones name their ledger record. */
  receivables: VenueReceivable[];
  /** Meters, readings, bills and balance entries; top-ups that stand name their ledger record. */
  electricity: VenueElectricity;
  /** Shareholders, their equity movements and the yearly dividends (no finance records). */
  equity: VenueEquity;
}

export function generateVenue(options: VenueOptions): Venue {
  const { seed } = options;
  const endMonth = options.endMonth ?? localMonthText();
  const until = options.until ?? (options.endMonth === undefined ? localDateText() : undefined);
  const months = monthsEnding(endMonth, VENUE_MONTHS);
  const { accounts, byRole } = generateAccounts(seed, months[0]);
  const staff = staffRoster(seed, months);
  const openings = new Map(accounts.map((a) => [a.id, Math.round(a.opening * 100)]));
  const days = months.flatMap(({ year, month }) => daysOfMonth(year, month));
  const end = months[months.length - 1];
  const lastDay = until ?? dateText(end.year, end.month, daysInMonth(end.year, end.month));
  const employees = generateEmployees(seed, days[0], lastDay);
  // The ledger books each paid month's wages as the sum of its payslips.
  const { payslips, wages } = generatePayroll({ seed, months: staff.map((s) => s.month), employees, until: lastDay });
  const buyer = employees.find((e) => e.post === '店长')?.name ?? '店长';
  const payer = employees.find((e) => e.post === '财务')?.name ?? '财务';
  const purchasing = generatePurchasing({ seed, first: days[0].date, until: lastDay, buyer, payer });
  const { receivables, bookings: receipts } = generateReceivables({ seed, first: days[0].date, until: lastDay });
  const booked = new Map<string, VenueFinanceRecord>();
  const { bookings: topUps, ...electricity } = generateElectricity({ seed, first: days[0].date, until: lastDay, reader: buyer, payer });
  const outer = { bookings: [...purchasing.bookings, ...receipts, ...topUps], purchases: true, platforms: true, electricity: true };
  const finance = generateFinance({ seed, months, staff, accounts: byRole, openings, until, wages, outer, booked });
  linkPayslips(payslips, finance);
  linkPurchases(purchasing.purchases, booked);
  linkReceivables(receivables, booked);
  linkElectricity(electricity, booked);
  const schedule = generateSchedule(seed, days, employees);
  const approvals = generateApprovals({ seed, first: days[0].date, until: lastDay, employees, finance });
  return {
    seed,
    months: staff.map((s) => s.month),
    accounts,
    staff,
    finance,
    employees,
    schedule,
    payslips,
    approvals,
    suppliers: purchasing.suppliers,
    purchases: purchasing.purchases,
    receivables,
    electricity,
    equity: generateShareholders({ seed, first: days[0].date, until: lastDay }),
  };
}
