import { Check, ChevronsUpDown, Store } from 'lucide-react';
import { useAuth } from '../auth/AuthProvider';
import { storeName } from '../auth/userModel';
import { useConfigByType } from '../stores/configBindings';
import { Menu, MenuContent, MenuItem, MenuLabel, MenuTrigger } from './ui/menu';

/** The sidebar's header: the current store, with a menu listing the venue's stores (informational). */
export function StoreIndicator() {
  const { user } = useAuth();
  const stores = useConfigByType('store');
  const current = stores[0]?.name || (user ? storeName(user.store) : '') || '门店';

  return (
    <Menu>
      <MenuTrigger
        data-testid="store-indicator"
        className="flex w-full items-center gap-2.5 rounded-lg p-2 text-left outline-none hover:bg-sidebar-accent data-[state=open]:bg-sidebar-accent"
      >
        <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-gradient-to-br from-[#e8386d] to-[#ff7a9c] text-white">
          <Store className="size-4" aria-hidden />
        </span>
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-semibold">{current}</span>
          <span className="block truncate text-xs text-muted-foreground">{stores.length > 0 ? '门店' : '总店'}</span>
        </span>
        <ChevronsUpDown className="size-4 shrink-0 text-muted-foreground" aria-hidden />
      </MenuTrigger>
      <MenuContent align="start" className="w-56">
        <MenuLabel>门店</MenuLabel>
        {stores.length === 0 ? (
          <MenuItem disabled>还没有配置门店</MenuItem>
        ) : (
          stores.map((item) => (
            <MenuItem key={item.id}>
              <Store className="size-4 text-muted-foreground" aria-hidden />
              <span className="flex-1 truncate">{item.name}</span>
              {item.name === current ? <Check className="size-4 text-primary" aria-label="当前门店" /> : null}
            </MenuItem>
          ))
        )}
      </MenuContent>
    </Menu>
  );
}
