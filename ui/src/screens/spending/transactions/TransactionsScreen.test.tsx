import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { Expense } from '../../../types';
import { TransactionsScreen } from './TransactionsScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../../frame/period', () => ({
  usePeriod: () => ({ year: 2025, month: 3, label: 'March 2025', key: '2025-03', setPeriod: () => {} }),
}));
vi.mock('@tanstack/react-router', () => ({
  Link: ({ to, children }: { to: string; children: ReactNode }) => <a href={to}>{children}</a>,
}));


function expense(id: number, merchant: string, amount: number, extra: Partial<Expense> = {}): Expense {
  return {
    id,
    merchant,
    amount_cents: amount,
    budget_category_id: 11,
    account_id: null,
    date: '2025-03-0' + id,
    source: 'manual',
    created_at: '2025-03-01 00:00:00',
    ...extra,
  };
}

const BUDGET = {
  get_budget_groups: [{ id: 1, name: 'Living', sort_order: 0, created_at: '', is_deleted: false }],
  get_all_budget_categories: [
    { id: 11, group_id: 1, name: 'Groceries', target_cents: 60_000, sort_order: 0, created_at: '' },
    { id: 12, group_id: 1, name: 'Dining', target_cents: 20_000, sort_order: 1, created_at: '' },
  ],
  get_accounts: [
    {
      id: 3,
      name: 'Chequing',
      institution: '',
      account_type: 'chequing',
      currency: 'CAD',
      balance_cents: 100_000,
      created_at: '',
      updated_at: '',
    },
  ],
};

async function renderScreen(lng: 'en' | 'fr' = 'en') {
  const Providers = providers(testClient(), lng);
  const wrapper = ({ children }: { children: ReactNode }) => (
    <Providers>
      <ValuesVisibilityProvider>{children}</ValuesVisibilityProvider>
    </Providers>
  );
  render(<TransactionsScreen />, { wrapper });
  await waitFor(() => expect(document.querySelector('.ui-skeleton')).toBeNull());
}

