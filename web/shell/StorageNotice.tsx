// Warning shown while local storage refuses writes: the unsynchronised changes are only in
// memory and a reload or closing the page would lose them.

import { TriangleAlert, X } from 'lucide-react';
import { dismissStorageNotice, isStorageNoticeVisible } from '../stores/storageNotice';
import { useStorageNotice } from '../stores/storageNoticeBindings';

export const STORAGE_NOTICE_TITLE = '本地存储写入失败';
export const STORAGE_NOTICE_TEXT =
  '浏览器本地存储已满或不可用，尚未同步的改动暂时只保存在内存中，刷新或关闭页面会丢失。请保持数据服务连接以完成同步，或清理浏览器存储空间。';

export function StorageNotice() {
  const notice = useStorageNotice();
  if (!isStorageNoticeVisible(notice)) return null;
  return (
    <div
      role="alert"
      className="animate-banner-in flex items-start gap-3 border-b border-amber-500/30 bg-amber-500/10 px-4 py-2.5 text-sm text-amber-100"
    >
      <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-amber-400" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="font-medium text-amber-300">{STORAGE_NOTICE_TITLE}</div>
        <div className="mt-0.5 text-amber-100/80">{STORAGE_NOTICE_TEXT}</div>
      </div>
      <button
        type="button"
        onClick={dismissStorageNotice}
        className="rounded-md p-1 text-amber-200/70 transition-colors hover:bg-amber-500/20 hover:text-amber-100"
        aria-label="知道了"
        title="知道了"
      >
        <X className="h-4 w-4" aria-hidden />
      </button>
    </div>
  );
}
