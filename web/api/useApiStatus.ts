import { useEffect, useSyncExternalStore } from 'react';
import { type ApiStatus, getApiStatus, getApiStatusLabel, onApiStatusChange, startApiWatch } from './status';

export interface ApiStatusView {
  status: ApiStatus;
  label: string;
  online: boolean;
  offline: boolean;
}

/** The connection status for a view; a 3 s health watch runs while the view is shown. */
export function useApiStatus(): ApiStatusView {
  const status = useSyncExternalStore(onApiStatusChange, getApiStatus, getApiStatus);
  useEffect(() => startApiWatch(3000), []);
  return { status, label: getApiStatusLabel(), online: status === 'online', offline: status === 'offline' };
}
