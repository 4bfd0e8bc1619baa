// Income sources, entries, totals and recurring income templates.

import { useQuery } from '@tanstack/react-query';
import { invoke, type CommandArgs } from '../client';
import { commandMutation, type MutationContext } from './factory';
import { invalidateIncomeDependents } from './invalidation';
import { queryKeys } from './keys';

export const useIncomeSources = () =>
  useQuery({ queryKey: queryKeys.incomeSources(), queryFn: () => invoke('get_income_sources') });

export const useIncomeEntriesByMonth = (year: number, month: number) =>
  useQuery({
    queryKey: queryKeys.incomeEntriesByMonth(year, month),
    queryFn: () => invoke('get_income_entries_by_month', { year, month }),
  });

export const useIncomeTotal = (year: number, month: number) =>
  useQuery({
    queryKey: queryKeys.incomeTotal(year, month),
    queryFn: () => invoke('get_income_total', { year, month }),
  });

export const useIncomeSourceYearTotals = (year: number) =>
  useQuery({
    queryKey: queryKeys.incomeSourceYearTotals(year),
    queryFn: () => invoke('get_income_source_year_totals', { year }),
  });

export const useRecurringIncomeTemplates = () =>
  useQuery({
    queryKey: queryKeys.recurringIncomeTemplates(),
    queryFn: () => invoke('get_recurring_income_templates'),
  });

type WithOptionalAccount<T extends { account_id: number | null }> = Omit<T, 'account_id'> & {
  account_id?: number | null;
};
const withAccount = <T extends { account_id?: number | null }>(input: T) => ({
  ...input,
  account_id: input.account_id ?? null,
});

const refreshSources = ({ qc }: MutationContext) => {
  void qc.invalidateQueries({ queryKey: queryKeys.incomeSources() });
};
export const useCreateIncomeSource = commandMutation('create_income_source', { onSuccess: refreshSources });
export const useUpdateIncomeSource = commandMutation('update_income_source', { onSuccess: refreshSources });

export const useDeleteIncomeSource = commandMutation('delete_income_source', {
  onSuccess: ({ qc }) => {
    void invalidateIncomeDependents(qc);
    // Its templates went with it.
    void qc.invalidateQueries({ queryKey: queryKeys.recurringIncomeTemplates() });
  },
});

const refreshIncome = ({ qc }: MutationContext) => {
  void invalidateIncomeDependents(qc);
};
export const useCreateIncomeEntry = commandMutation<
  'create_income_entry',
  WithOptionalAccount<CommandArgs<'create_income_entry'>>
>('create_income_entry', { toArgs: withAccount, onSuccess: refreshIncome });
export const useUpdateIncomeEntry = commandMutation<
  'update_income_entry',
  WithOptionalAccount<CommandArgs<'update_income_entry'>>
>('update_income_entry', { toArgs: withAccount, onSuccess: refreshIncome });
export const useDeleteIncomeEntry = commandMutation('delete_income_entry', { onSuccess: refreshIncome });

const refreshIncomeTemplates = ({ qc }: MutationContext) => {
  void qc.invalidateQueries({ queryKey: queryKeys.recurringIncomeTemplates() });
};
export const useCreateRecurringIncomeTemplate = commandMutation<
  'create_recurring_income_template',
  WithOptionalAccount<CommandArgs<'create_recurring_income_template'>>
>('create_recurring_income_template', { toArgs: withAccount, onSuccess: refreshIncomeTemplates });
export const useUpdateRecurringIncomeTemplate = commandMutation<
  'update_recurring_income_template',
  WithOptionalAccount<CommandArgs<'update_recurring_income_template'>>
>('update_recurring_income_template', { toArgs: withAccount, onSuccess: refreshIncomeTemplates });
export const useDeleteRecurringIncomeTemplate = commandMutation('delete_recurring_income_template', {
  onSuccess: refreshIncomeTemplates,
});
