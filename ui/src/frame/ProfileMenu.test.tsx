import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { answerCommands, calls, providers, settle, testClient } from '../shell/queries/test-support';
import { ProfileMenu } from './ProfileMenu';

vi.mock('../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn(async () => () => {}) }));
const navigate = vi.fn();
vi.mock('@tanstack/react-router', () => ({ useNavigate: () => navigate }));
const notifyError = vi.fn();
vi.mock('../notices/notify', () => ({ notify: { error: (t: string) => notifyError(t) } }));

const cloudProfile = (isSignedIn: boolean) => ({
  dataset_id: 'c1',
  kind: 'cloud-linked',
  label: 'ada@example.com',
  is_signed_in: isSignedIn,
});

function renderMenu(table: Record<string, unknown>) {
  answerCommands(table);
  const client = testClient();
  const Wrapper = providers(client, 'en');
  const view = render(
    <Wrapper>
      <ProfileMenu />
    </Wrapper>,
  );
  return { client, view, Wrapper };
}

// Radix opens its menus on pointer down.
const openMenu = (name: string) => {
  const trigger = screen.getByRole('button', { name });
  fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: 'mouse' });
};

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('the profile menu', () => {
  it('offers a local profile the way back to the picker in its switch mode, without reading the session', async () => {
    renderMenu({ get_active_profile: { dataset_id: 'default', kind: 'local', label: 'Default', is_signed_in: false } });
    expect((screen.getByRole('button', { name: 'Loading account…' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(await screen.findByRole('button', { name: 'Switch profile' }));
    expect(navigate).toHaveBeenCalledWith({ to: '/picker', search: { from: 'switch' } });
    expect(calls('get_auth_session')).toHaveLength(0);
  });

  it('names a signed-in account by its e-mail and lists who it is, the profile page and sign-out', async () => {
    renderMenu({
      get_active_profile: cloudProfile(true),
      get_auth_session: { status: 'LoggedIn', email: 'ada@example.com', name: '  ' },
      get_user_avatar: { mime_type: 'image/png', image_base64: 'iVBORw0KGgo=', uploaded_at: '2026-03-14 12:00:00' },
      sign_out: null,
    });
    await screen.findByRole('button', { name: 'Account menu for ada@example.com' });
    await waitFor(() => expect(document.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo='));
    openMenu('Account menu for ada@example.com');
    const menu = await screen.findByRole('menu');
    expect(menu.textContent).toContain('Signed in as');
    expect(menu.textContent).toContain('ada@example.com');
    expect(screen.getAllByRole('menuitem').map((i) => i.textContent)).toEqual(['Profile', 'Sign out']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Sign out' }));
    await waitFor(() => expect(calls('sign_out')).toHaveLength(1));
    await waitFor(() => expect(navigate).toHaveBeenCalledWith({ to: '/picker' }));
  });

  it('shows a signed-out cloud profile by its label with the caption and the sign-in item only', async () => {
    renderMenu({
      get_active_profile: cloudProfile(false),
      get_auth_session: { status: 'LoggedOut' },
      start_login: () => {
        throw { type: 'auth', message: 'no listener', recoverable: true };
      },
    });
    await screen.findByRole('button', { name: 'Account menu for ada@example.com' });
    await settle();
    openMenu('Account menu for ada@example.com');
    const menu = await screen.findByRole('menu');
    expect(menu.textContent).toContain('Signed out of Tavio Cloud');
    expect(screen.getAllByRole('menuitem').map((i) => i.textContent)).toEqual(['Sign in with Tavio Cloud']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Sign in with Tavio Cloud' }));
    await waitFor(() => expect(notifyError).toHaveBeenCalledWith('Tavio Cloud could not be reached. Please try again.'));
    expect(calls('get_user_avatar')).toHaveLength(0);
  });

  it('warns once when the stored session has expired and lists no item that needs it', async () => {
    const { view, Wrapper } = renderMenu({
      get_active_profile: cloudProfile(true),
      get_auth_session: { status: 'SessionExpired' },
    });
    const button = await screen.findByRole('button', { name: 'Account menu for ada@example.com' });
    await waitFor(() => expect(button.getAttribute('data-auth-state')).toBe('session-expired'));
    expect(notifyError).toHaveBeenCalledTimes(1);
    expect(notifyError).toHaveBeenCalledWith('Your session expired. Sign in again to reconnect.');
    expect(button.className).toContain('profile-menu__button--caution');
    view.rerender(
      <Wrapper>
        <ProfileMenu />
      </Wrapper>,
    );
    await settle();
    expect(notifyError).toHaveBeenCalledTimes(1);
    openMenu('Account menu for ada@example.com');
    await screen.findByRole('menu');
    expect(screen.queryAllByRole('menuitem')).toHaveLength(0);
  });
});
