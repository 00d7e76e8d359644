import { useEffect, useState } from 'react';
import { AuthProvider } from '../auth/AuthProvider';
import { runStartupSync } from '../sync/engine';
import { ConfirmProvider } from './ConfirmProvider';
import { CenteredLoading, MainShell } from './MainShell';
import { TimeRangeProvider } from './TimeRangeProvider';
import { TooltipProvider } from './ui/tooltip';

/** What the boot hand-off mounts: the start-up synchronisation, then the providers and the shell. */
export function AppRoot() {
  const [synced, setSynced] = useState(false);

  useEffect(() => {
    let alive = true;
    runStartupSync()
      .catch(() => undefined)
      .finally(() => {
        if (alive) setSynced(true);
      });
    return () => {
      alive = false;
    };
  }, []);

  if (!synced) return <CenteredLoading />;
  return (
    <TooltipProvider>
      <AuthProvider>
        <ConfirmProvider>
          <TimeRangeProvider>
            <MainShell />
          </TimeRangeProvider>
        </ConfirmProvider>
      </AuthProvider>
    </TooltipProvider>
  );
}
