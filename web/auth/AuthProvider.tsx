import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from 'react';
import { onUnauthorized, type Result } from '../api/client';
import { useStoreState } from '../stores/bindings';
import { effectivePerms, getRolesState, subscribeRoles } from './roles';
import { forgetSignedInUser, restoreSignedInUser, SESSION_EXPIRED_EVENT, signIn, signOut } from './session';
import type { User } from './userModel';

export interface AuthValue {
  /** The signed-in user, or null. */
  user: User | null;
  /** True until the restore at start has finished. */
  loading: boolean;
  login: (username: string, password: string) => Promise<Result<{ user: User }>>;
  logout: () => void;
  /** Effective permissions of the signed-in user; empty when nobody is signed in. */
  perms: ReadonlySet<string>;
  can: (key: string) => boolean;
}

const AuthContext = createContext<AuthValue | null>(null);
const NO_PERMS: ReadonlySet<string> = new Set();

/** Holds the signed-in user, restores it after a reload and answers permission questions. */
export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<User | null>(null);
  const [loading, setLoading] = useState(true);
  const roles = useStoreState(subscribeRoles, getRolesState);

  useEffect(() => {
    let alive = true;
    void restoreSignedInUser().then((found) => {
      if (!alive) return;
      setUser(found);
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, []);

  useEffect(
    () =>
      onUnauthorized(({ tokenExpired }) => {
        setUser(null);
        forgetSignedInUser();
        window.dispatchEvent(new CustomEvent(SESSION_EXPIRED_EVENT, { detail: { tokenExpired } }));
      }),
    [],
  );

  const login = useCallback(async (username: string, password: string) => {
    const result = await signIn(username, password);
    if (result.ok) setUser(result.user);
    return result;
  }, []);

  const logout = useCallback(() => {
    signOut();
    setUser(null);
  }, []);

  const perms = useMemo(
    // `roles` is read so that a change of the role list recomputes the set.
    () => (user && roles ? effectivePerms(user.role, user.extraPerms, user.deniedPerms) : NO_PERMS),
    [user, roles],
  );
  const can = useCallback((key: string) => perms.has(key), [perms]);

  const value = useMemo(() => ({ user, loading, login, logout, perms, can }), [user, loading, login, logout, perms, can]);
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within AuthProvider');
  return value;
}
