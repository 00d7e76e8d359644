// View bindings of the approvals store: the state, and the lists the screen shows (pending and
// processed, filtered by type), derived once per published list and filter.

import { useMemo } from 'react';
import { AUTH_USER_KEY } from '../auth/session';
import { useStoreState } from '../stores/bindings';
import { isRow } from '../stores/normalize';
import { readStoredJson } from '../stores/overridesStorage';
import type { Approval, ApprovalStats } from './approvalModel';
import { derivedOf, getApprovalsSnapshot, subscribeApprovals, type ApprovalsState } from './approvals';

/** The approvals state; the first view that reads it starts the load. */
export function useApprovals(): ApprovalsState {
  return useStoreState(subscribeApprovals, getApprovalsSnapshot);
}

export const ALL_TYPES = 'all';

export interface ApprovalLists {
  pending: readonly Approval[];
  processed: readonly Approval[];
  /** Figures over every application, whatever the filter. */
  stats: ApprovalStats;
}

/** Pending and processed applications of one type (or all), newest submission first. */
export function approvalListsOf(list: readonly Approval[], type: string): ApprovalLists {
  const { pending, processed, stats } = derivedOf(list);
  if (type === ALL_TYPES) return { pending, processed, stats };
  return { pending: pending.filter((a) => a.type === type), processed: processed.filter((a) => a.type === type), stats };
}

export function useApprovalLists(type: string): ApprovalLists & { loaded: boolean; offline: boolean } {
  const { approvals, loaded, offline } = useApprovals();
  const lists = useMemo(() => approvalListsOf(approvals, type), [approvals, type]);
  return useMemo(() => ({ ...lists, loaded, offline }), [lists, loaded, offline]);
}

/** The signed-in user as applications record them: login and display name. */
export function signedInPerson(): { username: string; name: string } {
  const saved = readStoredJson(AUTH_USER_KEY);
  if (!isRow(saved)) return { username: '', name: '' };
  const username = typeof saved.username === 'string' ? saved.username : '';
  const name = typeof saved.name === 'string' && saved.name.trim() ? saved.name.trim() : username;
  return { username, name };
}
