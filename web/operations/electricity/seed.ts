// The built-in electricity data: one meter with 38 readings and their bills, nothing deducted. It
// stands in for the data service's lists in the local view and is what "/seed/electric" uploads.

import { addDays, daysBetween } from '../../shell/dateRange';
import { divideHalfUp } from '../../shell/money';
import { calcUsage, normalizeBill, OWING, type ElectricBill, type Meter, type MeterReading } from './model';

export const SEED_METER: Meter = {
  id: 'mtr_norvale',
  name: '诺维电竞 总表',
  serial: '3301202508101',
  location: '诺维电竞 · 配电间',
  ratio: 80,
  price: 0.66,
  active: true,
  openingBalance: 0,
  note: '互感器表，倍率 80；电价 0.66 元/度',
};

const FIRST_DATE = '2025-08-10';
const SPAN_DAYS = 401; // to 2026-09-15
const FIRST_VALUE = 1217;
const LAST_VALUE = 5635;
const COUNT = 38;

function seedLists(): { readings: MeterReading[]; bills: ElectricBill[] } {
  const readings: MeterReading[] = [];
  const bills: ElectricBill[] = [];
  let prevValue = 71;
  let prevDate = addDays(FIRST_DATE, -11);
  for (let i = 0; i < COUNT; i += 1) {
    const n = String(i + 1).padStart(3, '0');
    const date = addDays(FIRST_DATE, Math.round((i * SPAN_DAYS) / (COUNT - 1)));
    const wiggle = i === 0 || i === COUNT - 1 ? 0 : (((i * 7) % 5) - 2) * 3;
    const value = FIRST_VALUE + Math.round((i * (LAST_VALUE - FIRST_VALUE)) / (COUNT - 1)) + wiggle;
    const { usage, amount } = calcUsage(prevValue, value, SEED_METER.ratio, SEED_METER.price);
    const days = daysBetween(prevDate, date) - 1;
    const perDay = divideHalfUp(Math.round(usage * 100), days * 100, 1);
    readings.push({ id: `rd_${n}`, meterId: SEED_METER.id, date, value, ratio: 80, price: 0.66, readBy: '系统', note: `第 ${i + 1} 期抄表` });
    const [y, m, d] = date.split('-').map(Number);
    const bill = normalizeBill({
      id: `bl_${n}`,
      code: `EL-${date.replaceAll('-', '')}-01`,
      meterId: SEED_METER.id,
      readingId: `rd_${n}`,
      date,
      prevValue,
      currValue: value,
      ratio: 80,
      price: 0.66,
      usage,
      amount,
      deducted: 0,
      status: OWING,
      createdBy: '系统',
      createdAt: `${y}/${m}/${d} 09:00:00`,
      clearedAt: '',
      note: `距上期 ${days} 天，日均 ${perDay} 度`,
    });
    if (bill) bills.push(bill);
    prevValue = value;
    prevDate = date;
  }
  return { readings, bills };
}

const lists = seedLists();
export const SEED_READINGS: readonly MeterReading[] = lists.readings;
export const SEED_BILLS: readonly ElectricBill[] = lists.bills;
export const SEED_METERS: readonly Meter[] = [SEED_METER];
