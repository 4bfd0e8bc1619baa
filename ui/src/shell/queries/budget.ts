// Budget groups and categories, month status, dashboard figures, templates.

import { keepPreviousData, queryOptions, useQuery } from '@tanstack/react-query';
import { invoke } from '../client';
import { commandMutation, type MutationContext } from './factory';
import { invalidateBudget, invalidateCategoryDependents } from './invalidation';
import { families, queryKeys } from './keys';

const TOP_CATEGORY_LIMIT = 5;

export const useBudgetGroups = () =>
  useQuery({ queryKey: queryKeys.budgetGroups(), queryFn: () => invoke('get_budget_groups') });

/** Keeps the previous month on screen while the next one loads. */
export const useBudgetGroupsForMonth = (year: number, month: number) =>
  useQuery({
    queryKey: queryKeys.budgetGroupsForMonth(year, month),
    queryFn: () => invoke('get_budget_groups_for_month', { year, month }),
    placeholderData: keepPreviousData,
  });

export const useBudgetCategories = (groupId: number) =>
  useQuery({
    queryKey: queryKeys.budgetCategories(groupId),
    queryFn: () => invoke('get_budget_categories', { group_id: groupId }),
  });

export const budgetStatusQuery = (year: number, month: number) =>
  queryOptions({
    queryKey: queryKeys.budgetStatus(year, month),
    queryFn: () => invoke('get_budget_status', { year, month }),
    placeholderData: keepPreviousData,
  });
export const useBudgetStatus = (year: number, month: number) => useQuery(budgetStatusQuery(year, month));

export const useAllBudgetCategories = () =>
  useQuery({ queryKey: queryKeys.allBudgetCategories(), queryFn: () => invoke('get_all_budget_categories') });

export const useSystemBudgetTemplates = () =>
  useQuery({ queryKey: queryKeys.systemBudgetTemplates(), queryFn: () => invoke('list_system_templates') });

/** The group and category names come in `locale`'s language. */
export const useSystemBudgetTemplateDetail = (templateId: string, locale: 'en' | 'fr') =>
  useQuery({
    queryKey: queryKeys.systemBudgetTemplateDetail(templateId, locale),
    queryFn: () => invoke('get_system_template_detail', { template_id: templateId, locale }),
    enabled: templateId !== '',
  });

export const useBudgetSummary = (year: number, month: number) =>
  useQuery({
    queryKey: queryKeys.budgetSummary(year, month),
    queryFn: () => invoke('get_budget_summary', { year, month }),
  });

export const useTopBudgetCategories = (year: number, month: number) =>
  useQuery({
    queryKey: queryKeys.topBudgetCategories(year, month),
    queryFn: () => invoke('get_top_budget_categories', { year, month, limit: TOP_CATEGORY_LIMIT }),
  });

export const useSpendingBreakdown = (year: number, month: number) =>
  useQuery({
    queryKey: queryKeys.spendingBreakdown(year, month),
    queryFn: () => invoke('get_spending_breakdown', { year, month }),
  });

// --- Groups

const refreshGroups = ({ qc }: MutationContext) => {
  void qc.invalidateQueries({ queryKey: queryKeys.budgetGroups() });
};
export const useCreateBudgetGroup = commandMutation('create_budget_group', { onSuccess: refreshGroups });
export const useUpdateBudgetGroup = commandMutation('update_budget_group', { onSuccess: refreshGroups });
export const useDeleteBudgetGroup = commandMutation('delete_budget_group', { onSuccess: refreshGroups });

// --- Categories

/** A category write refreshes its group's list; without a known group, every group's. */
function refreshCategoryWrite(qc: MutationContext['qc'], groupId: number | undefined) {
  void qc.invalidateQueries({
    queryKey: groupId === undefined ? families.budgetCategories : queryKeys.budgetCategories(groupId),
  });
  void qc.invalidateQueries({ queryKey: families.budgetStatus });
  void invalidateCategoryDependents(qc);
}

export const useCreateBudgetCategory = commandMutation('create_budget_category', {
  onSuccess: ({ qc }, category) => refreshCategoryWrite(qc, category.group_id),
});

/** `name` and `target_cents` left out are sent as null (unchanged). */
export const useUpdateBudgetCategory = commandMutation<
  'update_budget_category',
  { id: number; name?: string | null; target_cents?: number | null }
>('update_budget_category', {
  toArgs: ({ id, name, target_cents }) => ({ id, name: name ?? null, target_cents: target_cents ?? null }),
  onSuccess: ({ qc }, category) => refreshCategoryWrite(qc, category.group_id),
});

/** The command answers nothing, so the screen names the category's group. */
export const useDeleteBudgetCategory = commandMutation<'delete_budget_category', { id: number; group_id?: number }>(
  'delete_budget_category',
  {
    toArgs: ({ id }) => ({ id }),
    onSuccess: ({ qc }, _result, { group_id }) => refreshCategoryWrite(qc, group_id),
  },
);

export const useReorderBudgetCategories = commandMutation('reorder_budget_categories', {
  onSuccess: ({ qc }, _result, { group_id }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.budgetCategories(group_id) });
    void qc.invalidateQueries({ queryKey: families.budgetStatus });
  },
});

// --- Templates

export interface TargetOverride {
  groupName: string;
  categoryName: string;
  targetCents: number;
}

/**
 * Overrides with no entries are left out of the arguments. The groups and
 * categories are created with names in `locale`'s language, the one the
 * overrides name them in.
 */
export const useApplySystemTemplate = commandMutation<
  'apply_system_template',
  { templateId: string; locale: 'en' | 'fr'; overrides?: readonly TargetOverride[] }
>('apply_system_template', {
  toArgs: ({ templateId, locale, overrides }) =>
    overrides && overrides.length > 0
      ? {
          template_id: templateId,
          locale,
          overrides: overrides.map((o) => ({
            group_name: o.groupName,
            category_name: o.categoryName,
            target_cents: o.targetCents,
          })),
        }
      : { template_id: templateId, locale },
  onSuccess: ({ qc }) => {
    void invalidateBudget(qc);
  },
});

/** A cancelled file dialog answers null and changes nothing. */
export const useImportBudgetTemplate = commandMutation('import_budget_template', {
  onSuccess: ({ qc }, result) => {
    if (result !== null) void invalidateBudget(qc);
  },
});

export const useExportBudgetTemplate = commandMutation('export_budget_template');
