// What the transactions screen works out on its own: the search over the month's
// expenses and the balance moves a save made.

import type { Account, Expense } from '../../../types';

export interface ExpenseFilters {
  /** Matched, case and accents ignored, against the merchant and the category's name. */
  query: string;
  /** A category id as text; empty for every category. */
  categoryId: string;
}

export const NO_FILTERS: ExpenseFilters = { query: '', categoryId: '' };

export const hasFilters = (filters: ExpenseFilters) => filters.query.trim() !== '' || filters.categoryId !== '';

const fold = (text: string) => text.normalize('NFD').replace(/\p{Diacritic}/gu, '').toLocaleLowerCase();

/** The expenses the filters keep, in their order. */
export function filterExpenses(
  expenses: readonly Expense[],
  filters: ExpenseFilters,
  categoryName: (id: number) => string,
): Expense[] {
  const needle = fold(filters.query.trim());
  return expenses.filter(
    (e) =>
      (filters.categoryId === '' || String(e.budget_category_id) === filters.categoryId) &&
      (needle === '' || fold(e.merchant).includes(needle) || fold(categoryName(e.budget_category_id)).includes(needle)),
  );
}

export interface BalanceMove {
  name: string;
  currency: string;
  before: number;
  after: number;
}

/** The balances of the named accounts that differ between two readings, in the order named. */
export function balanceMoves(
  before: readonly Account[],
  after: readonly Account[],
  accountIds: readonly (number | null | undefined)[],
): BalanceMove[] {
  const moves: BalanceMove[] = [];
  for (const id of new Set(accountIds)) {
    if (id == null) continue;
    const old = before.find((a) => a.id === id);
    const now = after.find((a) => a.id === id);
    if (old && now && old.balance_cents !== now.balance_cents) {
      moves.push({ name: now.name, currency: now.currency, before: old.balance_cents, after: now.balance_cents });
    }
  }
  return moves;
}
