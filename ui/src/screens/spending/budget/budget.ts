// The figures of the budget screen, worked out from the month's status rows.

import type { BudgetCategoryStatus, BudgetGroup } from '../../../types';

export interface GroupView {
  group: BudgetGroup;
  /** The group's categories in budget order, deleted ones with spending this month included. */
  categories: BudgetCategoryStatus[];
  /** The categories that can still be edited, in budget order. */
  active: BudgetCategoryStatus[];
  target_cents: number;
  spent_cents: number;
}

/** Each group of the month with its categories; a category whose group is not shown is left out. */
export function groupViews(groups: readonly BudgetGroup[], status: readonly BudgetCategoryStatus[]): GroupView[] {
  return groups.map((group) => {
    const categories = status.filter((c) => c.group_id === group.id);
    const active = categories.filter((c) => !c.is_deleted);
    return {
      group,
      categories,
      active,
      target_cents: active.reduce((sum, c) => sum + c.target_cents, 0),
      spent_cents: categories.reduce((sum, c) => sum + c.spent_cents, 0),
    };
  });
}

export interface Totals {
  target_cents: number;
  spent_cents: number;
  remaining_cents: number;
}

/** The month's targets (active categories), spending (every category) and what is left. */
export function budgetTotals(status: readonly BudgetCategoryStatus[]): Totals {
  const target = status.filter((c) => !c.is_deleted).reduce((sum, c) => sum + c.target_cents, 0);
  const spent = status.reduce((sum, c) => sum + c.spent_cents, 0);
  return { target_cents: target, spent_cents: spent, remaining_cents: target - spent };
}

export type Standing = { kind: 'left' | 'over'; cents: number } | { kind: 'full' } | { kind: 'noTarget' };

/** Where a category stands against its target. */
export function standing(target: number, spent: number): Standing {
  if (target <= 0) return spent > 0 ? { kind: 'over', cents: spent } : { kind: 'noTarget' };
  if (spent > target) return { kind: 'over', cents: spent - target };
  if (spent === target) return { kind: 'full' };
  return { kind: 'left', cents: target - spent };
}

/** The ids in their new order after the one at `index` moved by `delta` places; null when it cannot move. */
export function moveId(ids: readonly number[], index: number, delta: -1 | 1): number[] | null {
  const to = index + delta;
  if (index < 0 || index >= ids.length || to < 0 || to >= ids.length) return null;
  const next = [...ids];
  [next[index], next[to]] = [next[to]!, next[index]!];
  return next;
}
