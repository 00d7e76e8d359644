// What the schedule grid shows for a month: the day headers with their holiday marks, and the
// texts of the card and the hours table. Pure; the components only draw it.

import type { HolidayData } from '../../../money/holidays';
import { holidayOf, isMakeupWorkday } from '../../../money/holidays';
import { datesOfMonth, holidayTag, WEEKDAYS, weekdayIndex, type Month, type ShiftStats } from '../../scheduleModel';
import { averageHoursText, hoursText } from '../../scheduleModel';

export type DayTone = 'legal' | 'festival' | 'plain';

export interface DayHeader {
  date: string;
  day: number;
  weekday: string;
  /** Saturday or Sunday that is not a make-up working day. */
  weekend: boolean;
  /** A weekend day worked because of a holiday swap. */
  makeup: boolean;
  today: boolean;
  tone: DayTone;
  /** The holiday's name, for the cells' tooltips. */
  holiday: string | null;
  tag: { text: string; title: string } | null;
}

export function dayHeaders(m: Month, holidays: HolidayData, today: string): DayHeader[] {
  return datesOfMonth(m).map((date) => {
    const weekdayAt = weekdayIndex(date);
    const holiday = holidayOf(date, holidays);
    const makeup = isMakeupWorkday(date, holidays);
    return {
      date,
      day: Number(date.slice(8)),
      weekday: WEEKDAYS[weekdayAt]!,
      weekend: weekdayAt >= 5 && !makeup,
      makeup,
      today: date === today,
      tone: holiday ? (holiday.legal ? 'legal' : 'festival') : 'plain',
      holiday: holiday?.name ?? null,
      tag: holiday ? { text: holidayTag(holiday.name), title: `${holiday.legal ? '法定假日' : '节日'}：${holiday.name}` } : null,
    };
  });
}

export function monthTitle(m: Month): string {
  return `${m.year} 年 ${m.month} 月`;
}

/** The schedule card's description. */
export function cardDescription(m: Month, rows: number, editable: boolean): string {
  const base = `${monthTitle(m)} · ${rows} 名在职员工`;
  return editable ? `${base} · 点击格子选择班次；选中后可用滚轮快速切换` : base;
}

/** One line of "本月工时统计". */
export function hoursLine(stats: ShiftStats): { workDays: string; restDays: string; hours: string; average: string } {
  return {
    workDays: `${stats.workDays} 天`,
    restDays: `${stats.restDays} 天`,
    hours: `${hoursText(stats.hours)} h`,
    average: `${averageHoursText(stats.hours, stats.workDays)} h`,
  };
}
