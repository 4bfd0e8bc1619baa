import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, providers, testClient } from '../../../shell/queries/test-support';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import type { IncomeSourceWithLastEntry, RecurringIncomeTemplate } from '../../../types';
import { RecurringScreen } from './RecurringScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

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
    });
    await renderScreen(lng);
    expect(names()).toEqual(order);
    const figure = document.querySelector('.recurring__summary')!.textContent!;
    if (lng === 'en') {
      expect(figure).toContain('$1,105.00');
      expect(figure).toContain('Across 3 income items added automatically');
      expect(screen.getByText('3 income items adding automatically')).toBeTruthy();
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
    answerCommands({ get_recurring_income_templates: [], get_income_sources: [], get_accounts: [] });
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
