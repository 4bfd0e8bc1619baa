import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { answerCommands, providers, testClient } from '../../../shell/queries/test-support';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn(), listen: vi.fn(async () => () => {}) }));
vi.mock('@tanstack/react-router', () => ({ useNavigate: () => vi.fn(), useRouter: () => ({}), useCanGoBack: () => false, Link: () => null }));
vi.mock('../../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

// The menus' script arrives only when a test lets it.
const arrival = vi.hoisted(() => ({ release: () => {}, gate: Promise.resolve() }));
vi.mock('./parts', async (importOriginal) => {
  await arrival.gate;
  return importOriginal();
});

const profile = (id: string, label: string, is_default = false) => ({
  id,
  label,
  kind: 'local',
  cognito_sub: null,
  linked_from: null,
  is_default,
  created_at: '2026-01-01T00:00:00Z',
});

beforeEach(() => {
  // A fresh picker module each time: its menus' script is not in yet.
  vi.resetModules();
  arrival.gate = new Promise<void>((resolve) => (arrival.release = resolve));
});

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

async function renderPicker() {
  const { PickerScreen } = await import('./PickerScreen');
  answerCommands({
    list_datasets: [profile('a', 'Home', true), profile('b', 'Cottage')],
    get_active_dataset_id: 'a',
    get_auth_session: { status: 'LoggedOut' },
  });
  const Wrapper = providers(testClient());
  render(
    <Wrapper>
      <PickerScreen />
    </Wrapper>,
  );
  return screen.findByRole('button', { name: 'Actions for Cottage' });
}

describe('a profile’s menu opened before its script is in', () => {
  it('opens once the script arrives, and its items open the dialogs', async () => {
    const trigger = await renderPicker();
    expect(trigger.getAttribute('aria-haspopup')).toBe('menu');
    fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: 'mouse' });
    expect(screen.queryByRole('menu')).toBeNull();

    await act(async () => arrival.release());
    const rename = await screen.findByRole('menuitem', { name: 'Rename profile' });
    expect(screen.getByRole('menuitem', { name: 'Delete profile' })).toBeTruthy();
    fireEvent.click(rename);
    expect(await screen.findByRole('dialog', { name: 'Rename profile' })).toBeTruthy();
  });

  it('opened by a key: opens on its first item', async () => {
    const trigger = await renderPicker();
    trigger.focus();
    fireEvent.keyDown(trigger, { key: 'Enter' });

    await act(async () => arrival.release());
    const rename = await screen.findByRole('menuitem', { name: 'Rename profile' });
    await waitFor(() => expect(document.activeElement).toBe(rename));
  });

  it('arriving unasked while its button has the focus: the menu’s button takes it', async () => {
    const trigger = await renderPicker();
    trigger.focus();
    await act(async () => arrival.release());
    await act(async () => {
      const { pickerParts } = await import('./PickerScreen');
      await pickerParts.load();
    });
    const menuButton = screen.getByRole('button', { name: 'Actions for Cottage' });
    expect(menuButton).not.toBe(trigger);
    await waitFor(() => expect(document.activeElement).toBe(menuButton));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
