import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { IncomeSourceWithLastEntry, RecurringExpenseTemplate, RecurringIncomeTemplate } from '../../../types';
import { RecurringScreen } from './RecurringScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));


function template(id: number, name: string, amount: number, active = true): RecurringIncomeTemplate {
  return {
    id,
    source_id: id,
    source_name: name,
    income_type: 'employment',
    amount_cents: amount,
    day_of_month: 15,
    account_id: null,
    is_active: active,
    created_at: '2025-01-01 00:00:00',
    updated_at: '2025-01-01 00:00:00',
  };
}

function source(id: number, name: string): IncomeSourceWithLastEntry {
  return {
    id,
    name,
    income_type: 'employment',
    last_amount_cents: null,
    last_month: null,
    created_at: '2025-01-01 00:00:00',
    updated_at: '2025-01-01 00:00:00',
  };
}

const NO_EXPENSES = { get_recurring_templates: [], get_budget_groups: [], get_all_budget_categories: [] };

function bill(id: number, merchant: string, amount: number, categoryId = 11, active = true): RecurringExpenseTemplate {
  return {
    id,
    merchant,
    amount_cents: amount,
    budget_category_id: categoryId,
    day_of_month: 1,
    is_active: active,
    created_at: '2025-01-01 00:00:00',
    updated_at: '2025-01-01 00:00:00',
  };
}

const BUDGET = {
  get_budget_groups: [{ id: 1, name: 'Housing', sort_order: 0, created_at: '2025-01-01 00:00:00', is_deleted: false }],
  get_all_budget_categories: [
    { id: 11, group_id: 1, name: 'Rent', target_cents: 150_000, sort_order: 0, created_at: '2025-01-01 00:00:00' },
  ],
};

async function renderScreen(lng: 'en' | 'fr' = 'en') {
  const Providers = providers(testClient(), lng);
  const wrapper = ({ children }: { children: ReactNode }) => (
    <Providers>
      <ValuesVisibilityProvider>{children}</ValuesVisibilityProvider>
    </Providers>
  );
  render(<RecurringScreen />, { wrapper });
  await waitFor(() => expect(document.querySelector('.ui-skeleton')).toBeNull());
}

const names = () =>
  screen
    .getAllByRole('row')
    .slice(1, -1)
    .map((row) => within(row).getAllByRole('cell')[1]!.textContent);

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.clearAllMocks();
});

