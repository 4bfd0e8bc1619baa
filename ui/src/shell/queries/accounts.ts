// Accounts, passive assets and net worth.

import { queryOptions, useQuery } from '@tanstack/react-query';
import { invoke } from '../client';
import type { NetWorthPeriod } from '../../types';
import { commandMutation, type MutationContext } from './factory';
import { invalidateAccountFigures, invalidateAssetFigures } from './invalidation';
import { queryKeys } from './keys';

const DEFAULT_RECENT_SNAPSHOTS = 12;

export const accountsQuery = () =>
  queryOptions({ queryKey: queryKeys.accounts(), queryFn: () => invoke('get_accounts') });
export const useAccounts = () => useQuery(accountsQuery());

export const useAssets = () => useQuery({ queryKey: queryKeys.assets(), queryFn: () => invoke('get_assets') });

export const useNetWorthCurrent = () =>
  useQuery({ queryKey: queryKeys.netWorthCurrent(), queryFn: () => invoke('get_current_net_worth') });

/** The limit is not part of the key: one list of recent snapshots is cached. */
export const useNetWorthSnapshotsRecent = (limit = DEFAULT_RECENT_SNAPSHOTS) =>
  useQuery({
    queryKey: queryKeys.netWorthSnapshotsRecent(),
    queryFn: () => invoke('get_recent_net_worth_snapshots', { limit }),
  });

export const useNetWorthHistory = (period: NetWorthPeriod) =>
  useQuery({
    queryKey: queryKeys.netWorthHistory(period),
    queryFn: () => invoke('get_net_worth_history', { period }),
  });

export const useNetWorthChange = (period: NetWorthPeriod) =>
  useQuery({
    queryKey: queryKeys.netWorthChange(period),
    queryFn: () => invoke('get_net_worth_change', { period }),
  });

const refreshAccountFigures = ({ qc }: MutationContext) => {
  void invalidateAccountFigures(qc);
};
export const useCreateAccount = commandMutation('create_account', { onSuccess: refreshAccountFigures });
export const useUpdateAccountBalance = commandMutation('update_account_balance', {
  onSuccess: refreshAccountFigures,
});

export const useUpdateAccount = commandMutation('update_account', {
  onSuccess: ({ qc }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.accounts() });
    void qc.invalidateQueries({ queryKey: queryKeys.financialHealth() });
  },
});

export const useDeleteAccount = commandMutation('delete_account', {
  onSuccess: ({ qc }) => {
    void invalidateAccountFigures(qc);
    void qc.invalidateQueries({ queryKey: queryKeys.recurringIncomeTemplates() });
  },
});

const refreshAssetFigures = ({ qc }: MutationContext) => {
  void invalidateAssetFigures(qc);
};
export const useCreateAsset = commandMutation('create_asset', { onSuccess: refreshAssetFigures });
export const useUpdateAssetValue = commandMutation('update_asset_value', { onSuccess: refreshAssetFigures });
export const useDeleteAsset = commandMutation('delete_asset', { onSuccess: refreshAssetFigures });

export const useUpdateAsset = commandMutation('update_asset', {
  onSuccess: ({ qc }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.assets() });
  },
});
