// Backup, restore and the delete-everything reset of the open profile.

import { useQuery } from '@tanstack/react-query';
import { restartProcess } from '../addons';
import { invoke } from '../client';
import { commandMutation } from './factory';
import { afterDeleteAllData, afterImportBackup } from './invalidation';
import { queryKeys } from './keys';

/** False in a shell that has no file dialog to open (the browser shell outside tests). */
export const useCanChooseFiles = () =>
  useQuery({ queryKey: queryKeys.canChooseFiles(), queryFn: () => invoke('can_choose_files'), staleTime: Infinity });

/** A cancelled save dialog answers null. */
export const useExportBackup = commandMutation('export_backup');

/** True when a backup replaced the data: everything cached belonged to the old data. */
export const useImportBackup = commandMutation('import_backup', {
  onSuccess: ({ qc }, restored) => afterImportBackup(qc, restored),
});

/** The data was deleted, but the application could not start again. */
export class RestartFailedError extends Error {
  constructor(readonly cause: unknown) {
    super('restart failed');
  }
}

/**
 * Empties the open profile, then restarts the application. A restart that works
 * never answers; one that fails ends the mutation with a RestartFailedError
 * (the data is gone either way).
 */
export const useDeleteAllData = commandMutation('delete_all_data', {
  onSuccess: ({ qc }) =>
    afterDeleteAllData(qc, () =>
      restartProcess().catch((cause: unknown) => {
        throw new RestartFailedError(cause);
      }),
    ),
});
