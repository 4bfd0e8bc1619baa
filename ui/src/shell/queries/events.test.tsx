import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import { QueryClientProvider, useQuery, type QueryKey } from '@tanstack/react-query';
import { I18nextProvider } from 'react-i18next';
import { notify } from '../../notices/notify';
import { invoke } from '../transport';
import { makeI18n } from '../../ui/test-i18n';
import {
  DatasetSwitchListener,
  FINANCE_ONBOARDING_DISMISSED_KEY,
  IMPORT_DRAFT_KEY,
  useAuthSession,
  useBackendEvents,
  useRecurringEventReactions,
  useSignInEventReactions,
} from './index';
import { queryKeys } from './keys';
import { answerCommands, installEventBus, isInvalidated, providers, testClient } from './test-support';

vi.mock('../transport', () => ({ invoke: vi.fn(), listen: vi.fn() }));
vi.mock('../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  localStorage.clear();
});

const flush = () => act(async () => {});

describe('subscriptions', () => {
  it('a component that unmounts before its subscriptions resolve drops them as they arrive', async () => {
    const bus = installEventBus();
    const release = bus.holdSubscriptions();
    const handler = vi.fn();
    const { unmount } = renderHook(() => useBackendEvents({ 'import:progress': handler, 'import:complete': handler }));
    unmount();
    release();
    await flush();

    expect(bus.listeners('import:progress')).toBe(0);
    expect(bus.listeners('import:complete')).toBe(0);
    expect(bus.unlistened.sort()).toEqual(['import:complete', 'import:progress']);
    bus.emit('import:progress', { stage: 'done', message: null });
    expect(handler).not.toHaveBeenCalled();
  });

  it('subscribes once, calls the latest handler and ends every subscription together at unmount', async () => {
    const bus = installEventBus();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook(
      ({ fn }) => useBackendEvents({ 'chat:response-chunk': fn, 'chat:tool-executing': fn }),
      { initialProps: { fn: first } },
    );
    await flush();
    rerender({ fn: second });
    await flush();
    expect(bus.listeners('chat:response-chunk')).toBe(1);

    bus.emit('chat:response-chunk', { chunk: 'Hi', done: false });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ chunk: 'Hi', done: false });

    unmount();
    expect(bus.listeners('chat:response-chunk')).toBe(0);
    expect(bus.listeners('chat:tool-executing')).toBe(0);
  });

  it('a subscription that cannot be made leaves the component without that reaction', async () => {
    vi.mocked((await import('../transport')).listen).mockRejectedValue('Command plugin:event|listen not allowed by ACL');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderHook(() => useBackendEvents({ 'recurring:applied': vi.fn() }));
    await flush();
    expect(error).toHaveBeenCalledOnce();
    error.mockRestore();
  });
});

function seeded(keys: QueryKey[]) {
  const qc = testClient();
  for (const key of keys) qc.setQueryData(key, ['seed']);
  return qc;
}

