import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import { useQuery, type QueryClient, type QueryKey, type UseMutationResult } from '@tanstack/react-query';
import { invoke } from '../transport';
import * as q from './index';
import { aiConfigKey, queryKeys } from './keys';
import { answerCommands, isInvalidated, providers, testClient } from './test-support';

vi.mock('../transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
});

// One cached entry of every family, some families twice so that a refresh
// of one member is told from a refresh of the family.
const SEEDS: Record<string, QueryKey> = {
  budgetGroups: queryKeys.budgetGroups(),
  budgetGroupsMarch: queryKeys.budgetGroupsForMonth(2025, 3),
  budgetCategories1: queryKeys.budgetCategories(1),
  budgetCategories2: queryKeys.budgetCategories(2),
  budgetStatusMarch: queryKeys.budgetStatus(2025, 3),
  budgetStatusApril: queryKeys.budgetStatus(2025, 4),
  allBudgetCategories: queryKeys.allBudgetCategories(),
  systemBudgetTemplates: queryKeys.systemBudgetTemplates(),
  latestExpense: queryKeys.latestExpense(),
  expensesMarch: queryKeys.expensesByMonth(2025, 3),
  accounts: queryKeys.accounts(),
  assets: queryKeys.assets(),
  budgetSummary: queryKeys.budgetSummary(2025, 3),
  topBudgetCategories: queryKeys.topBudgetCategories(2025, 3),
  netWorthCurrent: queryKeys.netWorthCurrent(),
  netWorthSnapshotsRecent: queryKeys.netWorthSnapshotsRecent(),
  spendingBreakdown: queryKeys.spendingBreakdown(2025, 3),
  netWorthHistory: queryKeys.netWorthHistory('6m'),
  onboardingStatus: queryKeys.onboardingStatus(),
  datasets: queryKeys.datasets(),
  activeProfile: queryKeys.activeProfile(),
  incomeSources: queryKeys.incomeSources(),
  incomeEntries: queryKeys.incomeEntriesByMonth(2025, 3),
  incomeTotal: queryKeys.incomeTotal(2025, 3),
  incomeYearTotals: queryKeys.incomeSourceYearTotals(2025),
  spendingTrends: queryKeys.spendingTrends(6),
  trendsInsight: queryKeys.trendsInsight(6, 'en', '1-abc'),
  yearlySummary: queryKeys.yearlySummary(2025),
  projectionInput: queryKeys.projectionInput(),
  recurringTemplates: queryKeys.recurringTemplates(),
  recurringIncomeTemplates: queryKeys.recurringIncomeTemplates(),
  chatConversations: queryKeys.chatConversations('budget-helper'),
  healthSummary: queryKeys.financialHealthSummary(),
  healthDetail: queryKeys.financialHealthDetail(),
  retirementPension: queryKeys.retirementPension(),
  retirementTaxRate: queryKeys.retirementPensionTaxRate(),
  profile: queryKeys.profile(),
  tfsa: queryKeys.tfsaAccumulatedLimit(),
  projects: queryKeys.projects(),
  contributions7: queryKeys.projectContributions(7),
  contributions8: queryKeys.projectContributions(8),
  advice7: queryKeys.projectAdvice(7),
  advice8: queryKeys.projectAdvice(8),
  thumbnails: queryKeys.projectThumbnails(),
  savedTotals: queryKeys.projectSavedTotals(),
  earmarks3: queryKeys.accountEarmarks(3),
  earmarks4: queryKeys.accountEarmarks(4),
  projectsSummary: queryKeys.savingsProjectsSummary(),
  suggestedAllocation: queryKeys.suggestedAllocation(),
  projectPace: queryKeys.projectPace(),
  maintenance: queryKeys.maintenance(),
  maintenanceVehicle5: queryKeys.maintenanceVehicle(5),
  maintenanceHistory5: queryKeys.maintenanceHistory(5),
  aiConfig: aiConfigKey,
};

function seededClient(): QueryClient {
  const qc = testClient();
  for (const key of Object.values(SEEDS)) qc.setQueryData(key, ['seed']);
  return qc;
}

