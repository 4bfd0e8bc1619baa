import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import { BudgetScreen } from './BudgetScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../../frame/period', () => ({
  usePeriod: () => ({ year: 2025, month: 3, label: 'March 2025', key: '2025-03', setPeriod: () => {} }),
}));


const group = (id: number, name: string, deleted = false) => ({
  id,
  name,
  sort_order: id,
  created_at: '',
  is_deleted: deleted,
});
const status = (id: number, groupId: number, name: string, target: number, spent: number, deleted = false) => ({
  id,
  group_id: groupId,
  name,
  target_cents: target,
  spent_cents: spent,
  is_deleted: deleted,
});

const MONTH = {
  get_budget_groups_for_month: [group(1, 'Living'), group(2, 'Fun')],
  get_budget_status: [
    status(11, 1, 'Groceries', 600_00, 450_00),
    status(12, 1, 'Phone', 100_00, 100_00),
    status(13, 1, 'Old gym', 50_00, 20_00, true),
    status(21, 2, 'Dining', 200_00, 260_00),
  ],
  get_income_total: { total_cents: 0 },
};

async function renderScreen() {
  const Providers = providers(testClient());
  const wrapper = ({ children }: { children: ReactNode }) => (
    <Providers>
      <ValuesVisibilityProvider>{children}</ValuesVisibilityProvider>
    </Providers>
  );
  render(<BudgetScreen />, { wrapper });
  await waitFor(() => expect(document.querySelector('.ui-skeleton')).toBeNull());
}

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the budget screen', () => {
  it('shows each category’s target, spending and standing, and the month’s totals', async () => {
    answerCommands(MONTH);
    await renderScreen();
    const groceries = screen.getByRole('row', { name: 'Groceries' });
    expect(groceries.textContent).toContain('$600.00');
    expect(groceries.textContent).toContain('$450.00');
    expect(groceries.textContent).toContain('$150.00 left');
    expect(screen.getByRole('row', { name: 'Phone' }).textContent).toContain('Fully spent');
    expect(screen.getByRole('row', { name: 'Dining' }).textContent).toContain('Over by $60.00');
    // A deleted category with spending this month: shown, marked, not editable.
    const gym = screen.getByRole('row', { name: 'Old gym' });
    expect(gym.textContent).toContain('Category archived');
    expect(within(gym).queryAllByRole('button')).toEqual([]);
    // Targets of active categories; spending of all.
    const summary = document.querySelector('.budget__summary')!.textContent!;
    expect(summary).toContain('$900.00');
    expect(summary).toContain('$830.00');
    expect(summary).toContain('$70.00');
  });

  it.each([
    ['under budget', 280_00, 'Remaining', '$70.00', 'Left to spend this month'],
    ['over budget', 420_00, 'Over budget', '$70.00', "Spent beyond this month's targets"],
  ])('names the month’s remainder %s', async (_name, dining, label, amount, caption) => {
    answerCommands({
      ...MONTH,
      get_budget_status: [status(11, 1, 'Groceries', 600_00, 450_00), status(21, 2, 'Dining', 200_00, dining)],
    });
    await renderScreen();
    const card = document.querySelector('.budget__remaining')!;
    expect(card.textContent).toContain(label);
    expect(card.textContent).toContain(amount);
    expect(card.textContent).toContain(caption);
    expect(card.textContent).not.toContain(caption === 'Left to spend this month' ? 'beyond' : 'Left to spend');
  });

  it('saves a target typed in place with Enter and moves a category down', async () => {
    answerCommands({
      ...MONTH,
      update_budget_category: { id: 11, group_id: 1, name: 'Groceries', target_cents: 700_00, sort_order: 0, created_at: '' },
      reorder_budget_categories: [],
    });
    await renderScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Monthly target: Groceries' }));
    const field = screen.getByRole('textbox', { name: 'Monthly target: Groceries' });
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: '700' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(calls('update_budget_category')).toEqual([{ id: 11, name: null, target_cents: 700_00 }]);

    expect((screen.getByRole('button', { name: 'Move Groceries up' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Move Phone down' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move Groceries down' }));
    await settle();
    expect(calls('reorder_budget_categories')).toEqual([{ group_id: 1, category_ids: [12, 11] }]);
  });

  it('asks to empty a group before deleting it, and deletes an empty one after asking', async () => {
    answerCommands({
      ...MONTH,
      get_budget_groups_for_month: [group(1, 'Living'), group(3, 'Empty')],
      delete_budget_group: null,
    });
    await renderScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Delete group: Living' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Delete group: Empty' }));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete group' }));
    await settle();
    expect(calls('delete_budget_group')).toEqual([{ id: 3 }]);
  });

  it('applies the month’s recurring expenses', async () => {
    answerCommands({ ...MONTH, apply_recurring_expenses: [] });
    await renderScreen();
    fireEvent.click(screen.getByRole('button', { name: 'Apply recurring expenses' }));
    await settle();
    expect(calls('apply_recurring_expenses')).toEqual([{ year: 2025, month: 3 }]);
  });

  it('says what to do first when there is no budget', async () => {
    answerCommands({ ...MONTH, get_budget_groups_for_month: [], get_budget_status: [] });
    await renderScreen();
    expect(screen.getByRole('heading', { name: 'No budget yet' })).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Add group' })[1]!);
    const dialog = screen.getByRole('dialog', { name: 'Add budget group' });
    fireEvent.submit(within(dialog).getByLabelText(/Group name/).closest('form')!);
    expect(within(dialog).getByText('Give the group a name.')).toBeTruthy();
  });
});