describe('the recurring screen, income side', () => {
  it.each([
    // The interface language's collation, not the backend's byte order.
    ['en', ['alpha', 'Beta', 'Émile', 'zeta']],
    ['fr', ['alpha', 'Beta', 'Émile', 'zeta']],
  ] as const)('sorts rows by name in %s and counts only active income in the monthly figure', async (lng, order) => {
    answerCommands({
      get_recurring_income_templates: [
        template(1, 'zeta', 100_00),
        template(2, 'Beta', 250_50, false),
        template(3, 'Émile', 1_000_00),
        template(4, 'alpha', 5_00),
      ],
      get_income_sources: [],
      get_accounts: [],
      ...NO_EXPENSES,
    });
    await renderScreen(lng);
    expect(names()).toEqual(order);
    const figure = document.querySelector('.recurring__summary')!.textContent!;
    if (lng === 'en') {
      expect(figure).toContain('$1,105.00');
      expect(figure).toContain('Across 3 income items added automatically');
      expect(screen.getByText(/· 3 income items adding automatically$/)).toBeTruthy();
    } else {
      expect(figure).toMatch(/1\s105,00\s\$/);
      expect(figure).toContain('Sur 3 revenus ajoutés automatiquement');
    }
  });

  it('flips a template with all its current fields, and deletes only after asking', async () => {
    const row = { ...template(7, 'Salary', 2_500_00), account_id: 3, day_of_month: 31 };
    answerCommands({
      get_recurring_income_templates: [row],
      get_income_sources: [],
      get_accounts: [],
      ...NO_EXPENSES,
      update_recurring_income_template: { ...row, is_active: false },
      delete_recurring_income_template: null,
    });
    await renderScreen();
    expect(screen.getByText('Day 31 of each month')).toBeTruthy();

    fireEvent.click(screen.getByRole('switch', { name: 'Record this income automatically: Salary' }));
    await settle();
    expect(calls('update_recurring_income_template')).toEqual([
      { id: 7, source_id: 7, amount_cents: 2_500_00, day_of_month: 31, account_id: 3, is_active: false },
    ]);
    // The switch does not open the row's form.
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Delete recurring item: Salary' }));
    const ask = screen.getByRole('alertdialog');
    expect(ask.textContent).toContain(
      'This stops the $2,500.00 income from being recorded each month. Entries it already created stay on record.',
    );
    expect(calls('delete_recurring_income_template')).toEqual([]);
    fireEvent.click(within(ask).getByRole('button', { name: 'Delete' }));
    await settle();
    expect(calls('delete_recurring_income_template')).toEqual([{ id: 7 }]);
  });

  it('asks for a source first when there is none', async () => {
    answerCommands({ get_recurring_income_templates: [], get_income_sources: [], get_accounts: [], ...NO_EXPENSES });
    await renderScreen();
    expect(screen.getByRole('heading', { name: 'Nothing recurring yet' })).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Add recurring income' })[0]!);
    expect(
      screen.getByText('Add an income source first, then you can schedule it to repeat every month.'),
    ).toBeTruthy();
  });

  it('checks the form before sending, then puts a refusal beside the field it names', async () => {
    answerCommands({
      get_recurring_income_templates: [],
      get_income_sources: [source(1, 'Salary')],
      get_accounts: [],
      ...NO_EXPENSES,
      create_recurring_income_template: () => {
        throw { type: 'validation', field: 'amount_cents', message: 'Amount is too large' };
      },
    });
    await renderScreen();
    fireEvent.click(screen.getAllByRole('button', { name: 'Add recurring income' })[0]!);
    const dialog = screen.getByRole('dialog');
    const day = within(dialog).getByLabelText(/Day of the month/);
    fireEvent.change(day, { target: { value: '' } });
    fireEvent.submit(day.closest('form')!);
    expect(within(dialog).getByText('Amount must be greater than $0')).toBeTruthy();
    expect(within(dialog).getByText('Day of month is required')).toBeTruthy();
    fireEvent.change(day, { target: { value: '32' } });
    fireEvent.submit(day.closest('form')!);
    expect(within(dialog).getByText('Day must be between 1 and 31')).toBeTruthy();
    expect(calls('create_recurring_income_template')).toEqual([]);

    const amount = within(dialog).getByLabelText(/Amount/);
    fireEvent.focus(amount);
    fireEvent.change(amount, { target: { value: '12' } });
    fireEvent.change(day, { target: { value: '1' } });
    fireEvent.submit(day.closest('form')!);
    await settle();
    expect(calls('create_recurring_income_template')).toEqual([
      { source_id: 1, amount_cents: 1200, day_of_month: 1, account_id: null },
    ]);
    const error = within(dialog).getByText('Amount is too large');
    expect(amount.getAttribute('aria-describedby')).toContain(error.id);
  });
});

