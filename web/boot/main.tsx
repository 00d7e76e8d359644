import '../shell/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { primeServerConfig } from '../api/client';
import { AppRoot } from '../shell/AppRoot';
import { bootHandOff, once, setBootStatus } from './handoff';

export const mountApp = once(() => {
  document.getElementById('boot')?.remove();
  const root = document.getElementById('root');
  if (!root) return;
  createRoot(root).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
});

bootHandOff({ primeServerConfig, setBootStatus, mountApp });
