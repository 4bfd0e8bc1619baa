import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllBudgetCategories, useBudgetGroups } from '../../../shell/queries';
import type { BudgetCategory, BudgetGroup } from '../../../types';
import { PickerField, type PickerGroup } from '../../../forms/fields';

/** The active categories under their groups' names, in budget order; groups without categories are left out. */
export function categoryGroups(groups: readonly BudgetGroup[], categories: readonly BudgetCategory[]): PickerGroup[] {
  return groups
    .map((group) => ({
      label: group.name,
      options: categories
        .filter((c) => c.group_id === group.id)
        .map((c) => ({ value: String(c.id), label: c.name })),
    }))
    .filter((group) => group.options.length > 0);
}

/** The budget's categories grouped for a picker, and whether there are any. */
export function useCategoryChoices() {
  const groups = useBudgetGroups();
  const categories = useAllBudgetCategories();
  const choices = useMemo(
    () => categoryGroups(groups.data ?? [], categories.data ?? []),
    [groups.data, categories.data],
  );
  return { choices, ready: groups.isSuccess && categories.isSuccess, categories: categories.data ?? [] };
}

export interface CategoryFieldProps {
  choices: PickerGroup[];
  value: string;
  onChange: (value: string) => void;
  error?: string;
}

/** The budget category an expense or a recurring expense counts against. */
export function CategoryField({ choices, value, onChange, error }: CategoryFieldProps) {
  const { t } = useTranslation();
  return (
    <PickerField
      label={t('common.category')}
      required
      placeholder={t('expenses.selectCategory')}
      value={value}
      onChange={onChange}
      error={error}
      options={choices}
    />
  );
}
