import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { clearStorageFailure, reportStorageFailure, resetStorageNoticeForTests } from '../stores/storageNotice';
import { STORAGE_NOTICE_TITLE, StorageNotice } from './StorageNotice';

beforeEach(() => {
  resetStorageNoticeForTests();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(cleanup);

it('appears when a store cannot write, hides on dismissal, and returns for a new failure', () => {
  render(<StorageNotice />);
  expect(screen.queryByRole('alert')).toBeNull();

  act(() => reportStorageFailure('schedule', 'norvale.schedule.overrides', new DOMException('full', 'QuotaExceededError')));
  expect(screen.getByRole('alert').textContent).toContain(STORAGE_NOTICE_TITLE);
  // Reported once per store, however often it fails.
  act(() => reportStorageFailure('schedule', 'norvale.schedule.overrides', new Error('again')));
  expect(console.error).toHaveBeenCalledTimes(1);

  fireEvent.click(screen.getByRole('button', { name: '知道了' }));
  expect(screen.queryByRole('alert')).toBeNull();

  act(() => reportStorageFailure('purchase', 'norvale.purchase.overrides', new Error('full')));
  expect(screen.getByRole('alert')).toBeTruthy();

  act(() => {
    clearStorageFailure('schedule');
    clearStorageFailure('purchase');
  });
  expect(screen.queryByRole('alert')).toBeNull();
});
