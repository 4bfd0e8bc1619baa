// Expenses and recurring expense templates.

import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { invoke, type CommandArgs } from '../client';
import { commandMutation, type MutationContext } from './factory';
import { invalidateExpenseDependents, refreshAfterConfirmImport } from './invalidation';
import { queryKeys } from './keys';

export const useLatestExpense = () =>
  useQuery({ queryKey: queryKeys.latestExpense(), queryFn: () => invoke('get_latest_expense') });

/** Keeps the previous month on screen while the next one loads. */
export const useExpensesByMonth = (year: number, month: number) =>
  useQuery({
    queryKey: queryKeys.expensesByMonth(year, month),
    queryFn: () => invoke('get_expenses', { year, month }),
    placeholderData: keepPreviousData,
  });

export const useRecurringTemplates = () =>
  useQuery({ queryKey: queryKeys.recurringTemplates(), queryFn: () => invoke('get_recurring_templates') });

type WithOptionalAccount<T extends { account_id: number | null }> = Omit<T, 'account_id'> & {
  account_id?: number | null;
};

const refreshExpenses = ({ qc }: MutationContext) => {
  void invalidateExpenseDependents(qc);
};

/** An expense without an account sends `account_id` null. */
export const useCreateExpense = commandMutation<'create_expense', WithOptionalAccount<CommandArgs<'create_expense'>>>(
  'create_expense',
  { toArgs: (input) => ({ ...input, account_id: input.account_id ?? null }), onSuccess: refreshExpenses },
);

export const useUpdateExpense = commandMutation<'update_expense', WithOptionalAccount<CommandArgs<'update_expense'>>>(
  'update_expense',
  { toArgs: (input) => ({ ...input, account_id: input.account_id ?? null }), onSuccess: refreshExpenses },
);

export const useDeleteExpense = commandMutation('delete_expense', { onSuccess: refreshExpenses });

export const useApplyRecurringExpenses = commandMutation('apply_recurring_expenses', { onSuccess: refreshExpenses });

const refreshRecurring = ({ qc }: MutationContext) => {
  void qc.invalidateQueries({ queryKey: queryKeys.recurringTemplates() });
};
export const useCreateRecurringTemplate = commandMutation('create_recurring_template', {
  onSuccess: refreshRecurring,
});
export const useUpdateRecurringTemplate = commandMutation('update_recurring_template', {
  onSuccess: refreshRecurring,
});
export const useDeleteRecurringTemplate = commandMutation('delete_recurring_template', {
  onSuccess: refreshRecurring,
});

// The statement import: the file check, a pasted screenshot, the AI read (its outcome arrives as
// events) and the confirmation, which refreshes the imported expenses' figures and drops the draft.
export const useValidateCcFile = commandMutation('validate_cc_file');
export const useSaveImportClipboardImage = commandMutation('save_import_clipboard_image');
export const useImportCcStatement = commandMutation('import_cc_statement');
export const useConfirmImport = commandMutation('confirm_import', {
  onSuccess: ({ qc }) => refreshAfterConfirmImport(qc),
});
