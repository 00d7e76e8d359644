// View bindings: a view subscribes to a store on mount, reads its state record on every
// notification and unsubscribes on unmount. The store modules themselves hold no React.

import { useSyncExternalStore } from 'react';

export function useStoreState<S>(subscribe: (listener: () => void) => () => void, read: () => S): S {
  return useSyncExternalStore(subscribe, read, read);
}