function invalidatedSeeds(qc: QueryClient): string[] {
  return Object.entries(SEEDS)
    .filter(([, key]) => isInvalidated(qc, key))
    .map(([name]) => name)
    .sort();
}

const EXPENSE = ['latestExpense', 'expensesMarch'];
const STATUS = ['budgetStatusMarch', 'budgetStatusApril'];
const HEALTH = ['healthSummary', 'healthDetail'];
const TRENDS = ['spendingTrends', 'trendsInsight'];
const ACCOUNT_FIGURES = ['accounts', 'netWorthCurrent', 'netWorthSnapshotsRecent', ...HEALTH, 'yearlySummary'];
const INCOME = [
  'incomeSources',
  'incomeEntries',
  'incomeTotal',
  'incomeYearTotals',
  ...ACCOUNT_FIGURES,
  'budgetSummary',
  'topBudgetCategories',
];
/** Everything an expense written anywhere refreshes. */
const EXPENSE_FIGURES = [
  ...EXPENSE,
  ...STATUS,
  ...ACCOUNT_FIGURES,
  'budgetSummary',
  'topBudgetCategories',
  'spendingBreakdown',
  ...TRENDS,
];
const CATEGORY_WRITE = [...STATUS, ...TRENDS, 'allBudgetCategories', 'budgetSummary'];
const BUDGET = ['budgetGroups', 'budgetGroupsMarch', 'budgetCategories1', 'budgetCategories2', ...CATEGORY_WRITE];
const CONTRIBUTION_7_3 = [
  'projects',
  'savedTotals',
  'projectsSummary',
  'projectPace',
  'suggestedAllocation',
  'contributions7',
  'advice7',
  'earmarks3',
];

const category = { id: 9, group_id: 1, name: 'Food', target_cents: 100, sort_order: 0, created_at: '' };
const contribution = (project_id: number, account_id: number) => ({
  id: 1,
  project_id,
  account_id,
  amount_cents: 100,
  source: 'manual',
  date: '2025-03-01',
  created_at: '',
});

interface WriteCase {
  name: string;
  hook: () => UseMutationResult<unknown, unknown, never>;
  input: unknown;
  answers: Record<string, unknown>;
  expected: string[];
}