describe('the recurring screen, expense side', () => {
  it('lists bills beside income by name, with their category and the committed figure of active bills', async () => {
    answerCommands({
      get_recurring_income_templates: [template(1, 'Salary', 3_000_00)],
      get_recurring_templates: [bill(5, 'Rent', 1_500_00), bill(6, 'Gym', 40_00, 11, false), bill(7, 'Old phone', 55_00, 99)],
      get_income_sources: [],
      get_accounts: [],
      ...BUDGET,
    });
    await renderScreen();
    expect(names()).toEqual(['Gym', 'Old phone', 'Rent', 'Salary']);
    const rent = screen.getByRole('row', { name: 'Open Rent' });
    expect(rent.textContent).toContain('Expense');
    expect(rent.textContent).toContain('Rent');
    // A category no longer in the budget.
    expect(screen.getByRole('row', { name: 'Open Old phone' }).textContent).toContain('Uncategorized');
    const committed = document.querySelector('.recurring__committed')!.textContent!;
    expect(committed).toContain('$1,555.00');
    expect(committed).toContain('2 active');
    expect(document.querySelector('.recurring__summary')!.textContent).toContain('$3,000.00');
    expect(screen.getByText(/2 active templates · 1 income item adding automatically/)).toBeTruthy();
  });

  it.each([
    ['en', 'Day 1 of each month', 'Day 15 of each month'],
    ['fr', 'Le 1er de chaque mois', 'Le 15 de chaque mois'],
  ] as const)('names the day of the month in %s, the first as the first', async (lng, first, fifteenth) => {
    answerCommands({
      get_recurring_income_templates: [template(1, 'Salary', 3_000_00)],
      get_recurring_templates: [bill(5, 'Rent', 1_500_00)],
      get_income_sources: [],
      get_accounts: [],
      ...BUDGET,
    });
    await renderScreen(lng);
    const open = lng === 'en' ? 'Open' : 'Ouvrir';
    expect(screen.getByRole('row', { name: `${open} Rent` }).textContent).toContain(first);
    expect(screen.getByRole('row', { name: `${open} Salary` }).textContent).toContain(fifteenth);
  });

  it('pauses a bill with all its fields and asks before deleting it', async () => {
    answerCommands({
      get_recurring_income_templates: [],
      get_recurring_templates: [bill(5, 'Rent', 1_500_00)],
      get_income_sources: [],
      get_accounts: [],
      ...BUDGET,
      update_recurring_template: { ...bill(5, 'Rent', 1_500_00), is_active: false },
      delete_recurring_template: null,
    });
    await renderScreen();
    fireEvent.click(screen.getByRole('switch', { name: 'Record this expense automatically: Rent' }));
    await settle();
    expect(calls('update_recurring_template')).toEqual([
      { id: 5, merchant: 'Rent', amount_cents: 1_500_00, budget_category_id: 11, day_of_month: 1, is_active: false },
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete recurring item: Rent' }));
    const ask = screen.getByRole('alertdialog');
    expect(ask.textContent).toContain('This recurring expense will stop. Expenses already recorded stay.');
    fireEvent.click(within(ask).getByRole('button', { name: 'Delete' }));
    await settle();
    expect(calls('delete_recurring_template')).toEqual([{ id: 5 }]);
    expect(calls('delete_recurring_income_template')).toEqual([]);
  });

  it('checks a new bill before sending and asks for a category first when the budget has none', async () => {
    answerCommands({
      get_recurring_income_templates: [],
      get_income_sources: [],
      get_accounts: [],
      ...NO_EXPENSES,
    });
    await renderScreen();
    fireEvent.click(screen.getAllByRole('button', { name: 'Add recurring expense' })[0]!);
    expect(screen.getByText('Add a budget category first, then you can schedule a bill in it.')).toBeTruthy();
    cleanup();

    answerCommands({
      get_recurring_income_templates: [],
      get_recurring_templates: [],
      get_income_sources: [],
      get_accounts: [],
      ...BUDGET,
      create_recurring_template: bill(9, 'Rent', 1_500_00),
    });
    await renderScreen();
    fireEvent.click(screen.getAllByRole('button', { name: 'Add recurring expense' })[0]!);
    const dialog = screen.getByRole('dialog');
    const merchant = within(dialog).getByLabelText(/Merchant/);
    fireEvent.submit(merchant.closest('form')!);
    expect(within(dialog).getByText('Enter the merchant.')).toBeTruthy();
    expect(within(dialog).getByText('Amount must be greater than $0')).toBeTruthy();
    expect(within(dialog).getByText('Choose a category.')).toBeTruthy();
    expect(calls('create_recurring_template')).toEqual([]);
  });
});
