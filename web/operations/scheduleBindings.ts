// View bindings of the schedule store: the state with its month index, the shift types from the
// configuration, and the listed employees in schedule order.

import { useMemo } from 'react';
import { useStoreState } from '../stores/bindings';
import { filterByType } from '../stores/config';
import { useConfig } from '../stores/configBindings';
import { namesOr, POSTS } from './employeeModel';
import { getEmployeesSnapshot, subscribeEmployees, type Employee } from './employees';
import { getScheduleSnapshot, subscribeSchedule, type ScheduleState } from './schedule';
import { scheduleRows, shiftTypesFrom, type ShiftType } from './scheduleModel';

/** The schedule state; the first view that reads it starts the load. */
export function useSchedule(): ScheduleState {
  return useStoreState(subscribeSchedule, getScheduleSnapshot);
}

/** The shift types in force (the configuration's, else the built-in four). */
export function useShiftTypes(): readonly ShiftType[] {
  const { items } = useConfig();
  return useMemo(() => shiftTypesFrom(items), [items]);
}

/** The employees the schedule lists (not resigned), in schedule order. */
export function useScheduleRows(): Employee[] {
  const { employees } = useStoreState(subscribeEmployees, getEmployeesSnapshot);
  const { items } = useConfig();
  return useMemo(() => scheduleRows(employees, namesOr(filterByType(items, 'post', true), POSTS)), [employees, items]);
}