const cases: WriteCase[] = [
  { name: 'create_expense', hook: q.useCreateExpense as never, input: {}, answers: { create_expense: {} },
    expected: EXPENSE_FIGURES },
  { name: 'delete_income_entry', hook: q.useDeleteIncomeEntry as never, input: { id: 1 }, answers: { delete_income_entry: null },
    expected: INCOME },
  { name: 'delete_income_source', hook: q.useDeleteIncomeSource as never, input: { id: 1 }, answers: { delete_income_source: null },
    expected: [...INCOME, 'recurringIncomeTemplates'] },
  { name: 'create_income_source', hook: q.useCreateIncomeSource as never, input: {}, answers: { create_income_source: {} },
    expected: ['incomeSources'] },
  { name: 'create_account', hook: q.useCreateAccount as never, input: {}, answers: { create_account: {} },
    expected: ACCOUNT_FIGURES },
  { name: 'update_account', hook: q.useUpdateAccount as never, input: {}, answers: { update_account: {} },
    expected: ['accounts', ...HEALTH] },
  { name: 'delete_account', hook: q.useDeleteAccount as never, input: { id: 1 }, answers: { delete_account: null },
    expected: [...ACCOUNT_FIGURES, 'recurringIncomeTemplates'] },
  { name: 'update_asset_value', hook: q.useUpdateAssetValue as never, input: {}, answers: { update_asset_value: {} },
    expected: ['assets', 'netWorthCurrent', 'netWorthSnapshotsRecent', 'yearlySummary'] },
  { name: 'update_asset', hook: q.useUpdateAsset as never, input: {}, answers: { update_asset: {} }, expected: ['assets'] },
  { name: 'create_budget_group', hook: q.useCreateBudgetGroup as never, input: {}, answers: { create_budget_group: {} },
    expected: ['budgetGroups', 'budgetGroupsMarch'] },
  { name: 'update_budget_category', hook: q.useUpdateBudgetCategory as never, input: { id: 9 },
    answers: { update_budget_category: category }, expected: ['budgetCategories1', ...CATEGORY_WRITE] },
  { name: 'delete_budget_category of an unnamed group', hook: q.useDeleteBudgetCategory as never, input: { id: 9 },
    answers: { delete_budget_category: null }, expected: ['budgetCategories1', 'budgetCategories2', ...CATEGORY_WRITE] },
  { name: 'reorder_budget_categories', hook: q.useReorderBudgetCategories as never, input: { group_id: 2, category_ids: [] },
    answers: { reorder_budget_categories: [] }, expected: ['budgetCategories2', ...STATUS] },
  { name: 'apply_system_template', hook: q.useApplySystemTemplate as never, input: { templateId: 'canadian-starter' },
    answers: { apply_system_template: {} }, expected: BUDGET },
  { name: 'import_budget_template, cancelled', hook: q.useImportBudgetTemplate as never, input: undefined,
    answers: { import_budget_template: null }, expected: [] },
  { name: 'import_budget_template, applied', hook: q.useImportBudgetTemplate as never, input: undefined,
    answers: { import_budget_template: { groups_created: 1 } }, expected: BUDGET },
  { name: 'apply_recurring_expenses', hook: q.useApplyRecurringExpenses as never, input: { year: 2025, month: 3 },
    answers: { apply_recurring_expenses: [] }, expected: EXPENSE_FIGURES },
  { name: 'update_recurring_template', hook: q.useUpdateRecurringTemplate as never, input: {},
    answers: { update_recurring_template: {} }, expected: ['recurringTemplates'] },
  { name: 'create_recurring_income_template', hook: q.useCreateRecurringIncomeTemplate as never, input: {},
    answers: { create_recurring_income_template: {} }, expected: ['recurringIncomeTemplates'] },
  { name: 'set_emergency_fund_target', hook: q.useSetEmergencyFundTarget as never, input: { months: 3 },
    answers: { set_emergency_fund_target: null }, expected: HEALTH },
  { name: 'create_project', hook: q.useCreateProject as never, input: {}, answers: { create_project: { id: 7 } },
    expected: ['projects', 'projectsSummary', 'projectPace', 'suggestedAllocation', 'advice7'] },
  { name: 'reorder_projects', hook: q.useReorderProjects as never, input: { project_ids: [] },
    answers: { reorder_projects: [] }, expected: ['projects', 'suggestedAllocation'] },
  { name: 'archive_project', hook: q.useArchiveProject as never, input: { id: 7 }, answers: { archive_project: {} },
    expected: ['projects', 'earmarks3', 'earmarks4', 'projectsSummary', 'projectPace', 'suggestedAllocation'] },
  { name: 'set_project_image', hook: q.useSetProjectImage as never, input: {}, answers: { set_project_image: {} },
    expected: ['thumbnails'] },
  { name: 'skip_suggested_allocation_for_month', hook: q.useSkipSuggestedAllocation as never, input: undefined,
    answers: { skip_suggested_allocation_for_month: '2025-03' }, expected: ['suggestedAllocation'] },
  { name: 'create_project_contribution', hook: q.useCreateProjectContribution as never,
    input: { project_id: 7, account_id: 3, amount_cents: 100, date: '2025-03-01' },
    answers: { create_project_contribution: contribution(7, 3) }, expected: CONTRIBUTION_7_3 },
  { name: 'confirm_project_allocations', hook: q.useConfirmProjectAllocations as never, input: { allocations: [] },
    answers: { confirm_project_allocations: [contribution(7, 3), contribution(8, 3)] },
    expected: [...CONTRIBUTION_7_3, 'contributions8', 'advice8'] },
  { name: 'delete_project_contribution', hook: q.useDeleteProjectContribution as never, input: { id: 1 },
    answers: { delete_project_contribution: contribution(8, 4) },
    expected: [
      'projects',
      'savedTotals',
      'projectsSummary',
      'projectPace',
      'suggestedAllocation',
      'contributions8',
      'advice8',
      'earmarks4',
    ] },
  { name: 'save_user_profile', hook: q.useSaveUserProfile as never, input: {}, answers: { save_user_profile: {} },
    expected: ['profile', 'tfsa'] },
  { name: 'create_dataset', hook: q.useCreateDataset as never, input: undefined, answers: { create_dataset: {} },
    expected: ['datasets'] },
  { name: 'rename_dataset', hook: q.useRenameDataset as never, input: { datasetId: 'default', label: 'Home' },
    answers: { rename_dataset: {} }, expected: ['datasets', 'activeProfile'] },
  { name: 'start_login', hook: q.useStartLogin as never, input: { entry: 'SignIn' }, answers: { start_login: null },
    expected: [] },
  { name: 'export_budget_template', hook: q.useExportBudgetTemplate as never, input: undefined,
    answers: { export_budget_template: { path: '/x.json' } }, expected: [] },
  { name: 'delete_vehicle', hook: q.useDeleteVehicle as never, input: { id: 5 }, answers: { delete_vehicle: null },
    expected: ['maintenance', 'maintenanceVehicle5'] },
];

