// View binding of the users store.

import { useStoreState } from '../stores/bindings';
import { getUsersSnapshot, subscribeUsers, type UsersState } from './users';

/** The users state; the first view that reads it starts the fetch (when a sign-in token is held). */
export function useUsers(): UsersState {
  return useStoreState(subscribeUsers, getUsersSnapshot);
}
