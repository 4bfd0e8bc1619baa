// What a write refreshes. Writes that touch the same figures share a named
// group; each group returns a promise that settles when its refetches have,
// which callers await only where the screen must wait for fresh data.

import type { QueryClient, QueryFilters, QueryKey } from '@tanstack/react-query';
import { invoke } from '../client';
import type { ChatActionType, ProjectContribution, VehicleWithTasks } from '../../types';
import { aiConfigKey, families, queryKeys } from './keys';

/** Local-storage entries that belong to the open dataset; they go when it changes. */
export const IMPORT_DRAFT_KEY = 'tavio:import-draft.v1';
export const FINANCE_ONBOARDING_DISMISSED_KEY = 'finance.onboarding.dismissed';
export const CAR_ONBOARDING_DISMISSED_KEY = 'car.onboarding.dismissed';
/** Set once the garage has shown a car's whole schedule (a step of the car checklist). */
export const SCHEDULE_REVIEWED_KEY = 'car.onboarding.scheduleReviewed';
/** The set-up's step shown last, so a visit to another page comes back to it. */
export const ONBOARDING_STEP_KEY = 'finance.onboarding.step';
/** What the set-up's account and asset forms hold, so leaving the set-up any way keeps it. */
export const ONBOARDING_DRAFT_KEY = 'finance.onboarding.draft';
const DATASET_STORAGE_KEYS = [
  IMPORT_DRAFT_KEY,
  FINANCE_ONBOARDING_DISMISSED_KEY,
  CAR_ONBOARDING_DISMISSED_KEY,
  SCHEDULE_REVIEWED_KEY,
  ONBOARDING_STEP_KEY,
  ONBOARDING_DRAFT_KEY,
];

/** Removes one local-storage entry; a storage that refuses is ignored. */
export function removeStoredItem(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // Storage disabled or full: nothing to forget then.
  }
}

function invalidateAll(qc: QueryClient, keys: readonly QueryKey[]): Promise<void> {
  return Promise.all(keys.map((queryKey) => qc.invalidateQueries({ queryKey }))).then(() => undefined);
}

/**
 * The insight is only marked stale: its key holds the digest of the figures, so
 * new figures ask for a new insight once they have arrived, and asking now would
 * write one about the figures being replaced.
 */
export function invalidateTrends(qc: QueryClient): Promise<void> {
  return Promise.all([
    invalidateAll(qc, [families.spendingTrends]),
    qc.invalidateQueries({ queryKey: families.trendsInsight, refetchType: 'none' }),
  ]).then(() => undefined);
}

export function invalidateCategoryDependents(qc: QueryClient): Promise<void> {
  return Promise.all([
    invalidateTrends(qc),
    invalidateAll(qc, [queryKeys.allBudgetCategories(), families.budgetSummary]),
  ]).then(() => undefined);
}

export function invalidateBudget(qc: QueryClient): Promise<void> {
  return Promise.all([
    invalidateAll(qc, [queryKeys.budgetGroups(), families.budgetCategories, families.budgetStatus]),
    invalidateCategoryDependents(qc),
  ]).then(() => undefined);
}

/**
 * The one refresh after the expense figures changed: an expense written, deleted, imported,
 * applied from the recurring templates or created from the chat.
 */
export function invalidateExpenseDependents(qc: QueryClient): Promise<void> {
  return Promise.all([
    invalidateAll(qc, [
      queryKeys.expenses(),
      families.budgetStatus,
      queryKeys.financialHealth(),
      queryKeys.accounts(),
      queryKeys.netWorthCurrent(),
      queryKeys.netWorthSnapshotsRecent(),
      families.budgetSummary,
      families.topBudgetCategories,
      families.spendingBreakdown,
      families.yearlySummary,
    ]),
    invalidateTrends(qc),
  ]).then(() => undefined);
}