describe('a write refreshes exactly its families', () => {
  it.each(cases)('$name', async ({ hook, input, answers, expected }) => {
    const qc = seededClient();
    answerCommands(answers);
    const { result } = renderHook(hook, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync(input as never));
    expect(invalidatedSeeds(qc)).toEqual([...new Set(expected)].sort());
  });

  it('a failed write refreshes nothing', async () => {
    const qc = seededClient();
    vi.mocked(invoke).mockRejectedValue({ type: 'validation', message: 'Merchant name is required' });
    const { result } = renderHook(q.useCreateExpense, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync({} as never).catch(() => undefined));
    expect(invalidatedSeeds(qc)).toEqual([]);
  });

  it.each([
    { name: 'pension', hook: q.useRetirementPensionSetting, cmd: 'set_retirement_pension_cents', args: { cents: 1200 }, seed: 'retirementPension' },
    { name: 'tax rate', hook: q.useRetirementPensionTaxRateSetting, cmd: 'set_retirement_pension_tax_rate_percent', args: { percent: 1200 }, seed: 'retirementTaxRate' },
  ])('a retirement $name setting saves and refreshes that setting only', async ({ hook, cmd, args, seed }) => {
    const qc = seededClient();
    answerCommands({ [cmd]: null });
    const { result } = renderHook(hook, { wrapper: providers(qc) });
    await act(() => result.current.save.mutateAsync(1200));
    expect(vi.mocked(invoke)).toHaveBeenCalledWith(cmd, args);
    expect(invalidatedSeeds(qc)).toEqual([seed]);
  });

  it('clearing the pension tax rate refreshes that setting only', async () => {
    const qc = seededClient();
    answerCommands({ clear_retirement_pension_tax_rate_percent: null });
    const { result } = renderHook(q.useRetirementPensionTaxRateSetting, { wrapper: providers(qc) });
    await act(() => result.current.clear.mutateAsync());
    expect(invalidatedSeeds(qc)).toEqual(['retirementTaxRate']);
  });
});