describe('event reactions', () => {
  it('dataset:switched makes every mounted screen fetch again and forgets the drafts', async () => {
    const bus = installEventBus();
    const qc = testClient();
    let dataset = 'first';
    answerCommands({ get_accounts: () => [`${dataset} dataset`] });
    localStorage.setItem(IMPORT_DRAFT_KEY, 'draft');
    localStorage.setItem(FINANCE_ONBOARDING_DISMISSED_KEY, 'true');
    function Screen() {
      const { data } = useQuery({ queryKey: queryKeys.accounts(), queryFn: () => invoke<string[]>('get_accounts') });
      return <p>{data?.[0] ?? 'loading'}</p>;
    }
    render(
      <QueryClientProvider client={qc}>
        <DatasetSwitchListener />
        <Screen />
      </QueryClientProvider>,
    );
    await screen.findByText('first dataset');

    dataset = 'second';
    act(() => bus.emit('dataset:switched', { dataset_id: 'b6c2', kind: 'local' }));
    await screen.findByText('second dataset');
    expect(localStorage.getItem(IMPORT_DRAFT_KEY)).toBeNull();
    expect(localStorage.getItem(FINANCE_ONBOARDING_DISMISSED_KEY)).toBeNull();
  });

  it('recurring:applied refreshes the expense figures only', async () => {
    const bus = installEventBus();
    const touched = [
      queryKeys.latestExpense(),
      queryKeys.budgetStatus(2025, 3),
      queryKeys.budgetSummary(2025, 3),
      queryKeys.spendingBreakdown(2025, 3),
    ];
    const untouched = [queryKeys.accounts(), queryKeys.incomeSources(), queryKeys.financialHealthSummary()];
    const qc = seeded([...touched, ...untouched]);
    renderHook(useRecurringEventReactions, { wrapper: providers(qc) });
    await flush();
    bus.emit('recurring:applied', 3);
    expect(touched.map((k) => isInvalidated(qc, k))).toEqual(touched.map(() => true));
    expect(untouched.map((k) => isInvalidated(qc, k))).toEqual(untouched.map(() => false));
  });

  it('recurring-income:applied refreshes the income figures only', async () => {
    const bus = installEventBus();
    const touched = [
      queryKeys.incomeSources(),
      queryKeys.incomeEntriesByMonth(2025, 3),
      queryKeys.incomeTotal(2025, 3),
      queryKeys.accounts(),
      queryKeys.netWorthCurrent(),
      queryKeys.netWorthSnapshotsRecent(),
      queryKeys.financialHealthDetail(),
      queryKeys.budgetSummary(2025, 3),
      queryKeys.yearlySummary(2025),
      queryKeys.projectionInput(),
    ];
    const untouched = [queryKeys.latestExpense(), queryKeys.incomeSourceYearTotals(2025), queryKeys.budgetStatus(2025, 3)];
    const qc = seeded([...touched, ...untouched]);
    renderHook(useRecurringEventReactions, { wrapper: providers(qc) });
    await flush();
    bus.emit('recurring-income:applied', 1);
    expect(touched.map((k) => isInvalidated(qc, k))).toEqual(touched.map(() => true));
    expect(untouched.map((k) => isInvalidated(qc, k))).toEqual(untouched.map(() => false));
  });

  it('a completed sign-in reads the session again and drops the previous account’s data', async () => {
    const bus = installEventBus();
    const qc = seeded([
      queryKeys.activeProfile(),
      queryKeys.profile(),
      queryKeys.userAvatar(),
      queryKeys.tfsaAccumulatedLimit(),
      queryKeys.accounts(),
    ]);
    let sessions = 0;
    answerCommands({ get_auth_session: () => (++sessions === 1 ? { status: 'LoggedOut' } : { status: 'LoggedIn', email: 'a@b.ca', name: null }) });
    const { result } = renderHook(() => useAuthSession(), { wrapper: providers(qc) });
    await waitFor(() => expect(result.current.data).toEqual({ status: 'LoggedOut' }));

    act(() => bus.emit('auth:callback-received', { kind: 'Login' }));
    await waitFor(() => expect(result.current.data).toEqual({ status: 'LoggedIn', email: 'a@b.ca', name: null }));
    expect(isInvalidated(qc, queryKeys.activeProfile())).toBe(true);
    expect(qc.getQueryData(queryKeys.profile())).toBeUndefined();
    expect(qc.getQueryData(queryKeys.userAvatar())).toBeUndefined();
    expect(qc.getQueryData(queryKeys.tfsaAccumulatedLimit())).toBeUndefined();
    expect(qc.getQueryData(queryKeys.accounts())).toEqual(['seed']);
  });

  it('the frame goes home after a sign-in and shows a failed cloud link', async () => {
    const bus = installEventBus();
    const goHome = vi.fn();
    const qc = testClient();
    renderHook(() => useSignInEventReactions(goHome), {
      wrapper: ({ children }) => (
        <I18nextProvider i18n={makeI18n('fr')}>
          <QueryClientProvider client={qc}>{children}</QueryClientProvider>
        </I18nextProvider>
      ),
    });
    await flush();
    bus.emit('auth:callback-received', { kind: 'Login' });
    expect(goHome).toHaveBeenCalledOnce();
    bus.emit('auth:cloud-link-failed', 'This account is linked to another profile.');
    bus.emit('auth:cloud-link-failed', '');
    expect(vi.mocked(notify.error).mock.calls).toEqual([
      ['This account is linked to another profile.'],
      ["Tavio Cloud n’a pas pu être joint. Veuillez réessayer."],
    ]);
  });
});
