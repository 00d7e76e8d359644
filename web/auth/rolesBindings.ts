// View binding of the roles store.

import { useStoreState } from '../stores/bindings';
import { getRolesSnapshot, subscribeRoles, type RolesState } from './roles';

/** The roles state; the first view that reads it starts the load. */
export function useRoles(): RolesState {
  return useStoreState(subscribeRoles, getRolesSnapshot);
}
