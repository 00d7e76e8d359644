import { useCallback, useState } from 'react';
import { LoginPage } from '../auth/LoginPage';
import { useAuth } from '../auth/AuthProvider';
import { AssistantPanel } from '../assistant/AssistantPanel';
import { InitialPasswordPrompt } from './ChangePasswordDialog';
import { ErrorBoundary } from './ErrorBoundary';
import { activeTab, INITIAL_NAV, navigateTo, type NavState, viewTitle } from './navigation';
import { OfflineBanner } from './OfflineBanner';
import { PageHeader } from './PageHeader';
import { routeView } from './routes';
import { Sidebar } from './Sidebar';
import { StorageNotice } from './StorageNotice';
import { TitleBar } from './TitleBar';

export function CenteredLoading() {
  return (
    <div className="flex h-full items-center justify-center text-sm text-muted-foreground" data-testid="app-loading">
      加载中…
    </div>
  );
}

const wideWindow = () => typeof window === 'undefined' || window.innerWidth >= 768;

/** The signed-in layout, or the sign-in page when nobody is signed in. */
export function MainShell() {
  const { user, loading, can } = useAuth();
  const [nav, setNav] = useState<NavState>(INITIAL_NAV);
  const [assistantOpen, setAssistantOpen] = useState(false);
  const [sidebarOpen, setSidebarOpen] = useState(wideWindow);

  const navigate = useCallback((view: string, tab?: string) => setNav((state) => navigateTo(state, view, tab)), []);

  if (loading) return <CenteredLoading />;

  if (!user) {
    return (
      <div className="h-full">
        <TitleBar />
        <LoginPage />
      </div>
    );
  }

  const title = viewTitle(nav.view);
  return (
    <div className="flex h-full flex-col" data-testid="main-shell">
      <TitleBar />
      <OfflineBanner />
      <StorageNotice />
      <div className="flex min-h-0 flex-1">
        {sidebarOpen ? <Sidebar view={nav.view} activeTab={activeTab(nav)} onNavigate={navigate} /> : null}
        <main className="flex min-w-0 flex-1 flex-col">
          <PageHeader
            title={title}
            assistantOpen={assistantOpen}
            onToggleAssistant={() => setAssistantOpen((open) => !open)}
            onToggleSidebar={() => setSidebarOpen((open) => !open)}
          />
          <div className="min-h-0 flex-1 overflow-auto">
            <ErrorBoundary label={title}>
              <div key={nav.view} className="animate-page-in p-4 md:p-6" data-testid="page" data-view={nav.view}>
                {routeView({ nav, can, onNavigate: navigate })}
              </div>
            </ErrorBoundary>
          </div>
        </main>
        <AssistantPanel open={assistantOpen} onClose={() => setAssistantOpen(false)} />
      </div>
      <InitialPasswordPrompt key={user.id} />
    </div>
  );
}
