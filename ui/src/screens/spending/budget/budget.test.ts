import { describe, expect, it } from 'vitest';
import type { BudgetCategoryStatus } from '../../../types';
import { budgetTotals, groupViews, moveId, standing } from './budget';

const row = (id: number, group: number, target: number, spent: number, deleted = false): BudgetCategoryStatus => ({
  id,
  group_id: group,
  name: `c${id}`,
  target_cents: target,
  spent_cents: spent,
  is_deleted: deleted,
});

const group = (id: number) => ({ id, name: `g${id}`, sort_order: id, created_at: '', is_deleted: false });

describe('the budget screen’s figures', () => {
  const status = [row(1, 1, 1000, 400), row(2, 1, 500, 700), row(3, 1, 300, 50, true), row(4, 2, 200, 0)];

  it('totals targets of active categories and the spending of all of them', () => {
    expect(budgetTotals(status)).toEqual({ target_cents: 1700, spent_cents: 1150, remaining_cents: 550 });
    expect(budgetTotals([])).toEqual({ target_cents: 0, spent_cents: 0, remaining_cents: 0 });
  });

  it('puts each category under its group, deleted ones shown but not editable', () => {
    const views = groupViews([group(2), group(1), group(9)], status);
    expect(views.map((v) => v.group.id)).toEqual([2, 1, 9]);
    expect(views[1]!.categories.map((c) => c.id)).toEqual([1, 2, 3]);
    expect(views[1]!.active.map((c) => c.id)).toEqual([1, 2]);
    expect(views[1]!.target_cents).toBe(1500);
    expect(views[1]!.spent_cents).toBe(1150);
    expect(views[2]!.categories).toEqual([]);
  });

  it.each([
    [1000, 400, { kind: 'left', cents: 600 }],
    [1000, 1000, { kind: 'full' }],
    [1000, 1250, { kind: 'over', cents: 250 }],
    [0, 0, { kind: 'noTarget' }],
    [0, 300, { kind: 'over', cents: 300 }],
  ])('says a target of %i with %i spent stands %j', (target, spent, expected) => {
    expect(standing(target, spent)).toEqual(expected);
  });

  it('moves a category one place and refuses to move past either end', () => {
    expect(moveId([1, 2, 3], 1, -1)).toEqual([2, 1, 3]);
    expect(moveId([1, 2, 3], 1, 1)).toEqual([1, 3, 2]);
    expect(moveId([1, 2, 3], 0, -1)).toBeNull();
    expect(moveId([1, 2, 3], 2, 1)).toBeNull();
  });
});
