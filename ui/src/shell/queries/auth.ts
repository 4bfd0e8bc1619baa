// Cloud sign-in, the session, the user profile and avatar, country lists.

import { queryOptions, useQuery, useQueryClient } from '@tanstack/react-query';
import { invoke } from '../client';
import { normaliseError } from '../errors';
import { commandMutation } from './factory';
import { forgetQueries, resetDatasetScope } from './invalidation';
import { queryKeys } from './keys';
import { useBackendEvents } from './events';

export const authSessionQuery = () =>
  queryOptions({
    queryKey: queryKeys.auth.session(),
    queryFn: () => invoke('get_auth_session'),
    staleTime: Infinity,
  });

/**
 * The sign-in state. While mounted it also follows completed sign-ins: the
 * session and active profile are read again and the previous account's own
 * data is dropped.
 */
export function useAuthSession(enabled = true) {
  const qc = useQueryClient();
  useBackendEvents({
    'auth:callback-received': () => {
      void qc.invalidateQueries({ queryKey: queryKeys.auth.session() });
      void qc.invalidateQueries({ queryKey: queryKeys.activeProfile() });
      for (const queryKey of [queryKeys.profile(), queryKeys.userAvatar(), queryKeys.tfsaAccumulatedLimit()]) {
        forgetQueries(qc, { queryKey });
      }
    },
  });
  return useQuery({ ...authSessionQuery(), enabled });
}

export const userProfileQuery = () =>
  queryOptions({ queryKey: queryKeys.profile(), queryFn: () => invoke('get_user_profile') });

/** `retry: false` for the retirement screen's copy, which also enables it only while signed in. */
export const useUserProfile = ({ enabled = true, retry }: { enabled?: boolean; retry?: false } = {}) =>
  useQuery({ ...userProfileQuery(), enabled, ...(retry === false ? { retry: false } : {}) });

export const userAvatarQuery = () =>
  queryOptions({
    queryKey: queryKeys.userAvatar(),
    queryFn: () => invoke('get_user_avatar'),
    staleTime: Infinity,
    retry: false,
  });
export const useUserAvatar = (enabled = true) => useQuery({ ...userAvatarQuery(), enabled });

export const useCountries = () =>
  useQuery({ queryKey: queryKeys.countries(), queryFn: () => invoke('get_countries'), staleTime: Infinity });

export function useSubdivisions(countryCode: string) {
  const code = countryCode.trim();
  return useQuery({
    queryKey: queryKeys.subdivisions(code),
    queryFn: () => invoke('get_subdivisions', { country_code: code }),
    enabled: code !== '',
    staleTime: Infinity,
  });
}

/** Asked only while `enabled` (signed in); a failure is not retried. */
export const useTfsaAccumulatedLimit = (enabled = true) =>
  useQuery({
    queryKey: queryKeys.tfsaAccumulatedLimit(),
    queryFn: () => invoke('get_tfsa_accumulated_limit'),
    enabled,
    retry: false,
  });

export const useStartLogin = commandMutation('start_login');

export const useContinueCloudSession = commandMutation('continue_cloud_session', {
  onSuccess: ({ qc }) => resetDatasetScope(qc),
  onError: ({ qc }, error) => {
    // An ended session must show everywhere at once.
    if (normaliseError(error).type === 'auth') void qc.resetQueries({ queryKey: queryKeys.auth.session() });
  },
});

/** `goToPicker` runs once the cache is emptied; the picker opens at "/picker". */
export function useSignOut(goToPicker: () => unknown) {
  return commandMutation('sign_out', {
    onSuccess: ({ qc }) => {
      resetDatasetScope(qc);
      return goToPicker();
    },
  })();
}

export const useSaveUserProfile = commandMutation('save_user_profile', {
  onSuccess: ({ qc }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.profile() });
    void qc.invalidateQueries({ queryKey: queryKeys.tfsaAccumulatedLimit() });
  },
});

export const useSetUserAvatar = commandMutation('set_user_avatar', {
  onSuccess: ({ qc }, avatar) => {
    qc.setQueryData(queryKeys.userAvatar(), avatar);
  },
});
