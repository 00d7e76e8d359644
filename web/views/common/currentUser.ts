// The signed-in user as the screens record an author (a reading, a top-up, a purchase order's
// steps): the saved user's display name, else the login.

import { AUTH_USER_KEY } from '../../auth/session';
import { isRow } from '../../stores/normalize';
import { readStoredJson } from '../../stores/overridesStorage';

/** The display name of the signed-in user ('' when nobody is signed in). */
export function currentUserName(): string {
  const saved = readStoredJson(AUTH_USER_KEY);
  if (!isRow(saved)) return '';
  const name = typeof saved.name === 'string' ? saved.name.trim() : '';
  return name || (typeof saved.username === 'string' ? saved.username : '');
}
