// View binding of the storage-failure notice.

import { useStoreState } from './bindings';
import { getStorageNotice, subscribeStorageNotice, type StorageNoticeState } from './storageNotice';

export function useStorageNotice(): StorageNoticeState {
  return useStoreState(subscribeStorageNotice, getStorageNotice);
}