export function invalidateIncomeDependents(qc: QueryClient): Promise<void> {
  return invalidateAll(qc, [
    queryKeys.incomeSources(),
    families.incomeEntriesByMonth,
    families.incomeTotal,
    families.incomeSourceYearTotals,
    queryKeys.financialHealth(),
    queryKeys.accounts(),
    queryKeys.netWorthCurrent(),
    queryKeys.netWorthSnapshotsRecent(),
    families.budgetSummary,
    families.topBudgetCategories,
    families.yearlySummary,
  ]);
}

// The yearly summary's gain for the current year ends at the live net worth, so every
// write that moves a balance or a value refreshes it too.
export function invalidateAccountFigures(qc: QueryClient): Promise<void> {
  return invalidateAll(qc, [
    queryKeys.accounts(),
    queryKeys.netWorthCurrent(),
    queryKeys.netWorthSnapshotsRecent(),
    queryKeys.financialHealth(),
    families.yearlySummary,
  ]);
}

export function invalidateAssetFigures(qc: QueryClient): Promise<void> {
  return invalidateAll(qc, [
    queryKeys.assets(),
    queryKeys.netWorthCurrent(),
    queryKeys.netWorthSnapshotsRecent(),
    families.yearlySummary,
  ]);
}

type ContributionRef = Pick<ProjectContribution, 'project_id' | 'account_id'>;

export function invalidateContributionDependents(
  qc: QueryClient,
  contributions: readonly ContributionRef[],
): Promise<void> {
  const projectIds = [...new Set(contributions.map((c) => c.project_id))];
  const accountIds = [...new Set(contributions.map((c) => c.account_id))];
  return invalidateAll(qc, [
    queryKeys.projects(),
    queryKeys.projectSavedTotals(),
    queryKeys.savingsProjectsSummary(),
    queryKeys.projectPace(),
    // Saved totals change what is left to suggest; the month's suggested rows settle it.
    queryKeys.suggestedAllocation(),
    ...projectIds.flatMap((id) => [queryKeys.projectContributions(id), queryKeys.projectAdvice(id)]),
    ...accountIds.map((id) => queryKeys.accountEarmarks(id)),
  ]);
}

/**
 * Reads one vehicle again and patches it into the cached garage list, so the
 * list does not refetch every vehicle after a service log. When the vehicle
 * cannot be read the list is simply fetched again.
 */
export async function refreshVehicle(qc: QueryClient, vehicleId: number): Promise<void> {
  let fresh: VehicleWithTasks | undefined;
  try {
    fresh = await invoke('get_vehicle', { id: vehicleId });
  } catch {
    fresh = undefined;
  }
  const pending: Promise<unknown>[] = [];
  if (fresh) {
    const answer = fresh;
    qc.setQueryData<VehicleWithTasks[]>(queryKeys.maintenance(), (list) =>
      list?.map((entry) => (entry.vehicle.id === vehicleId ? answer : entry)),
    );
    qc.setQueryData(queryKeys.maintenanceVehicle(vehicleId), answer);
    pending.push(qc.invalidateQueries({ queryKey: queryKeys.maintenance(), refetchType: 'none' }));
  } else {
    pending.push(qc.invalidateQueries({ queryKey: queryKeys.maintenance() }));
  }
  pending.push(
    qc.invalidateQueries({ queryKey: queryKeys.maintenanceVehicle(vehicleId) }),
    qc.invalidateQueries({ queryKey: queryKeys.maintenanceHistory(vehicleId) }),
  );
  await Promise.all(pending);
}

/**
 * Drops cached results: unused ones leave the cache, those on screen are
 * emptied in place so their components see it and fetch again.
 */
export function forgetQueries(qc: QueryClient, filters: QueryFilters = {}): void {
  const cache = qc.getQueryCache();
  for (const query of cache.findAll(filters)) {
    if (query.getObserversCount() === 0) cache.remove(query);
  }
  void qc.resetQueries(filters);
}

const scopeResetListeners = new WeakMap<QueryClient, Set<() => void>>();

