import { useEffect } from 'react';
import { useStoreState } from '../stores/bindings';
import { ensureHolidaysLoaded, getHolidayData, subscribeHolidays, type HolidayData } from './holidays';

/**
 * The holiday data in force, re-rendering on change. Mounting a view that uses it asks for the
 * data service's holiday data (once taken over, or during the wait after a failure, nothing is
 * asked).
 */
export function useHolidays(): HolidayData {
  useEffect(() => {
    void ensureHolidaysLoaded();
  }, []);
  return useStoreState(subscribeHolidays, getHolidayData);
}
