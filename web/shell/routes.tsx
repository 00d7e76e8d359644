// Which screen the current view shows, with the permission gates of the views that carry none
// of their own. Screens that do not exist yet are placeholders taking the same props.

import type { ReactNode } from 'react';
import { PERM } from '../auth/permissions';
import { RevenueView } from '../money/revenue/RevenueView';
import { ShareholderView } from '../money/shareholders/views/ShareholderView';
import { HomeView } from '../home/HomeView';
import { FinanceView } from '../money/views/FinanceView';
import { ElectricView } from '../operations/electricity/views/ElectricView';
// The staff screen brings the employees store with it: its module registers the store's sync queue
// when the bundle loads, before the start-up synchronisation runs.
import { PurchaseView } from '../operations/purchasing/views/PurchaseView';
import { StaffView } from '../operations/views/StaffView';
import { PermissionsView } from '../views/auth/PermissionsView';
import { ConfigView } from '../views/config/ConfigView';
import { UsersView } from '../views/users/UsersView';
import type { NavState } from './navigation';

export const GATE_TEXT = {
  config: '你没有查看门店配置的权限',
  auth: '你没有权限管理的权限',
  shareholder: '你没有查看股东信息的权限',
  electric: '你没有查看电费管理的权限',
} as const;

export interface RouteProps {
  nav: NavState;
  can: (key: string) => boolean;
  onNavigate: (view: string, tab?: string) => void;
}

export function Gate({ text }: { text: string }) {
  return (
    <div data-testid="permission-gate" className="flex min-h-[320px] items-center justify-center text-sm text-muted-foreground">
      {text}
    </div>
  );
}

/** The screen of the current view. */
export function routeView({ nav, can, onNavigate }: RouteProps): ReactNode {
  switch (nav.view) {
    case 'finance':
      return <FinanceView tab={nav.financeTab} onTabChange={(next) => onNavigate('finance', next)} onNavigate={onNavigate} can={can} />;
    case 'config':
      return can(PERM.SYSTEM_CONFIG) ? <ConfigView /> : <Gate text={GATE_TEXT.config} />;
    case 'revenue':
      return <RevenueView />;
    case 'users':
      return <UsersView />;
    case 'auth':
      return can(PERM.SYSTEM_AUTH) ? <PermissionsView /> : <Gate text={GATE_TEXT.auth} />;
    case 'staff':
      return <StaffView initialTab={nav.staffTab} onTabChange={(next) => onNavigate('staff', next)} can={can} />;
    case 'purchase':
      return <PurchaseView initialTab={nav.purchaseTab} onTabChange={(next) => onNavigate('purchase', next)} can={can} />;
    case 'electric':
      return can(PERM.ELECTRIC_VIEW) ? (
        <ElectricView initialTab={nav.electricTab} onTabChange={(next) => onNavigate('electric', next)} can={can} />
      ) : (
        <Gate text={GATE_TEXT.electric} />
      );
    case 'shareholder':
      return can(PERM.SHAREHOLDER_VIEW) ? (
        <ShareholderView initialTab={nav.shareholderTab} onTabChange={(next) => onNavigate('shareholder', next)} can={can} />
      ) : (
        <Gate text={GATE_TEXT.shareholder} />
      );
    default:
      return <HomeView onNavigate={onNavigate} can={can} />;
  }
}
