// Datasets (profiles), the active profile and onboarding.

import { queryOptions, useQuery } from '@tanstack/react-query';
import { invoke } from '../client';
import type { OnboardingStatus } from '../../types';
import { commandMutation, type MutationContext } from './factory';
import { resetDatasetScope } from './invalidation';
import { queryKeys } from './keys';

export const datasetsQuery = () =>
  queryOptions({ queryKey: queryKeys.datasets(), queryFn: () => invoke('list_datasets') });
export const activeProfileQuery = () =>
  queryOptions({ queryKey: queryKeys.activeProfile(), queryFn: () => invoke('get_active_profile') });
export const activeDatasetIdQuery = () =>
  queryOptions({ queryKey: queryKeys.activeDatasetId(), queryFn: () => invoke('get_active_dataset_id') });
export const onboardingStatusQuery = () =>
  queryOptions({ queryKey: queryKeys.onboardingStatus(), queryFn: () => invoke('check_onboarding_status') });

export const useDatasets = () => useQuery(datasetsQuery());
export const useActiveProfile = () => useQuery(activeProfileQuery());
export const useActiveDatasetId = () => useQuery(activeDatasetIdQuery());
export const useOnboardingStatus = () => useQuery(onboardingStatusQuery());

/** Opens a dataset and passes the picker; everything cached belonged to the old one. */
export const useSelectDataset = commandMutation('select_dataset', {
  run: async (input) => {
    await invoke('select_dataset', input);
    return invoke('mark_picker_passed');
  },
  onSuccess: ({ qc }) => resetDatasetScope(qc),
});

export const useCreateDataset = commandMutation('create_dataset', {
  onSuccess: ({ qc }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.datasets() });
  },
});

// The picker redraws from both lists, so these complete only once both are fresh.
function refetchDatasetsAndProfile({ qc }: MutationContext) {
  return Promise.all([
    qc.invalidateQueries({ queryKey: queryKeys.datasets() }),
    qc.invalidateQueries({ queryKey: queryKeys.activeProfile() }),
  ]);
}

export const useRenameDataset = commandMutation<'rename_dataset', { datasetId: string; label: string }>(
  'rename_dataset',
  {
    toArgs: ({ datasetId, label }) => ({ dataset_id: datasetId, label }),
    onSuccess: refetchDatasetsAndProfile,
  },
);

export const useDeleteDataset = commandMutation('delete_dataset', { onSuccess: refetchDatasetsAndProfile });

export const useCompleteOnboarding = commandMutation('complete_onboarding', {
  onSuccess: ({ qc }) => {
    qc.setQueryData<OnboardingStatus>(queryKeys.onboardingStatus(), {
      needs_onboarding: false,
      setup_incomplete: true,
    });
    void qc.invalidateQueries({ queryKey: queryKeys.onboardingStatus() });
  },
});
