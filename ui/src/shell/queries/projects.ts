// Savings projects, contributions, suggestions, pace, earmarks, images and advice.

import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { backendLocale, invoke } from '../client';
import { commandMutation, type MutationContext } from './factory';
import { invalidateContributionDependents } from './invalidation';
import { families, queryKeys } from './keys';

export const useProjects = () =>
  useQuery({ queryKey: queryKeys.projects(), queryFn: () => invoke('get_projects') });

export const useProjectContributions = (projectId: number, enabled = true) =>
  useQuery({
    queryKey: queryKeys.projectContributions(projectId),
    queryFn: () => invoke('get_project_contributions', { project_id: projectId }),
    enabled,
  });

export interface ProjectAdviceRequest {
  projectName: string;
  remainingCents: number;
  requiredMonthlyCents: number;
  actualMonthlyCents: number | null;
  monthsToTarget: number | null;
}

/**
 * AI-written advice for one project. It is never fetched by itself: the
 * screen calls `refetch()` when the user asks, and it is never retried.
 */
export function useProjectAdvice(projectId: number, request: ProjectAdviceRequest) {
  const { i18n } = useTranslation();
  return useQuery({
    queryKey: queryKeys.projectAdvice(projectId),
    queryFn: () =>
      invoke('generate_project_advice', {
        project_name: request.projectName,
        remaining_cents: request.remainingCents,
        required_monthly_cents: request.requiredMonthlyCents,
        actual_monthly_cents: request.actualMonthlyCents,
        months_to_target: request.monthsToTarget,
        locale: backendLocale(i18n.language),
      }),
    enabled: false,
    staleTime: Infinity,
    retry: false,
  });
}

export const useProjectThumbnails = () =>
  useQuery({
    queryKey: queryKeys.projectThumbnails(),
    queryFn: () => invoke('get_project_thumbnails'),
    staleTime: Infinity,
    refetchOnWindowFocus: false,
  });

export const useProjectSavedTotals = () =>
  useQuery({ queryKey: queryKeys.projectSavedTotals(), queryFn: () => invoke('get_project_saved_totals') });

export const useAccountEarmarks = (accountId: number) =>
  useQuery({
    queryKey: queryKeys.accountEarmarks(accountId),
    queryFn: () => invoke('get_account_earmark_breakdown', { account_id: accountId }),
  });

export const useSavingsProjectsSummary = () =>
  useQuery({
    queryKey: queryKeys.savingsProjectsSummary(),
    queryFn: () => invoke('get_savings_projects_summary'),
  });

export const useSuggestedAllocation = () =>
  useQuery({ queryKey: queryKeys.suggestedAllocation(), queryFn: () => invoke('get_suggested_allocation') });

export const useProjectPace = () =>
  useQuery({ queryKey: queryKeys.projectPace(), queryFn: () => invoke('get_project_pace') });

// --- Writes

/** Editing a project marks its advice stale; the AI is asked nothing until the user asks. */
function refreshProject({ qc }: MutationContext, projectId: number) {
  for (const queryKey of [
    queryKeys.projects(),
    queryKeys.savingsProjectsSummary(),
    queryKeys.projectPace(),
    queryKeys.suggestedAllocation(),
    queryKeys.projectAdvice(projectId),
  ]) {
    void qc.invalidateQueries({ queryKey });
  }
}

export const useCreateProject = commandMutation('create_project', {
  onSuccess: (ctx, project) => refreshProject(ctx, project.id),
});
export const useUpdateProject = commandMutation('update_project', {
  onSuccess: (ctx, project) => refreshProject(ctx, project.id),
});

export const useReorderProjects = commandMutation('reorder_projects', {
  onSuccess: ({ qc }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.projects() });
    void qc.invalidateQueries({ queryKey: queryKeys.suggestedAllocation() });
  },
});

export const useArchiveProject = commandMutation('archive_project', {
  onSuccess: ({ qc }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.projects() });
    void qc.invalidateQueries({ queryKey: families.accountEarmarks });
    void qc.invalidateQueries({ queryKey: queryKeys.savingsProjectsSummary() });
    void qc.invalidateQueries({ queryKey: queryKeys.projectPace() });
    void qc.invalidateQueries({ queryKey: queryKeys.suggestedAllocation() });
  },
});

const refreshThumbnails = ({ qc }: MutationContext) => {
  void qc.invalidateQueries({ queryKey: queryKeys.projectThumbnails() });
};
/** Checks a picked picture's type and size before it is stored; answers the file's name. */
export const useValidateProjectImage = commandMutation('validate_project_image');
export const useSetProjectImage = commandMutation('set_project_image', { onSuccess: refreshThumbnails });
export const useRemoveProjectImage = commandMutation('remove_project_image', { onSuccess: refreshThumbnails });

const refreshSuggestion = ({ qc }: MutationContext) => {
  void qc.invalidateQueries({ queryKey: queryKeys.suggestedAllocation() });
};
export const useSkipSuggestedAllocation = commandMutation('skip_suggested_allocation_for_month', {
  onSuccess: refreshSuggestion,
});
export const useClearSuggestedAllocationSkip = commandMutation('clear_suggested_allocation_skip', {
  onSuccess: refreshSuggestion,
});

export const useCreateProjectContribution = commandMutation('create_project_contribution', {
  onSuccess: ({ qc }, _created, sent) => {
    void invalidateContributionDependents(qc, [sent]);
  },
});

export const useConfirmProjectAllocations = commandMutation('confirm_project_allocations', {
  onSuccess: ({ qc }, created) => {
    void invalidateContributionDependents(qc, created);
  },
});

export const useDeleteProjectContribution = commandMutation('delete_project_contribution', {
  onSuccess: ({ qc }, deleted) => {
    void invalidateContributionDependents(qc, [deleted]);
  },
});
