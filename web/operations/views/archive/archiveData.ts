// What the archive tab shows, derived from the employee list: the summary cards, the search, the
// filters and the row order. Pure functions, memoised by the tab per list.

import { sumFen } from '../../../shell/money';
import { compareZh } from '../../../stores/normalize';
import { RESIGNED, type Employee } from '../../employeeModel';

/** Status filter values; "all" stands for "全部". */
export const STATUS_FILTERS = ['all', '在职', '试用', '离职'] as const;
export type StatusFilter = (typeof STATUS_FILTERS)[number];
/** The position filter's value for "全部岗位". */
export const ALL_POSTS = 'all';

const STATUS_RANK: Record<string, number> = { 在职: 0, 试用: 1, 离职: 2 };

export interface ArchiveCards {
  total: number;
  employed: number;
  resigned: number;
  /** Monthly base salaries of everyone not resigned, in integer fen. */
  salaryFen: number;
  /** Distinct positions among all employees. */
  posts: number;
  withAccount: number;
  withoutAccount: number;
}

export function archiveCards(list: readonly Employee[]): ArchiveCards {
  const withAccount = list.filter((e) => e.userId).length;
  return {
    total: list.length,
    employed: list.filter((e) => e.status === '在职').length,
    resigned: list.filter((e) => e.status === RESIGNED).length,
    salaryFen: sumFen(list.filter((e) => e.status !== RESIGNED).map((e) => e.baseSalary)),
    posts: new Set(list.map((e) => e.post)).size,
    withAccount,
    withoutAccount: list.length - withAccount,
  };
}

/** A part of the name or staff number (ignoring case), or a part of the phone number. */
export function matchesSearch(e: Employee, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return e.name.toLowerCase().includes(q) || e.code.toLowerCase().includes(q) || e.phone.toLowerCase().includes(q);
}

/**
 * The archive's order: the position's place in the position list (others last), then "在职",
 * "试用", "离职", then hire date (newest first), then name in Chinese collation.
 */
export function sortArchive(list: readonly Employee[], posts: readonly string[]): Employee[] {
  const place = new Map(posts.map((p, i) => [p, i]));
  const postRank = (e: Employee) => place.get(e.post) ?? posts.length;
  return [...list].sort(
    (a, b) =>
      postRank(a) - postRank(b) ||
      (STATUS_RANK[a.status] ?? 3) - (STATUS_RANK[b.status] ?? 3) ||
      (a.hireDate < b.hireDate ? 1 : a.hireDate > b.hireDate ? -1 : 0) ||
      compareZh(a.name, b.name),
  );
}

export interface ArchiveFilter {
  query: string;
  post: string;
  status: StatusFilter;
}

/** The rows of the table: filtered, in the archive's order. */
export function archiveRows(list: readonly Employee[], posts: readonly string[], filter: ArchiveFilter): Employee[] {
  const rows = list.filter(
    (e) =>
      (filter.post === ALL_POSTS || e.post === filter.post) &&
      (filter.status === 'all' || e.status === filter.status) &&
      matchesSearch(e, filter.query),
  );
  return sortArchive(rows, posts);
}

/** The position filter's choices: the configured positions, then any other position in use. */
export function postChoices(list: readonly Employee[], posts: readonly string[]): string[] {
  const known = new Set(posts);
  const extra = [...new Set(list.map((e) => e.post).filter((p) => p && !known.has(p)))].sort(compareZh);
  return [...posts, ...extra];
}
