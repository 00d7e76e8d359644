import { pageStorage, storageGet } from './storage';

export const TOKEN_KEY = 'norvale.auth.token';

// The sign-in token lives in memory and is mirrored in local storage so that a reload keeps it.
let token: string | null = storageGet(TOKEN_KEY) || null;

export function getToken(): string | null {
  return token;
}

export function setToken(next: string | null): void {
  token = next || null;
  try {
    const storage = pageStorage();
    if (token) storage?.setItem(TOKEN_KEY, token);
    else storage?.removeItem(TOKEN_KEY);
  } catch {
    // The memory copy still holds for this page load.
  }
}

export function clearToken(): void {
  setToken(null);
}
