// View bindings of the employees store, and the configured lists the staff screens choose from.

import { useMemo } from 'react';
import { listStores, type StoreRef } from '../auth/userModel';
import { useStoreState } from '../stores/bindings';
import { filterByType } from '../stores/config';
import { useConfig } from '../stores/configBindings';
import { DEPTS, POSTS, namesOr } from './employeeModel';
import { getEmployeesSnapshot, subscribeEmployees, type EmployeesState } from './employees';

/** The employees state; the first view that reads it starts the load. */
export function useEmployees(): EmployeesState {
  return useStoreState(subscribeEmployees, getEmployeesSnapshot);
}

export interface StaffLists {
  posts: string[];
  depts: string[];
  stores: StoreRef[];
}

/** Positions, departments and stores from the configuration (built-in lists when it has none). */
export function useStaffLists(): StaffLists {
  const { items } = useConfig();
  return useMemo(
    () => ({
      posts: namesOr(filterByType(items, 'post', true), POSTS),
      depts: namesOr(filterByType(items, 'dept', true), DEPTS),
      // listStores reads the same configuration snapshot as `items`.
      stores: listStores(),
    }),
    [items],
  );
}