const merchants = () =>
  screen
    .getAllByRole('row')
    .slice(1, -1)
    .map((row) => within(row).getAllByRole('cell')[2]!.querySelector('.spending-name')!.textContent);

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the transactions screen', () => {
  it('shows the month with its sources, then narrows it by search and category', async () => {
    answerCommands({
      ...BUDGET,
      get_expenses: [
        expense(3, 'Metro', 45_10, { account_id: 3 }),
        expense(2, 'Pizzeria', 30_00, { budget_category_id: 12, source: 'recurring' }),
        expense(1, 'IGA', 20_00, { source: 'import' }),
      ],
    });
    await renderScreen();
    expect(merchants()).toEqual(['Metro', 'Pizzeria', 'IGA']);
    expect(screen.getByRole('row', { name: 'Open expense “Metro”' }).textContent).toContain('Chequing');
    expect(screen.getByRole('row', { name: 'Open expense “IGA”' }).textContent).toContain('Not linked');
    expect(screen.getByTitle('This expense was recorded from a recurring template.').textContent).toBe('Recurring');
    expect(screen.getByTitle('This expense came from an imported statement.').textContent).toBe('Imported');
    expect(screen.getByText('3 expenses')).toBeTruthy();

    fireEvent.change(screen.getByRole('searchbox', { name: 'Search merchants' }), { target: { value: 'dining' } });
    expect(merchants()).toEqual(['Pizzeria']);
    expect(screen.getByText('1 expense')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search merchants' }), { target: { value: 'nothing' } });
    expect(screen.getByRole('heading', { name: 'No expenses match your search' })).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Clear filters' })[0]!);
    expect(merchants()).toEqual(['Metro', 'Pizzeria', 'IGA']);
  });

  it('deletes the selected expenses after asking, and says how many went', async () => {
    answerCommands({
      ...BUDGET,
      get_expenses: [expense(3, 'Metro', 45_10, { account_id: 3 }), expense(2, 'Pizzeria', 30_00), expense(1, 'IGA', 20_00)],
      delete_expense: null,
    });
    await renderScreen();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select expense “Metro”' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Select expense “IGA”' }));
    expect(screen.getByText('2 selected')).toBeTruthy();
    expect(document.querySelector('.ui-bulk-bar')!.textContent).toContain('$65.10');
    // Selecting does not open the row's form.
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(within(document.querySelector('.ui-bulk-bar') as HTMLElement).getByRole('button', { name: 'Delete' }));
    const ask = screen.getByRole('alertdialog');
    expect(ask.textContent).toContain('2 expenses will be deleted, and any account balances they changed will be put back.');
    expect(calls('delete_expense')).toEqual([]);
    fireEvent.click(within(ask).getByRole('button', { name: 'Delete' }));
    await settle();
    await settle();
    expect(calls('delete_expense')).toEqual([{ id: 3 }, { id: 1 }]);
  });

  it.each([
    ['en', ['Metro'], 'This expense will be deleted, and any account balance it changed will be put back.'],
    ['en', ['IGA'], "This expense will be deleted. It isn't linked to an account, so no balance changes."],
    ['en', ['Pizzeria', 'IGA'], '2 expenses will be deleted. None of them is linked to an account, so no balance changes.'],
    ['fr', ['Metro'], 'Cette dépense sera supprimée, et le solde de compte qu’elle a modifié sera rétabli.'],
    ['fr', ['IGA'], 'Cette dépense sera supprimée. Elle n’est liée à aucun compte, donc aucun solde ne change.'],
    ['fr', ['Pizzeria', 'IGA'], '2 dépenses seront supprimées. Aucune n’est liée à un compte, donc aucun solde ne change.'],
  ] as const)('in %s, deleting %j promises a balance back only for an expense linked to an account', async (lng, picked, said) => {
    answerCommands({
      ...BUDGET,
      get_expenses: [expense(3, 'Metro', 45_10, { account_id: 3 }), expense(2, 'Pizzeria', 30_00), expense(1, 'IGA', 20_00)],
    });
    await renderScreen(lng);
    for (const merchant of picked)
      fireEvent.click(screen.getByRole('checkbox', { name: lng === 'en' ? `Select expense “${merchant}”` : `Sélectionner la dépense « ${merchant} »` }));
    const bar = document.querySelector('.ui-bulk-bar') as HTMLElement;
    fireEvent.click(within(bar).getByRole('button', { name: lng === 'en' ? 'Delete' : 'Supprimer' }));
    expect(screen.getByRole('alertdialog').textContent).toContain(said);
  });

  it('checks the form before sending and puts a refusal beside its field', async () => {
    answerCommands({
      ...BUDGET,
      get_expenses: [],
      create_expense: () => {
        throw { type: 'validation', message: 'Amount is too large', field: 'amount_cents' };
      },
    });
    await renderScreen();
    expect(screen.getByRole('heading', { name: 'No expenses this month' })).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Add expense' })[0]!);
    const dialog = screen.getByRole('dialog');
    const merchant = within(dialog).getByLabelText(/Merchant/);
    expect(document.activeElement).toBe(merchant);
    fireEvent.submit(merchant.closest('form')!);
    expect(within(dialog).getByText('Enter the merchant.')).toBeTruthy();
    expect(within(dialog).getByText('Amount must be greater than $0')).toBeTruthy();
    expect(within(dialog).getByText('Choose a category.')).toBeTruthy();
    expect(calls('create_expense')).toEqual([]);
  });

  it('saves no expense while its date field shows a date it refused, and saves the date once it reads', async () => {
    answerCommands({ ...BUDGET, get_expenses: [expense(3, 'Metro', 45_10)], update_expense: (args: object) => args });
    await renderScreen();
    fireEvent.click(screen.getByRole('row', { name: 'Open expense “Metro”' }));
    const dialog = screen.getByRole('dialog');
    const date = within(dialog).getByRole('combobox', { name: /^Date/ }) as HTMLInputElement;
    fireEvent.change(date, { target: { value: 'Sept 31, 2025' } });
    fireEvent.keyDown(date, { key: 'Enter' });
    fireEvent.submit(date.closest('form')!);
    await settle();
    expect(calls('update_expense')).toEqual([]);
    expect(document.activeElement).toBe(date);
    expect(within(dialog).getByRole('alert').textContent).toBe('Type the date as 2026-01-05 or Jan 5, 2026.');

    fireEvent.change(date, { target: { value: 'Mar 4, 2025' } });
    fireEvent.keyDown(date, { key: 'Enter' });
    fireEvent.submit(date.closest('form')!);
    await waitFor(() => expect(calls('update_expense')).toHaveLength(1));
    expect(calls('update_expense')[0]).toMatchObject({ date: '2025-03-04' });
  });

  it('sends the reader to the budget when there is no category to spend against', async () => {
    answerCommands({ ...BUDGET, get_budget_groups: [], get_all_budget_categories: [], get_expenses: [] });
    await renderScreen();
    expect(
      screen.getByText(
        'Every expense counts against a budget category. Add your categories first, then record what you spend.',
      ),
    ).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Set up the budget' }).getAttribute('href')).toBe('/spending/budget');
    expect((screen.getByRole('button', { name: 'Add expense' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