describe('refreshes of writes that screens invoke directly', () => {
  it('a confirmed import refreshes the expense figures and drops the saved draft', async () => {
    const qc = seededClient();
    localStorage.setItem(q.IMPORT_DRAFT_KEY, '{"rows":[]}');
    await q.refreshAfterConfirmImport(qc);
    expect(invalidatedSeeds(qc)).toEqual([...new Set(EXPENSE_FIGURES)].sort());
    expect(localStorage.getItem(q.IMPORT_DRAFT_KEY)).toBeNull();
  });

  // An expense made by hand, imported, applied from the templates or created from the chat: the
  // same figures change, so the same keys refresh.
  const hookRefresh = (hook: () => UseMutationResult<unknown, unknown, never>, answers: Record<string, unknown>) =>
    async (qc: QueryClient) => {
      answerCommands(answers);
      const { result } = renderHook(hook, { wrapper: providers(qc) });
      await act(() => result.current.mutateAsync({} as never));
    };
  it.each([
    { name: 'create_expense', refresh: hookRefresh(q.useCreateExpense as never, { create_expense: {} }) },
    { name: 'confirm_import', refresh: hookRefresh(q.useConfirmImport as never, { confirm_import: {} }) },
    {
      name: 'apply_recurring_expenses',
      refresh: hookRefresh(q.useApplyRecurringExpenses as never, { apply_recurring_expenses: [] }),
    },
    { name: 'the chat’s create_expense', refresh: (qc: QueryClient) => q.refreshAfterChatAction(qc, 'create_expense') },
  ])('$name refreshes the expense figures', async ({ refresh }) => {
    const qc = seededClient();
    await refresh(qc);
    expect(invalidatedSeeds(qc)).toEqual([...new Set(EXPENSE_FIGURES)].sort());
  });

  it.each([
    { action: 'update_balance', expected: ['accounts', 'netWorthCurrent'] },
    { action: 'create_account', expected: ['accounts'] },
    { action: 'update_asset_value', expected: ['assets', 'netWorthCurrent'] },
    { action: 'create_expense', expected: EXPENSE_FIGURES },
    {
      action: 'batch_actions',
      expected: [
        ...EXPENSE_FIGURES,
        'budgetGroups',
        'budgetGroupsMarch',
        'budgetCategories1',
        'budgetCategories2',
        'allBudgetCategories',
        'assets',
      ],
    },
    {
      action: 'create_budget_category',
      expected: ['budgetGroups', 'budgetGroupsMarch', 'budgetCategories1', 'budgetCategories2', 'allBudgetCategories', ...STATUS, 'budgetSummary', 'topBudgetCategories'],
    },
    { action: 'constructor', expected: [] },
  ])('a confirmed chat action $action', async ({ action, expected }) => {
    const qc = seededClient();
    await q.refreshAfterChatAction(qc, action);
    expect(invalidatedSeeds(qc)).toEqual([...new Set(expected)].sort());
  });

  it('AI credential writes refresh the provider settings, awaitably', async () => {
    const qc = seededClient();
    await q.refreshAiConfig(qc);
    expect(invalidatedSeeds(qc)).toEqual(['aiConfig']);
  });

  it('a new conversation refreshes its agent’s list', async () => {
    const qc = seededClient();
    await q.refreshAfterNewConversation(qc, 'budget-helper');
    expect(invalidatedSeeds(qc)).toEqual(['chatConversations']);
  });
});

