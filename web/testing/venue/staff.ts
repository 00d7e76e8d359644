// Who works at the venue in each month: a core team that stays, and front-desk and hotel staff
// who come and go. Payroll records take their head count from here; an employee archive can be
// made from the same roster later.

import { monthText } from './calendar';
import { STAFF_NAMES } from './profile';
import { createRandom } from './random';

export interface StaffMonth {
  /** "YYYY-MM" */
  month: string;
  /** Names of the people employed that month, in hiring order. */
  staff: string[];
}

/** People who never leave: the manager, the head technician and the hotel supervisor. */
const CORE = 3;
const OPENING_TEAM = 15;
const MIN_TEAM = 12;
const MAX_TEAM = 19;

export function staffRoster(seed: number, months: readonly { year: number; month: number }[]): StaffMonth[] {
  const random = createRandom(seed, 'staff');
  const team: string[] = STAFF_NAMES.slice(0, OPENING_TEAM);
  let nextHire = OPENING_TEAM;
  return months.map(({ year, month }, index) => {
    if (index > 0) {
      // Seasonal staff leave after the holidays and are hired before them.
      const afterSeason = month === 3 || month === 9;
      if (team.length > MIN_TEAM && random.chance(afterSeason ? 0.45 : 0.1)) {
        team.splice(random.int(CORE, team.length - 1), 1);
      }
      const beforeSeason = month === 6 || month === 12;
      const hires = beforeSeason ? random.int(0, 2) : team.length < OPENING_TEAM && random.chance(0.2) ? 1 : 0;
      for (let i = 0; i < hires && team.length < MAX_TEAM && nextHire < STAFF_NAMES.length; i++) {
        team.push(STAFF_NAMES[nextHire++]);
      }
    }
    return { month: monthText(year, month), staff: [...team] };
  });
}
