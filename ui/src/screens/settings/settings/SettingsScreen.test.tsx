import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { settle } from '../../../shell/queries/test-support';
import { changeLanguage, i18n } from '../../../i18n';
import { invoke } from '../../../shell/transport';
import { ThemeProvider } from '../../../theme/theme';
import { ValuesVisibilityProvider } from '../../../theme/valuesHidden';
import { SettingsScreen, type SettingsScreenProps } from './SettingsScreen';

vi.mock('../../../shell/transport', () => ({ invoke: vi.fn() }));

function renderSettings(props: SettingsScreenProps = {}) {
  return render(
    <ThemeProvider>
      <ValuesVisibilityProvider>
        <SettingsScreen {...props} />
      </ValuesVisibilityProvider>
    </ThemeProvider>,
  );
}

/** Lets settled promises run their callbacks. */

afterEach(async () => {
  cleanup();
  localStorage.clear();
  document.documentElement.className = '';
  await changeLanguage('en');
});

describe('settings frame', () => {
  it.each([undefined, 'general', 'bogus'])('shows General for section %j, with its tab current', (section) => {
    renderSettings({ section });
    expect(screen.getByRole('heading', { level: 1, name: 'Settings' }).id).toBe('surface-heading');
    const nav = screen.getByRole('navigation', { name: 'Settings sections' });
    const tabs = within(nav).getAllByRole('link');
    expect(tabs.map((t) => t.textContent)).toEqual(['General', 'Reading statements', 'Your data', 'About']);
    expect(tabs.map((t) => t.getAttribute('href'))).toEqual([
      '/settings/ai-provider?section=general',
      '/settings/ai-provider?section=reading',
      '/settings/ai-provider?section=data',
      '/settings/ai-provider?section=about',
    ]);
    expect(within(nav).getByRole('link', { current: 'page' }).textContent).toBe('General');
    expect(screen.getByRole('heading', { level: 2, name: 'General' })).toBeTruthy();
  });

  it('navigates through the caller on a plain click', () => {
    const onNavigate = vi.fn();
    renderSettings({ onNavigate });
    fireEvent.click(screen.getByRole('link', { name: 'About' }));
    expect(onNavigate).toHaveBeenCalledWith('about');
  });

  it('shows the sections that others provide', () => {
    renderSettings({ section: 'data', data: <p>Backups live here</p> });
    expect(screen.getByText('Backups live here')).toBeTruthy();
    expect(screen.getByRole('link', { current: 'page' }).textContent).toBe('Your data');
  });
});

describe('General section', () => {
  it('offers the three themes and stores the one chosen', () => {
    localStorage.setItem('theme', 'nonsense');
    renderSettings();
    const group = screen.getByRole('radiogroup', { name: 'Theme' });
    const options = within(group).getAllByRole('radio');
    expect(options.map((o) => o.getAttribute('aria-checked'))).toEqual(['false', 'false', 'true']);
    fireEvent.click(within(group).getByLabelText('Dark'));
    expect(localStorage.getItem('theme')).toBe('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(within(group).getByLabelText('Dark').getAttribute('aria-checked')).toBe('true');
  });

  it('switches the language', async () => {
    renderSettings();
    const group = screen.getByRole('radiogroup', { name: 'Language' });
    await act(async () => {
      fireEvent.click(within(group).getByLabelText('Français'));
    });
    expect(i18n.language).toBe('fr');
    expect(screen.getByRole('heading', { level: 1, name: 'Paramètres' })).toBeTruthy();
    expect(within(screen.getByRole('radiogroup', { name: 'Langue' })).getByLabelText('Français').getAttribute('aria-checked')).toBe('true');
  });

  it('shows "fr" as chosen for any French code', async () => {
    await changeLanguage('fr-CA');
    renderSettings();
    const group = screen.getByRole('radiogroup', { name: 'Langue' });
    expect(within(group).getByLabelText('Français').getAttribute('aria-checked')).toBe('true');
  });

  it('hides amounts from the switch, and keeps it for next time', () => {
    renderSettings();
    const toggle = screen.getByRole('switch', { name: 'Hide amounts when Tavio opens' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(localStorage.getItem('values-hidden')).toBe('true');
  });

  it('starts with the switch on when amounts are stored hidden', () => {
    localStorage.setItem('values-hidden', 'true');
    renderSettings();
    expect(screen.getByRole('switch', { name: 'Hide amounts when Tavio opens' }).getAttribute('aria-checked')).toBe('true');
  });
});

describe('About section', () => {
  it('shows the version once the shell answers', async () => {
    vi.mocked(invoke).mockResolvedValue('0.3.20');
    renderSettings({ section: 'about' });
    expect(await screen.findByText('0.3.20')).toBeTruthy();
    expect(screen.getByText('Pre-alpha')).toBeTruthy();
    expect(invoke).toHaveBeenCalledWith('plugin:app|version');
    expect(screen.getByText('Worth knowing')).toBeTruthy();
    expect(screen.getByText('How the file is protected')).toBeTruthy();
  });

  it.each([
    ['the query fails', () => vi.mocked(invoke).mockRejectedValue('Command plugin:app|version not allowed by ACL')],
    ['the answer is not text', () => vi.mocked(invoke).mockResolvedValue(null)],
  ])('leaves the version row out when %s', async (_name, setup) => {
    setup();
    renderSettings({ section: 'about' });
    await settle();
    expect(screen.queryByText('Version')).toBeNull();
    expect(screen.getByText('Worth knowing')).toBeTruthy();
  });
});
