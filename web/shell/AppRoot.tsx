import { API_ORIGIN, useApiStatus } from '../api/client';
import { RangePicker } from './RangePicker';
import { TimeRangeProvider } from './TimeRangeProvider';
import { cn } from './ui/cn';
import { TooltipProvider } from './ui/tooltip';

/** What the boot hand-off mounts. Until the application shell lands it shows the essentials. */
export function AppRoot() {
  const { label, online, offline } = useApiStatus();
  return (
    <TooltipProvider>
      <TimeRangeProvider>
        <main data-testid="app-root" className="flex h-full items-center justify-center p-6 animate-page-in">
          <section className="w-full max-w-md rounded-xl border bg-card p-6 shadow-2xl">
            <div className="flex items-center gap-3">
              <div className="flex size-10 items-center justify-center rounded-[10px] bg-gradient-to-br from-[#e8386d] to-[#ff7a9c] text-lg font-bold text-white">
                诺
              </div>
              <div>
                <h1 className="text-base font-semibold">诺维电竞仪表盘</h1>
                <p className="text-xs text-muted-foreground">
                  数据服务 <span data-testid="api-origin">{API_ORIGIN.replace(/^https?:\/\//i, '')}</span>
                  <span
                    data-testid="api-status"
                    className={cn('ml-2', online && 'text-emerald-400', offline && 'text-amber-400')}
                  >
                    {label}
                  </span>
                </p>
              </div>
            </div>
            <div className="mt-5 flex justify-end">
              <RangePicker />
            </div>
          </section>
        </main>
      </TimeRangeProvider>
    </TooltipProvider>
  );
}
