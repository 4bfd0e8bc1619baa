import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { answerCommands, calls, providers, settle, testClient } from '../../../shell/queries/test-support';
import { CloudEntry } from './CloudEntry';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn(async () => () => {}) }));
const navigate = vi.fn();
vi.mock('@tanstack/react-router', () => ({ useNavigate: () => navigate }));
const notifyError = vi.fn();
vi.mock('../../../notices/notify', () => ({ notify: { error: (t: string) => notifyError(t) } }));

function renderEntry(table: Record<string, unknown>, lng: 'en' | 'fr' = 'en') {
  answerCommands(table);
  const Wrapper = providers(testClient(), lng);
  render(
    <Wrapper>
      <CloudEntry />
    </Wrapper>,
  );
}

const state = () => document.querySelector('[data-cloud-state]')?.getAttribute('data-cloud-state');
const authError = (message: string) => {
  throw { type: 'auth', message, recoverable: true };
};

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the picker’s cloud entry', () => {
  it('waits for the session, then offers to continue as the signed-in account', async () => {
    renderEntry({ continue_cloud_session: null, get_auth_session: { status: 'LoggedIn', email: 'ada@example.com', name: null } });
    // Before the answer: one disabled button.
    expect(state()).toBe('resolving');
    expect((screen.getByRole('button', { name: 'Checking Tavio Cloud…' }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(state()).toBe('continue'));
    fireEvent.click(screen.getByRole('button', { name: 'Continue as ada@example.com' }));
    await waitFor(() => expect(navigate).toHaveBeenCalled());
    expect(calls('continue_cloud_session')).toHaveLength(1);
    expect(navigate).toHaveBeenCalledWith({ to: '/', replace: true });
  });

  it('says the session expired when continuing fails with an auth error, else that the cloud is unreachable', async () => {
    let fail = () => authError('Your Tavio Cloud session is no longer valid. Please sign in again.');
    renderEntry({
      get_auth_session: { status: 'LoggedIn', email: 'ada@example.com', name: 'Ada' },
      continue_cloud_session: () => fail(),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Continue as ada@example.com' }));
    await waitFor(() => expect(notifyError).toHaveBeenCalled());
    expect(notifyError).toHaveBeenLastCalledWith('Your session expired. Sign in again to reconnect.');
    expect(navigate).not.toHaveBeenCalled();

    fail = () => {
      throw { type: 'database', message: 'disk I/O error' };
    };
    // The auth failure read the session again; it still names the account.
    fireEvent.click(await screen.findByRole('button', { name: 'Continue as ada@example.com' }));
    await settle();
    expect(notifyError).toHaveBeenLastCalledWith('Tavio Cloud could not be reached. Please try again.');
    expect(calls('get_auth_session').length).toBeGreaterThan(1);
  });

  it.each(['LoggedOut', 'SessionExpired'])('offers sign-in and account creation when %s', async (status) => {
    renderEntry({ get_auth_session: { status }, start_login: null }, 'fr');
    await waitFor(() => expect(state()).toBe('sign-in'));
    fireEvent.click(screen.getByRole('button', { name: 'Créer un compte Tavio Cloud' }));
    await settle();
    expect(calls('start_login')).toEqual([{ intent: { kind: 'Login' }, entry: 'SignUp' }]);
    expect(screen.getByRole('status').textContent).toBe(
      'Tavio Cloud s’ouvre dans votre navigateur. Revenez ici une fois connecté.',
    );
  });

  it('offers sign-in when the session cannot be read, and reports a sign-in that could not start', async () => {
    renderEntry({
      get_auth_session: () => authError('Secure storage is unavailable: no bus'),
      start_login: () => authError('Could not start the local sign-in listener. Please try again.'),
    });
    await settle();
    await waitFor(() => expect(state()).toBe('sign-in'));
    fireEvent.click(screen.getByRole('button', { name: 'Log in with Tavio Cloud' }));
    await settle();
    expect(calls('start_login')).toEqual([{ intent: { kind: 'Login' }, entry: 'SignIn' }]);
    expect(notifyError).toHaveBeenCalledWith('Tavio Cloud could not be reached. Please try again.');
    expect(screen.queryByRole('status')).toBeNull();
  });
});
