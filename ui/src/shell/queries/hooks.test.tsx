import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { UseMutationResult } from '@tanstack/react-query';
import { notify } from '../../notices/notify';
import { invoke } from '../transport';
import { invoke as typedInvoke } from '../client';
import * as q from './index';
import { queryKeys } from './keys';
import { answerCommands, calls, isInvalidated, providers, testClient } from './test-support';

vi.mock('../transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.useRealTimers();
  localStorage.clear();
});

describe('invoke', () => {
  it('sends an empty object to a command without parameters', async () => {
    answerCommands({ get_accounts: [] });
    await typedInvoke('get_accounts');
    expect(invoke).toHaveBeenCalledWith('get_accounts', {});
  });
});

interface ShapeCase {
  name: string;
  hook: () => UseMutationResult<unknown, unknown, never>;
  input: unknown;
  cmd: string;
  sent: Record<string, unknown>;
}

const shapes: ShapeCase[] = [
  {
    name: 'an expense without an account',
    hook: q.useCreateExpense as never,
    input: { merchant: 'Metro', amount_cents: 1250, budget_category_id: 3, date: '2025-03-07' },
    cmd: 'create_expense',
    sent: { merchant: 'Metro', amount_cents: 1250, budget_category_id: 3, date: '2025-03-07', account_id: null },
  },
  {
    name: 'an edited income entry without an account',
    hook: q.useUpdateIncomeEntry as never,
    input: { id: 4, source_id: 1, amount_cents: 500000, date: '2025-03-01' },
    cmd: 'update_income_entry',
    sent: { id: 4, source_id: 1, amount_cents: 500000, date: '2025-03-01', account_id: null },
  },
  {
    name: 'a recurring income template keeps its account',
    hook: q.useCreateRecurringIncomeTemplate as never,
    input: { source_id: 1, amount_cents: 100, day_of_month: 15, account_id: 2 },
    cmd: 'create_recurring_income_template',
    sent: { source_id: 1, amount_cents: 100, day_of_month: 15, account_id: 2 },
  },
  {
    name: 'a category renamed without a new target',
    hook: q.useUpdateBudgetCategory as never,
    input: { id: 9, name: 'Food' },
    cmd: 'update_budget_category',
    sent: { id: 9, name: 'Food', target_cents: null },
  },
  {
    name: 'a category deleted by id alone',
    hook: q.useDeleteBudgetCategory as never,
    input: { id: 9, group_id: 2 },
    cmd: 'delete_budget_category',
    sent: { id: 9 },
  },
  {
    name: 'a new vehicle on the default schedule',
    hook: q.useCreateVehicle as never,
    input: { odometer_km: 42000 },
    cmd: 'create_vehicle',
    sent: { odometer_km: 42000, make: null, model: null, year: null, use_default_template: true, custom_tasks: null },
  },
  {
    name: 'an edited vehicle sends all four keys',
    hook: q.useUpdateVehicle as never,
    input: { id: 5, make: 'Honda' },
    cmd: 'update_vehicle',
    sent: { id: 5, make: 'Honda', model: null, year: null },
  },
  {
    name: 'a renamed dataset',
    hook: q.useRenameDataset as never,
    input: { datasetId: 'default', label: 'Home' },
    cmd: 'rename_dataset',
    sent: { dataset_id: 'default', label: 'Home' },
  },
  {
    name: 'a starter template without edits',
    hook: q.useApplySystemTemplate as never,
    input: { templateId: 'canadian-starter', locale: 'en', overrides: [] },
    cmd: 'apply_system_template',
    sent: { template_id: 'canadian-starter', locale: 'en' },
  },
  {
    name: 'a starter template with an edited target',
    hook: q.useApplySystemTemplate as never,
    input: { templateId: 'canadian-starter', locale: 'fr', overrides: [{ groupName: 'Vie courante', categoryName: 'Épicerie', targetCents: 70000 }] },
    cmd: 'apply_system_template',
    sent: {
      template_id: 'canadian-starter',
      locale: 'fr',
      overrides: [{ group_name: 'Vie courante', category_name: 'Épicerie', target_cents: 70000 }],
    },
  },
  {
    name: 'an odometer reading',
    hook: q.useUpdateVehicleOdometer as never,
    input: { vehicleId: 5, odometer: 61000 },
    cmd: 'update_vehicle_odometer',
    sent: { vehicle_id: 5, odometer_km: 61000 },
  },
];

describe('mutation arguments', () => {
  it.each(shapes)('$name', async ({ hook, input, cmd, sent }) => {
    answerCommands({ [cmd]: { id: 1, group_id: 1, vehicle: { id: 5 }, tasks: [] } });
    const { result } = renderHook(hook, { wrapper: providers(testClient()) });
    await act(() => result.current.mutateAsync(input as never));
    expect(calls(cmd)).toEqual([sent]);
  });
});

