// The rows of the recurring screen: expense and income templates in one list.

import type { RecurringExpenseTemplate, RecurringIncomeTemplate } from '../../../types';

interface RowBase {
  id: number;
  name: string;
  /** The category of an expense, the kind of an income. */
  detail: string;
  day: number;
  amount_cents: number;
  active: boolean;
}

export type RecurringRow =
  | (RowBase & { kind: 'expense'; template: RecurringExpenseTemplate })
  | (RowBase & { kind: 'income'; template: RecurringIncomeTemplate });

export interface RowWords {
  /** A category's name; a category no longer in the budget reads as this gives for an unknown id. */
  category: (id: number) => string;
  incomeType: (type: string) => string;
}

/**
 * Both kinds in one list, sorted by name in the interface language's collation; equal names put
 * expenses first, then the older template first.
 */
export function recurringRows(
  expenses: readonly RecurringExpenseTemplate[],
  income: readonly RecurringIncomeTemplate[],
  language: string,
  words: RowWords,
): RecurringRow[] {
  const collator = new Intl.Collator(language);
  const rows: RecurringRow[] = [
    ...expenses.map((template) => ({
      kind: 'expense' as const,
      template,
      id: template.id,
      name: template.merchant,
      detail: words.category(template.budget_category_id),
      day: template.day_of_month,
      amount_cents: template.amount_cents,
      active: template.is_active,
    })),
    ...income.map((template) => ({
      kind: 'income' as const,
      template,
      id: template.id,
      name: template.source_name,
      detail: words.incomeType(template.income_type),
      day: template.day_of_month,
      amount_cents: template.amount_cents,
      active: template.is_active,
    })),
  ];
  return rows.sort(
    (a, b) => collator.compare(a.name, b.name) || (a.kind === b.kind ? 0 : a.kind === 'expense' ? -1 : 1) || a.id - b.id,
  );
}

/** The monthly sum of the active rows of one kind. */
export function activeTotal(rows: readonly RecurringRow[], kind: RecurringRow['kind']): { count: number; cents: number } {
  const active = rows.filter((row) => row.kind === kind && row.active);
  return { count: active.length, cents: active.reduce((sum, row) => sum + row.amount_cents, 0) };
}
