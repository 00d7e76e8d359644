import { describe, expect, it } from 'vitest';
import { normalizeEmployee, POSTS, type Employee } from '../../employeeModel';
import { archiveCards, archiveRows, matchesSearch, postChoices, sortArchive } from './archiveData';

const emp = (name: string, fields: Partial<Employee> = {}): Employee => ({
  ...normalizeEmployee({ id: `e_${name}`, code: 'A001', name, post: '网管', hireDate: '2026-01-01' })!,
  ...fields,
});

describe('summary cards', () => {
  it('counts statuses, sums salaries of everyone not resigned exactly to the fen, and counts positions and accounts', () => {
    const list = [
      emp('甲', { baseSalary: 0.1, status: '在职', userId: 'u_1' }),
      emp('乙', { baseSalary: 0.2, status: '试用', post: '收银员' }),
      emp('丙', { baseSalary: 5500.5, status: '在职', post: '店长' }),
      emp('丁', { baseSalary: 9999, status: '离职', userId: 'u_2' }),
      emp('戊', { baseSalary: 1.005, status: '在职' }),
    ];
    expect(archiveCards(list)).toEqual({
      total: 5,
      employed: 3,
      resigned: 1,
      // 0.1 + 0.2 + 5500.5 + 1.01 (half up), not a running float sum
      salaryFen: 550181,
      posts: 3,
      withAccount: 2,
      withoutAccount: 3,
    });
    expect(archiveCards([])).toMatchObject({ total: 0, salaryFen: 0, posts: 0 });
  });
});

describe('search', () => {
  const e = emp('Zhang 小周', { code: 'A012', phone: '138-0013-8000' });
  it.each([
    ['小周', true],
    ['zhang', true],
    ['ZHANG', true],
    ['a01', true],
    ['0013', true],
    ['  8000 ', true],
    ['', true],
    ['B012', false],
    ['小林', false],
  ])('%s → %s', (query, hit) => {
    expect(matchesSearch(e, query)).toBe(hit);
  });
});

describe('order and filters', () => {
  const list = [
    emp('网管旧', { post: '网管', hireDate: '2024-05-01' }),
    emp('保安', { post: '保安', hireDate: '2026-01-01' }),
    emp('网管新', { post: '网管', hireDate: '2026-05-01' }),
    emp('店长离', { post: '店长', status: '离职', hireDate: '2026-09-01' }),
    emp('店长试', { post: '店长', status: '试用', hireDate: '2020-01-01' }),
    emp('张三', { post: '收银员', hireDate: '2025-03-01' }),
    emp('李四', { post: '收银员', hireDate: '2025-03-01' }),
    emp('保洁', { post: '保洁', hireDate: '2023-01-01', status: '在职' }),
    emp('店长在', { post: '店长', hireDate: '2019-01-01' }),
  ];

  it('orders by position place, then status, then hire date newest first, then name in Chinese collation', () => {
    expect(sortArchive(list, POSTS).map((e) => e.name)).toEqual(['店长在', '店长试', '店长离', '李四', '张三', '网管新', '网管旧', '保洁', '保安']);
  });

  it.each([
    [{ query: '', post: 'all', status: '在职' as const }, ['店长在', '李四', '张三', '网管新', '网管旧', '保洁', '保安']],
    [{ query: '', post: '店长', status: 'all' as const }, ['店长在', '店长试', '店长离']],
    [{ query: '店长', post: 'all', status: '离职' as const }, ['店长离']],
    [{ query: '网管', post: '收银员', status: 'all' as const }, []],
  ])('filters %o', (filter, names) => {
    expect(archiveRows(list, POSTS, filter).map((e) => e.name)).toEqual(names);
  });

  it('offers the configured positions, then other positions in use', () => {
    expect(postChoices(list, ['店长', '网管'])).toEqual(['店长', '网管', '保安', '保洁', '收银员']);
  });
});