describe('query arguments', () => {
  it.each([
    { name: 'top categories ask for 5', use: () => q.useTopBudgetCategories(2025, 3), cmd: 'get_top_budget_categories', sent: { year: 2025, month: 3, limit: 5 } },
    { name: 'recent snapshots default to 12', use: () => q.useNetWorthSnapshotsRecent(), cmd: 'get_recent_net_worth_snapshots', sent: { limit: 12 } },
    { name: 'a country code is trimmed', use: () => q.useSubdivisions(' CA '), cmd: 'get_subdivisions', sent: { country_code: 'CA' } },
    { name: 'a make is trimmed', use: () => q.useVehicleModels(' Honda ', 2020), cmd: 'get_vehicle_models', sent: { make: 'Honda', year: 2020 } },
    { name: 'a conversation list names its agent', use: () => q.useChatConversations(), cmd: 'list_conversations', sent: { agent_id: 'budget-helper' } },
  ])('$name', async ({ use, cmd, sent }) => {
    answerCommands({ [cmd]: [] });
    renderHook(use as () => unknown, { wrapper: providers(testClient()) });
    await waitFor(() => expect(calls(cmd)).toEqual([sent]));
  });

  it.each([
    { name: 'a blank country code', use: () => q.useSubdivisions('  ') },
    { name: 'a blank make', use: () => q.useVehicleModels(' ', 2020) },
    { name: 'a year outside 1900..2100', use: () => q.useVehicleModels('Honda', 1899) },
    { name: 'no year', use: () => q.useVehicleModels('Honda', null) },
    { name: 'an empty template id', use: () => q.useSystemBudgetTemplateDetail('', 'en') },
    { name: 'a vehicle id of 0', use: () => q.useMaintenanceHistory(0) },
  ])('nothing is asked for $name', async ({ use }) => {
    answerCommands({});
    renderHook(use as () => unknown, { wrapper: providers(testClient()) });
    await act(async () => {});
    expect(invoke).not.toHaveBeenCalled();
  });

  it('the trends insight speaks the language it is given and is cached per language and figures', async () => {
    answerCommands({ generate_trends_insight: { headline: 'h', body: 'b', tone: 'calm', window_label: '3M' } });
    const qc = testClient();
    const rows = [{ category_id: 1, category_name: 'Food', avg_cents: 100, target_cents: 90, delta_pct: 11, status: 'over' as const }];
    const { result } = renderHook(
      () => q.useTrendsInsight({ months: 3, windowLabel: '3M', language: 'fr-CA', categories: rows, enabled: true }),
      { wrapper: providers(qc) },
    );
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(calls('generate_trends_insight')).toEqual([{ months: 3, window_label: '3M', locale: 'fr', categories: rows }]);
    expect(qc.getQueryData(queryKeys.trendsInsight(3, 'fr-CA', q.rowsDigest(rows)))).toBeDefined();
  });

  it('the rows digest follows every figure and the gate wants a target above 0', () => {
    const row = { category_id: 1, category_name: 'Food', avg_cents: 100, target_cents: 90, delta_pct: 11, status: 'over' as const };
    expect(q.rowsDigest([row])).toBe(q.rowsDigest([{ ...row }]));
    expect(q.rowsDigest([row])).not.toBe(q.rowsDigest([{ ...row, avg_cents: 101 }]));
    expect(q.rowsDigest([row])).not.toBe(q.rowsDigest([]));
    expect(q.trendsInsightGatePasses([])).toBe(false);
    expect(q.trendsInsightGatePasses([{ ...row, target_cents: null }, { ...row, target_cents: 0 }])).toBe(false);
    expect(q.trendsInsightGatePasses([{ ...row, target_cents: null }, { ...row, target_cents: 1 }])).toBe(true);
  });

  it('project advice is asked for only on request, and editing the project asks nothing more', async () => {
    answerCommands({
      generate_project_advice: { headline: 'h', body: 'b', tone: 'positive', project_name: 'Trip' },
      update_project: { id: 7 },
    });
    const qc = testClient();
    const request = { projectName: 'Trip', remainingCents: 1000, requiredMonthlyCents: 100, actualMonthlyCents: null, monthsToTarget: 10 };
    const { result } = renderHook(() => ({ advice: q.useProjectAdvice(7, request), edit: q.useUpdateProject() }), {
      wrapper: providers(qc),
    });
    await act(async () => {});
    expect(calls('generate_project_advice')).toEqual([]);

    await act(() => result.current.advice.refetch());
    expect(calls('generate_project_advice')).toEqual([
      { project_name: 'Trip', remaining_cents: 1000, required_monthly_cents: 100, actual_monthly_cents: null, months_to_target: 10, locale: 'en' },
    ]);

    await act(() => result.current.edit.mutateAsync({ id: 7, name: 'Trip', target_cents: 5000 }));
    expect(isInvalidated(qc, queryKeys.projectAdvice(7))).toBe(true);
    expect(calls('generate_project_advice')).toHaveLength(1);
  });
});

