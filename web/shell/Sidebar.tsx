import { ChevronRight } from 'lucide-react';
import { Collapsible } from 'radix-ui';
import { useMemo, useState } from 'react';
import { useAuth } from '../auth/AuthProvider';
import { type NavEntry, navMain, navSecondary, visibleNav } from './navigation';
import { StoreIndicator } from './StoreIndicator';
import { UserMenu } from './UserMenu';
import { cn } from './ui/cn';

export interface SidebarProps {
  view: string;
  /** The remembered tab of the current view. */
  activeTab: string;
  onNavigate: (view: string, tab?: string) => void;
}

const row =
  'flex w-full items-center gap-2.5 rounded-md px-2 py-1.5 text-sm text-sidebar-foreground/80 outline-none transition-colors hover:bg-sidebar-accent hover:text-sidebar-foreground focus-visible:ring-2 focus-visible:ring-ring';
const current = 'bg-sidebar-accent font-medium text-sidebar-foreground';

function MainEntry({ entry, view, activeTab, onNavigate }: { entry: NavEntry } & SidebarProps) {
  const [open, setOpen] = useState(Boolean(entry.defaultOpen));
  const Icon = entry.icon;
  return (
    <Collapsible.Root open={open} onOpenChange={setOpen} asChild>
      <li data-nav-entry={entry.title}>
        <div className="flex items-center">
          <button
            type="button"
            className={cn(row, entry.view === view && current)}
            aria-current={entry.view === view ? 'page' : undefined}
            onClick={() => {
              onNavigate(entry.view, entry.tab);
              setOpen(true);
            }}
          >
            <Icon className="size-4 shrink-0" aria-hidden />
            <span className="flex-1 truncate text-left">{entry.title}</span>
          </button>
          {entry.items.length > 0 ? (
            <Collapsible.Trigger
              className="ml-0.5 rounded-md p-1.5 text-muted-foreground hover:bg-sidebar-accent hover:text-sidebar-foreground"
              aria-label={open ? `收起${entry.title}` : `展开${entry.title}`}
            >
              <ChevronRight className={cn('size-3.5 transition-transform', open && 'rotate-90')} aria-hidden />
            </Collapsible.Trigger>
          ) : null}
        </div>
        {entry.items.length > 0 ? (
          <Collapsible.Content asChild>
            <ul className="mt-0.5 ml-4 space-y-0.5 border-l border-sidebar-border pl-2.5">
              {entry.items.map((item) => {
                const here = Boolean(item.tab) && item.view === view && item.tab === activeTab;
                return (
                  <li key={`${item.view}:${item.tab ?? ''}:${item.title}`}>
                    <a
                      href="#"
                      className={cn(row, 'py-1 text-[13px]', here && current)}
                      aria-current={here ? 'page' : undefined}
                      onClick={(event) => {
                        event.preventDefault();
                        onNavigate(item.view, item.tab);
                      }}
                    >
                      {item.title}
                    </a>
                  </li>
                );
              })}
            </ul>
          </Collapsible.Content>
        ) : null}
      </li>
    </Collapsible.Root>
  );
}

/** The sidebar: store indicator, the business modules the user may open, the system entries and the user menu. */
export function Sidebar(props: SidebarProps) {
  const { perms } = useAuth();
  const main = useMemo(() => visibleNav(navMain, perms), [perms]);
  const secondary = useMemo(() => visibleNav(navSecondary, perms), [perms]);
  const { view, onNavigate } = props;

  return (
    <nav
      aria-label="主导航"
      data-testid="sidebar"
      className="flex h-full w-64 shrink-0 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground"
    >
      <div className="p-2">
        <StoreIndicator />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 py-1">
        <div className="px-2 pt-2 pb-1 text-xs font-medium text-muted-foreground">业务模块</div>
        <ul className="space-y-0.5" data-testid="nav-main">
          {main.map((entry) => (
            <MainEntry key={entry.title} entry={entry} {...props} />
          ))}
        </ul>
      </div>
      <div className="border-t border-sidebar-border p-2">
        <ul className="mb-1 space-y-0.5" data-testid="nav-secondary">
          {secondary.map((entry) => {
            const Icon = entry.icon;
            return (
              <li key={entry.title}>
                <button
                  type="button"
                  className={cn(row, entry.view === view && current)}
                  aria-current={entry.view === view ? 'page' : undefined}
                  onClick={() => onNavigate(entry.view, entry.tab)}
                >
                  <Icon className="size-4 shrink-0" aria-hidden />
                  <span className="flex-1 truncate text-left">{entry.title}</span>
                </button>
              </li>
            );
          })}
        </ul>
        <UserMenu onNavigate={(target) => onNavigate(target)} />
      </div>
    </nav>
  );
}
