// The shift schedule: one cell for every employee on every day of the three years on which he
// is employed (from the hire date up to the day before leaving), planned to the end of the last
// month. Cells hold the codes of the data service's default "shift" configuration items. Front
// desk and network staff rotate weekly through the three shifts, the kitchen through two; most
// people rest one weekday a week (never on a public holiday), the bookkeepers at weekends and on
// holidays; now and then two people swap or someone takes a day off.

import { dayIndex, isPublicHoliday, type Day } from './calendar';
import { employedOn, type Post, type VenueEmployee } from './employees';
import { createRandom, type Random } from './random';

/** A cell as "/sync/schedules" takes it. */
export interface VenueScheduleCell {
  employeeId: string;
  date: string;
  shift: string;
}

/** The data service's default shift types (their codes and hours); 0 hours marks a rest shift. */
export const SHIFT_TYPES = [
  { code: 'morning', name: '早班', hours: 8 },
  { code: 'middle', name: '中班', hours: 8 },
  { code: 'night', name: '晚班', hours: 8 },
  { code: 'off', name: '休息', hours: 0 },
] as const;

export type ShiftCode = (typeof SHIFT_TYPES)[number]['code'];
const REST: ShiftCode = 'off';
const ROTATION: readonly ShiftCode[] = ['morning', 'middle', 'night'];
const KITCHEN: readonly ShiftCode[] = ['morning', 'middle'];

/** Monday-based week number of a day. 1970-01-05 was a Monday. */
const weekOf = (day: Day) => Math.floor((dayIndex(day.year, day.month, day.day) - 4) / 7);
/** 0 = Monday … 6 = Sunday */
const mondayBased = (day: Day) => (day.weekday + 6) % 7;

interface Worker {
  employee: VenueEmployee;
  /** The shifts this person works, for swaps. */
  shifts: readonly ShiftCode[];
  shiftOn(week: number): ShiftCode;
  /** Draws the rest weekday (0 = Monday) of a week, or -1 for none. */
  restDayOf(random: Random): number;
  restsOn(day: Day, restDay: number, holiday: boolean): boolean;
}

function workerOf(employee: VenueEmployee, rank: number): Worker {
  const base = { employee };
  const oneWeekday = (day: Day, restDay: number, holiday: boolean) => !holiday && mondayBased(day) === restDay;
  const posts: Record<Post, () => Worker> = {
    店长: () => {
      // Two managers cover the day and the evening, each resting on a fixed weekday.
      const own: ShiftCode = rank % 2 === 0 ? 'morning' : 'middle';
      return { ...base, shifts: ['morning', 'middle'], shiftOn: () => own, restDayOf: () => 1 + (rank % 3), restsOn: oneWeekday };
    },
    财务: () => ({
      ...base,
      shifts: ['morning'],
      shiftOn: () => 'morning',
      restDayOf: () => -1,
      restsOn: (day, _restDay, holiday) => holiday || mondayBased(day) >= 5,
    }),
    网管: () => ({
      ...base,
      shifts: ROTATION,
      shiftOn: (week) => ROTATION[(rank + week) % 3],
      restDayOf: (random) => random.weighted([0, 1, 2, 3, 4], [3, 3, 3, 2, 1]),
      restsOn: oneWeekday,
    }),
    收银员: () => ({
      ...base,
      shifts: ROTATION,
      shiftOn: (week) => ROTATION[(rank + week) % 3],
      restDayOf: (random) => random.weighted([0, 1, 2, 3, 4], [3, 3, 3, 2, 1]),
      restsOn: oneWeekday,
    }),
    厨师: () => ({
      ...base,
      shifts: KITCHEN,
      shiftOn: (week) => KITCHEN[(rank + week) % 2],
      restDayOf: (random) => random.int(0, 4),
      restsOn: oneWeekday,
    }),
    保洁: () => ({
      ...base,
      shifts: ['morning', 'middle'],
      shiftOn: () => (rank % 5 === 4 ? 'middle' : 'morning'),
      restDayOf: (random) => random.int(0, 4),
      restsOn: oneWeekday,
    }),
  };
  return posts[employee.post]();
}

/** The cells of the given days (oldest first), by date and then in archive order. */
export function generateSchedule(seed: number, days: readonly Day[], employees: readonly VenueEmployee[]): VenueScheduleCell[] {
  const random = createRandom(seed, 'schedule');
  const ranks = new Map<Post, number>();
  const workers = employees.map((employee) => {
    const rank = ranks.get(employee.post) ?? 0;
    ranks.set(employee.post, rank + 1);
    return workerOf(employee, rank);
  });
  const restWeek = workers.map(() => Number.NaN);
  const restDay = workers.map(() => -1);

  const cells: VenueScheduleCell[] = [];
  for (const day of days) {
    const week = weekOf(day);
    const holiday = isPublicHoliday(day.year, day.month, day.day);
    workers.forEach((worker, w) => {
      if (!employedOn(worker.employee, day.date)) return;
      if (restWeek[w] !== week) {
        restWeek[w] = week;
        restDay[w] = worker.restDayOf(random);
      }
      let shift: ShiftCode = worker.restsOn(day, restDay[w], holiday) ? REST : worker.shiftOn(week);
      if (shift !== REST) {
        const luck = random.next();
        if (luck < 0.01 && !holiday) shift = REST; // a day off asked for
        else if (luck < 0.03 && worker.shifts.length > 1) {
          const others = worker.shifts.filter((s) => s !== shift);
          shift = random.pick(others); // swapped with a colleague
        }
      }
      cells.push({ employeeId: worker.employee.id, date: day.date, shift });
    });
  }
  return cells;
}
