import { describe, expect, it } from 'vitest';
import type { Account, Expense } from '../../../types';
import { balanceMoves, filterExpenses, hasFilters, NO_FILTERS } from './expenses';

const expense = (id: number, merchant: string, categoryId: number): Expense => ({
  id,
  merchant,
  amount_cents: 100,
  budget_category_id: categoryId,
  account_id: null,
  date: '2025-03-01',
  source: 'manual',
  created_at: '',
});

const account = (id: number, balance: number, name = `Account ${id}`): Account => ({
  id,
  name,
  institution: '',
  account_type: 'chequing',
  currency: 'CAD',
  balance_cents: balance,
  created_at: '',
  updated_at: '',
});

describe('the transactions screen’s helpers', () => {
  const list = [expense(1, 'Café Olimpico', 10), expense(2, 'Metro', 20), expense(3, 'IGA', 20)];
  const names: Record<number, string> = { 10: 'Dining', 20: 'Groceries' };
  const name = (id: number) => names[id] ?? '';

  it.each([
    ['', '', [1, 2, 3]],
    ['cafe', '', [1]],
    ['  METRO ', '', [2]],
    ['groc', '', [2, 3]],
    ['', '20', [2, 3]],
    ['iga', '10', []],
    ['50%', '', []],
  ])('searches %j in category %j', (query, categoryId, ids) => {
    expect(filterExpenses(list, { query, categoryId }, name).map((e) => e.id)).toEqual(ids);
  });

  it('knows when a filter is on', () => {
    expect(hasFilters(NO_FILTERS)).toBe(false);
    expect(hasFilters({ query: '  ', categoryId: '' })).toBe(false);
    expect(hasFilters({ query: 'a', categoryId: '' })).toBe(true);
    expect(hasFilters({ query: '', categoryId: '3' })).toBe(true);
  });

  it('names the balances a save moved, once each, and none for an unlinked expense', () => {
    const before = [account(1, 100_000, 'Chequing'), account(2, -5_000, 'Card')];
    const after = [account(1, 95_500, 'Chequing'), account(2, -5_000, 'Card')];
    expect(balanceMoves(before, after, [1, 1])).toEqual([
      { name: 'Chequing', currency: 'CAD', before: 100_000, after: 95_500 },
    ]);
    expect(balanceMoves(before, after, [2])).toEqual([]);
    expect(balanceMoves(before, after, [null, undefined])).toEqual([]);
    // Moving an expense between accounts names both, the old one first.
    const moved = [account(1, 100_000, 'Chequing'), account(2, -9_500, 'Card')];
    expect(balanceMoves(after, moved, [1, 2]).map((m) => m.name)).toEqual(['Chequing', 'Card']);
  });
});