/**
 * Runs `fn` each time the dataset scope of `qc` is reset (another dataset, a restored backup,
 * the reset of all data): state kept outside the cache, such as an open chat, starts over too.
 * Answers the unsubscription.
 */
export function onDatasetScopeReset(qc: QueryClient, fn: () => void): () => void {
  let set = scopeResetListeners.get(qc);
  if (!set) scopeResetListeners.set(qc, (set = new Set()));
  const entry = () => fn();
  set.add(entry);
  return () => {
    set.delete(entry);
  };
}

/**
 * Forgets everything that belongs to the open dataset and signed-in account:
 * every cached query and mutation, and the dataset's local drafts. Mounted
 * screens go back to loading and fetch from the new dataset at once; an answer
 * still in flight from the old dataset is dropped.
 */
export function resetDatasetScope(qc: QueryClient): void {
  for (const fn of [...(scopeResetListeners.get(qc) ?? [])]) fn();
  void qc.cancelQueries();
  qc.getMutationCache().clear();
  forgetQueries(qc);
  for (const key of DATASET_STORAGE_KEYS) removeStoredItem(key);
}

// ---------------------------------------------------------------------------
// Writes that screens invoke directly refresh through these.

/** After `confirm_import`: the imported expenses' figures, then the draft goes. */
export function refreshAfterConfirmImport(qc: QueryClient): Promise<void> {
  const done = invalidateExpenseDependents(qc);
  removeStoredItem(IMPORT_DRAFT_KEY);
  return done;
}

/** After saving or clearing AI credentials; screens await it before reporting success. */
export function refreshAiConfig(qc: QueryClient): Promise<void> {
  return qc.invalidateQueries({ queryKey: aiConfigKey });
}

/** After `send_chat_message` started a new conversation for an agent. */
export function refreshAfterNewConversation(qc: QueryClient, agentId: string): Promise<void> {
  return qc.invalidateQueries({ queryKey: queryKeys.chatConversations(agentId) });
}

// What a confirmed chat action changes beside the expense figures; the actions that can write an
// expense (a batch holds any of the others) refresh those through invalidateExpenseDependents too.
const CHAT_ACTIONS_WRITING_EXPENSES: ReadonlySet<ChatActionType> = new Set(['create_expense', 'batch_actions']);
const CHAT_ACTION_FAMILIES: Record<ChatActionType, readonly string[]> = {
  create_expense: [],
  create_budget_category: [
    'budget-groups',
    'budget-categories',
    'all-budget-categories',
    'budget-status',
    'budget-summary',
    'top-budget-categories',
  ],
  batch_actions: [
    'budget-groups',
    'budget-categories',
    'all-budget-categories',
    'accounts',
    'net-worth-current',
    'assets',
  ],
  update_balance: ['accounts', 'net-worth-current'],
  create_account: ['accounts'],
  update_asset_value: ['assets', 'net-worth-current'],
};

/** After a confirmed chat action: the expense figures when it can change them, then its families, one after the other. */
export async function refreshAfterChatAction(qc: QueryClient, actionType: string): Promise<void> {
  if (!Object.hasOwn(CHAT_ACTION_FAMILIES, actionType)) return;
  const action = actionType as ChatActionType;
  if (CHAT_ACTIONS_WRITING_EXPENSES.has(action)) await invalidateExpenseDependents(qc);
  for (const family of CHAT_ACTION_FAMILIES[action]) await qc.invalidateQueries({ queryKey: [family] });
}

/** After `import_backup`: a restored database replaces everything this dataset held. */
export function afterImportBackup(qc: QueryClient, restored: boolean): void {
  if (restored) resetDatasetScope(qc);
}

/** After `delete_all_data`: nothing of the old data survives, then the app restarts. */
export async function afterDeleteAllData(qc: QueryClient, restart: () => unknown): Promise<void> {
  resetDatasetScope(qc);
  await restart();
}