describe('cache defaults', () => {
  it('a read that keeps failing shows its error after four attempts and 7 seconds', async () => {
    vi.useFakeTimers();
    vi.mocked(invoke).mockRejectedValue({ type: 'database', message: 'disk I/O error' });
    const qc = q.createQueryClient();
    const { result } = renderHook(q.useAccounts, { wrapper: providers(qc) });

    await act(() => vi.advanceTimersByTimeAsync(6999));
    expect(invoke).toHaveBeenCalledTimes(3);
    expect(qc.getQueryState(queryKeys.accounts())?.status).toBe('pending');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(invoke).toHaveBeenCalledTimes(4);
    expect(qc.getQueryState(queryKeys.accounts())?.status).toBe('error');
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(result.current.error).toEqual({ type: 'database', message: 'disk I/O error' });
    expect(invoke).toHaveBeenCalledTimes(4);
  });

  it('a write is never retried', async () => {
    vi.mocked(invoke).mockRejectedValue('invalid args `name` for command `create_account`: missing');
    const { result } = renderHook(q.useCreateAccount, { wrapper: providers(q.createQueryClient()) });
    await act(() => result.current.mutateAsync({} as never).catch(() => undefined));
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('the catalogue status is asked every 3 s until it is available, then no more', async () => {
    vi.useFakeTimers();
    const answers = [{ available: false }, { available: false }, { available: true }];
    answerCommands({ get_vehicle_catalog_status: () => ({ cachedAt: null, stale: false, ...answers.shift()! }) });
    renderHook(q.useVehicleCatalog, { wrapper: providers(testClient()) });
    await act(() => vi.advanceTimersByTimeAsync(20_000));
    expect(calls('get_vehicle_catalog_status')).toHaveLength(3);
  });
});

describe('writes that change the dataset or session', () => {
  it('a dataset selection passes the picker, then empties the cache', async () => {
    const qc = testClient();
    qc.setQueryData(queryKeys.accounts(), ['old']);
    answerCommands({ select_dataset: null, mark_picker_passed: null });
    const { result } = renderHook(q.useSelectDataset, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync({ dataset_id: 'b6c2' }));
    expect(vi.mocked(invoke).mock.calls.map(([c]) => c)).toEqual(['select_dataset', 'mark_picker_passed']);
    expect(qc.getQueryData(queryKeys.accounts())).toBeUndefined();
  });

  it('a refused selection passes nothing and keeps the cache', async () => {
    const qc = testClient();
    qc.setQueryData(queryKeys.accounts(), ['old']);
    vi.mocked(invoke).mockRejectedValue({ type: 'auth', message: 'Sign in to open this profile.' });
    const { result } = renderHook(q.useSelectDataset, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync({ dataset_id: 'b6c2' }).catch(() => undefined));
    expect(vi.mocked(invoke).mock.calls.map(([c]) => c)).toEqual(['select_dataset']);
    expect(qc.getQueryData(queryKeys.accounts())).toEqual(['old']);
  });

  it.each([
    { type: 'auth', resets: true },
    { type: 'database', resets: false },
  ])('a failed cloud continuation of type $type resets the session: $resets', async ({ type, resets }) => {
    const qc = testClient();
    qc.setQueryData(queryKeys.auth.session(), { status: 'LoggedIn', email: 'a@b.ca', name: null });
    vi.mocked(invoke).mockRejectedValue({ type, message: 'no' });
    const { result } = renderHook(q.useContinueCloudSession, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync().catch(() => undefined));
    expect(qc.getQueryData(queryKeys.auth.session()) === undefined).toBe(resets);
  });

  it('sign-out empties the cache, then opens the picker', async () => {
    const qc = testClient();
    qc.setQueryData(queryKeys.profile(), { first_name: 'Ana' });
    const goToPicker = vi.fn(() => expect(qc.getQueryCache().getAll()).toHaveLength(0));
    answerCommands({ sign_out: null });
    const { result } = renderHook(() => q.useSignOut(goToPicker), { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync());
    expect(goToPicker).toHaveBeenCalledOnce();
  });

  it('renaming a dataset completes only once the dataset list and active profile are fresh', async () => {
    const qc = testClient();
    let answerList: ((v: unknown) => void) | undefined;
    answerCommands({ rename_dataset: {}, get_active_profile: {}, list_datasets: [] });
    const { result } = renderHook(
      () => ({ list: q.useDatasets(), profile: q.useActiveProfile(), rename: q.useRenameDataset() }),
      { wrapper: providers(qc) },
    );
    await waitFor(() => expect(result.current.list.isSuccess && result.current.profile.isSuccess).toBe(true));
    vi.mocked(invoke).mockImplementation(((cmd: string) =>
      cmd === 'list_datasets'
        ? new Promise((r) => (answerList = r as (v: unknown) => void))
        : Promise.resolve({})) as typeof invoke);

    let done = false;
    const pending = result.current.rename.mutateAsync({ datasetId: 'default', label: 'Home' }).then(() => (done = true));
    await waitFor(() => expect(answerList).toBeDefined());
    await new Promise((r) => setTimeout(r, 20));
    expect(done).toBe(false);
    await act(async () => {
      answerList!([]);
      await pending;
    });
    expect(done).toBe(true);
  });

  it('completing onboarding shows the setup as incomplete at once', async () => {
    const qc = testClient();
    qc.setQueryData(queryKeys.onboardingStatus(), { needs_onboarding: true, setup_incomplete: false });
    answerCommands({ complete_onboarding: null });
    const { result } = renderHook(q.useCompleteOnboarding, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync());
    expect(qc.getQueryData(queryKeys.onboardingStatus())).toEqual({ needs_onboarding: false, setup_incomplete: true });
    expect(isInvalidated(qc, queryKeys.onboardingStatus())).toBe(true);
  });

  it('a new avatar goes straight into the cache', async () => {
    const qc = testClient();
    const avatar = { mime_type: 'image/png', image_base64: 'iVBO', uploaded_at: '2025-03-01 10:00:00' };
    answerCommands({ set_user_avatar: avatar });
    const { result } = renderHook(q.useSetUserAvatar, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync({ file_path: '/tmp/me.png' }));
    expect(qc.getQueryData(queryKeys.userAvatar())).toEqual(avatar);
    expect(calls('get_user_avatar')).toEqual([]);
  });
});

describe('vehicle writes', () => {
  const withTasks = (id: number, odometer_km: number) => ({ vehicle: { id, odometer_km }, tasks: [] });

  it('a logged service that raised the odometer says so and patches the vehicle', async () => {
    const qc = testClient();
    qc.setQueryData(queryKeys.maintenance(), [withTasks(5, 12000)]);
    answerCommands({
      log_maintenance_service: { log: { vehicle_id: 5 }, task: {}, odometer_updated: true, previous_odometer_km: 12000, new_odometer_km: 12345.6 },
      get_vehicle: withTasks(5, 12346),
    });
    const { result } = renderHook(q.useLogMaintenanceService, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync({ input: { task_id: 1, service_date: '2025-03-01', odometer_km: 12346 } }));

    expect(notify.success).toHaveBeenCalledWith('Service logged');
    expect(notify.info).toHaveBeenCalledWith('Odometer updated to 12,346\u00a0km based on service log', { duration: 4000 });
    await waitFor(() => expect(qc.getQueryData(queryKeys.maintenance())).toEqual([withTasks(5, 12346)]));
    expect(calls('get_vehicles')).toEqual([]);
  });

  it('a manual odometer reading is written into the garage and the vehicle', async () => {
    const qc = testClient();
    qc.setQueryData(queryKeys.maintenance(), [withTasks(4, 1), withTasks(5, 100)]);
    answerCommands({ update_vehicle_odometer: withTasks(5, 61000) });
    const { result } = renderHook(q.useUpdateVehicleOdometer, { wrapper: providers(qc) });
    await act(() => result.current.mutateAsync({ vehicleId: 5, odometer: 61000 }));
    expect(qc.getQueryData(queryKeys.maintenance())).toEqual([withTasks(4, 1), withTasks(5, 61000)]);
    expect(qc.getQueryData(queryKeys.maintenanceVehicle(5))).toEqual(withTasks(5, 61000));
    expect(notify.success).toHaveBeenCalledWith('Odometer updated', { duration: 3000 });
  });

  it('the garage reads every vehicle at once and keeps the list order', async () => {
    answerCommands({ get_vehicles: [{ id: 2 }, { id: 1 }], get_vehicle: ({ id }: Record<string, unknown>) => withTasks(id as number, 0) });
    const { result } = renderHook(q.useMaintenance, { wrapper: providers(testClient()) });
    await waitFor(() => expect(result.current.data).toEqual([withTasks(2, 0), withTasks(1, 0)]));
  });
});