describe('resetDatasetScope', () => {
  beforeEach(() => {
    localStorage.setItem(q.IMPORT_DRAFT_KEY, 'draft');
    localStorage.setItem(q.FINANCE_ONBOARDING_DISMISSED_KEY, 'true');
    localStorage.setItem(q.CAR_ONBOARDING_DISMISSED_KEY, 'true');
    localStorage.setItem(q.ONBOARDING_STEP_KEY, 'import');
    localStorage.setItem(q.ONBOARDING_DRAFT_KEY, '{"assets":{"name":"Chalet"}}');
  });

  function Accounts() {
    const { data } = useQuery({ queryKey: queryKeys.accounts(), queryFn: () => invoke<string[]>('get_accounts') });
    return <p>{data ? data.join(', ') : 'loading'}</p>;
  }

  it('empties the cache, refetches what is on screen and forgets the dataset’s drafts', async () => {
    const qc = testClient();
    answerCommands({ get_accounts: ['old chequing'] });
    render(<Accounts />, { wrapper: providers(qc) });
    await screen.findByText('old chequing');
    qc.setQueryData(queryKeys.assets(), ['old house']);
    qc.getMutationCache().build(qc, { mutationKey: ['create_asset'] });

    let answerNew!: (v: string[]) => void;
    vi.mocked(invoke).mockImplementationOnce(() => new Promise((r) => (answerNew = r as never)));
    const real = localStorage;
    vi.stubGlobal('localStorage', {
      getItem: (key: string) => real.getItem(key),
      removeItem: (key: string) => {
        if (key === q.IMPORT_DRAFT_KEY) throw new DOMException('denied', 'SecurityError');
        real.removeItem(key);
      },
    });
    act(() => q.resetDatasetScope(qc));

    expect(await screen.findByText('loading')).toBeTruthy();
    expect(qc.getQueryCache().find({ queryKey: queryKeys.assets() })).toBeUndefined();
    expect(qc.getMutationCache().getAll()).toHaveLength(0);
    await act(async () => answerNew(['new chequing']));
    expect(await screen.findByText('new chequing')).toBeTruthy();
    // The first removal failed; the others still happened.
    expect(localStorage.getItem(q.IMPORT_DRAFT_KEY)).toBe('draft');
    expect(localStorage.getItem(q.FINANCE_ONBOARDING_DISMISSED_KEY)).toBeNull();
    expect(localStorage.getItem(q.CAR_ONBOARDING_DISMISSED_KEY)).toBeNull();
    expect(localStorage.getItem(q.ONBOARDING_STEP_KEY)).toBeNull();
    expect(localStorage.getItem(q.ONBOARDING_DRAFT_KEY)).toBeNull();
  });

  it('drops an answer that was still on its way from the old dataset', async () => {
    const qc = testClient();
    let answerOld!: (v: string[]) => void;
    vi.mocked(invoke).mockImplementationOnce(() => new Promise((r) => (answerOld = r as never)));
    render(<Accounts />, { wrapper: providers(qc) });
    await waitFor(() => expect(invoke).toHaveBeenCalledTimes(1));

    answerCommands({ get_accounts: ['new chequing'] });
    act(() => q.resetDatasetScope(qc));
    await screen.findByText('new chequing');
    await act(async () => answerOld(['old chequing']));
    expect(screen.getByText('new chequing')).toBeTruthy();
    expect(screen.queryByText('old chequing')).toBeNull();
  });

  it('runs after a restored backup (but not a cancelled one) and before the restart of a reset', async () => {
    const qc = seededClient();
    q.afterImportBackup(qc, false);
    expect(qc.getQueryData(queryKeys.accounts())).toEqual(['seed']);
    q.afterImportBackup(qc, true);
    expect(qc.getQueryCache().getAll()).toHaveLength(0);
    expect(localStorage.getItem(q.IMPORT_DRAFT_KEY)).toBeNull();

    const again = seededClient();
    localStorage.setItem(q.FINANCE_ONBOARDING_DISMISSED_KEY, 'true');
    const restart = vi.fn(() => {
      expect(again.getQueryCache().getAll()).toHaveLength(0);
      expect(localStorage.getItem(q.FINANCE_ONBOARDING_DISMISSED_KEY)).toBeNull();
    });
    await q.afterDeleteAllData(again, restart);
    expect(restart).toHaveBeenCalledOnce();
  });
});

describe('refreshVehicle', () => {
  const vehicle = (id: number, odometer_km: number) => ({ vehicle: { id, odometer_km }, tasks: [] });

  it('patches the one vehicle into the garage without reading the garage again', async () => {
    const qc = seededClient();
    qc.setQueryData(queryKeys.maintenance(), [vehicle(4, 100), vehicle(5, 200)]);
    answerCommands({ get_vehicle: vehicle(5, 900) });
    await q.refreshVehicle(qc, 5);
    expect(qc.getQueryData(queryKeys.maintenance())).toEqual([vehicle(4, 100), vehicle(5, 900)]);
    expect(qc.getQueryData(queryKeys.maintenanceVehicle(5))).toEqual(vehicle(5, 900));
    expect(invalidatedSeeds(qc)).toEqual(['maintenance', 'maintenanceHistory5', 'maintenanceVehicle5']);
  });

  it('reads the garage again when the vehicle cannot be read', async () => {
    const qc = seededClient();
    vi.mocked(invoke).mockRejectedValue({ type: 'database', message: 'Vehicle not found' });
    await q.refreshVehicle(qc, 5);
    expect(qc.getQueryData(queryKeys.maintenance())).toEqual(['seed']);
    expect(invalidatedSeeds(qc)).toEqual(['maintenance', 'maintenanceHistory5', 'maintenanceVehicle5']);
  });
});
