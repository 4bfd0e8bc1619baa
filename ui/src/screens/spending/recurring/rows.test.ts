import { describe, expect, it } from 'vitest';
import type { RecurringExpenseTemplate, RecurringIncomeTemplate } from '../../../types';
import { activeTotal, recurringRows } from './rows';

const bill = (id: number, merchant: string, amount: number, active = true): RecurringExpenseTemplate => ({
  id,
  merchant,
  amount_cents: amount,
  budget_category_id: 1,
  day_of_month: 3,
  is_active: active,
  created_at: '',
  updated_at: '',
});

const pay = (id: number, name: string, amount: number, active = true): RecurringIncomeTemplate => ({
  id,
  source_id: id,
  source_name: name,
  income_type: 'employment',
  amount_cents: amount,
  day_of_month: 15,
  account_id: null,
  is_active: active,
  created_at: '',
  updated_at: '',
});

const words = { category: (id: number) => `category ${id}`, incomeType: (type: string) => `kind ${type}` };

describe('the recurring rows', () => {
  it('sorts both kinds by name in the language’s collation, expenses first on equal names', () => {
    const rows = recurringRows(
      [bill(2, 'zeta', 1), bill(1, 'Émile', 1), bill(3, 'Same', 1)],
      [pay(1, 'alpha', 1), pay(2, 'Same', 1)],
      'fr',
      words,
    );
    expect(rows.map((r) => `${r.kind}:${r.name}`)).toEqual([
      'income:alpha',
      'expense:Émile',
      'expense:Same',
      'income:Same',
      'expense:zeta',
    ]);
    expect(rows[1]!.detail).toBe('category 1');
    expect(rows[0]!.detail).toBe('kind employment');
  });

  it('sums only the active rows of one kind', () => {
    const rows = recurringRows([bill(1, 'a', 100), bill(2, 'b', 250, false)], [pay(1, 'c', 999)], 'en', words);
    expect(activeTotal(rows, 'expense')).toEqual({ count: 1, cents: 100 });
    expect(activeTotal(rows, 'income')).toEqual({ count: 1, cents: 999 });
  });
});
