import { describe, expect, it } from 'vitest';
import { categoryGroups } from './CategoryField';
import { accountIdOf, accountValueOf, NO_ACCOUNT } from '../../../forms/fields';
import { writeRefusal } from '../../../forms/refusal';
import { dayFault, defaultEntryDate, expenseFaults, faultTexts, incomeFaults } from './faults';

describe('the spending forms’ helpers', () => {
  it.each([
    ['', 'recurring.dayRequired'],
    ['   ', 'recurring.dayRequired'],
    ['0', 'recurring.dayRange'],
    ['32', 'recurring.dayRange'],
    ['1.5', 'recurring.dayRange'],
    ['-3', 'recurring.dayRange'],
    ['1', null],
    [' 31 ', null],
  ])('reads the day %j as %s', (text, fault) => {
    expect(dayFault(text)).toBe(fault);
  });

  it('starts a new entry today in the current month and on the first day of any other', () => {
    const now = new Date(2025, 2, 9);
    expect(defaultEntryDate(2025, 3, now)).toBe('2025-03-09');
    expect(defaultEntryDate(2025, 4, now)).toBe('2025-04-01');
    expect(defaultEntryDate(2024, 3, now)).toBe('2024-03-01');
  });

  it('puts a refusal beside the field it names only when the form shows that field', () => {
    const refusal = { type: 'validation', message: 'Too large', field: 'amount_cents' };
    expect(writeRefusal(refusal, ['amount_cents'], 'Failed')).toEqual({ field: 'amount_cents', message: 'Too large' });
    expect(writeRefusal(refusal, ['merchant'], 'Failed')).toEqual({ field: null, message: 'Failed' });
    expect(writeRefusal({ type: 'database', message: 'locked' }, ['amount_cents'], 'Failed')).toEqual({
      field: null,
      message: 'Failed',
    });
    expect(writeRefusal('Command x not found', ['amount_cents'], 'Failed').field).toBeNull();
  });

  it('maps the account picker to the backend’s account and back', () => {
    expect(accountIdOf(NO_ACCOUNT)).toBeNull();
    expect(accountIdOf('7')).toBe(7);
    expect(accountValueOf(null)).toBe(NO_ACCOUNT);
    expect(accountValueOf(undefined)).toBe(NO_ACCOUNT);
    expect(accountValueOf(7)).toBe('7');
  });

  it('groups categories under their groups in budget order and leaves empty groups out', () => {
    const group = (id: number, name: string) => ({ id, name, sort_order: id, created_at: '', is_deleted: false });
    const category = (id: number, group_id: number, name: string) => ({
      id,
      group_id,
      name,
      target_cents: 100,
      sort_order: id,
      created_at: '',
    });
    expect(
      categoryGroups(
        [group(2, 'Living'), group(1, 'Housing'), group(3, 'Empty')],
        [category(10, 1, 'Rent'), category(20, 2, 'Groceries'), category(21, 2, 'Phone')],
      ),
    ).toEqual([
      {
        label: 'Living',
        options: [
          { value: '20', label: 'Groceries' },
          { value: '21', label: 'Phone' },
        ],
      },
      { label: 'Housing', options: [{ value: '10', label: 'Rent' }] },
    ]);
  });
});

describe('the faults the spending forms share', () => {
  it('names every missing part of an expense, and none of a complete one', () => {
    expect(expenseFaults({ merchant: '  ', amount: 0, categoryId: '' })).toEqual({
      merchant: 'expenses.merchantRequired',
      amount_cents: 'expenses.amountRequired',
      budget_category_id: 'expenses.categoryRequired',
    });
    expect(expenseFaults({ merchant: 'Metro', amount: 1, categoryId: '4' })).toEqual({});
  });

  it('names every missing part of an income, and turns keys into texts', () => {
    const faults = incomeFaults({ sourceId: '', amount: -5 });
    expect(faults).toEqual({ source_id: 'income.sourceRequired', amount_cents: 'validation.amountPositive' });
    expect(faultTexts((key) => `«${key}»`, faults)).toEqual({
      source_id: '«income.sourceRequired»',
      amount_cents: '«validation.amountPositive»',
    });
    expect(incomeFaults({ sourceId: '3', amount: 1 })).toEqual({});
  });
});
