import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import '../i18n';
import { changeLanguage } from '../i18n';
import { ThemeProvider, useTheme } from './theme';
import { AXIS_TICK_MASK, ValuesVisibilityProvider, maskDigits, useAmountMasks, useValuesHidden } from './valuesHidden';

/** A colour-scheme setting the test can flip while the interface runs. */
function fakeSystemScheme(initiallyDark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initiallyDark,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  const original = Object.getOwnPropertyDescriptor(window, 'matchMedia');
  Object.defineProperty(window, 'matchMedia', { configurable: true, value: () => query });
  return {
    set(dark: boolean) {
      query.matches = dark;
      act(() => listeners.forEach((fn) => fn()));
    },
    restore() {
      if (original) Object.defineProperty(window, 'matchMedia', original);
    },
  };
}

const root = document.documentElement;

describe('theme', () => {
  let scheme: ReturnType<typeof fakeSystemScheme>;

  beforeEach(() => {
    scheme = fakeSystemScheme(false);
  });

  afterEach(() => {
    cleanup();
    scheme.restore();
    localStorage.clear();
    root.className = '';
    root.style.colorScheme = '';
  });

  const wrapper = ({ children }: { children: ReactNode }) => <ThemeProvider>{children}</ThemeProvider>;

  it('follows the system when nothing is stored, and its changes at once', () => {
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.choice).toBe('system');
    expect(root.classList.contains('light')).toBe(true);
    expect(root.style.colorScheme).toBe('light');

    scheme.set(true);
    expect(result.current.resolved).toBe('dark');
    expect(root.classList.contains('dark')).toBe(true);
    expect(root.classList.contains('light')).toBe(false);
    expect(root.style.colorScheme).toBe('dark');
  });

  it('keeps a fixed choice whatever the system says', () => {
    localStorage.setItem('theme', 'light');
    scheme.set(true);
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.resolved).toBe('light');
    expect(root.className).toBe('light');
    scheme.set(false);
    scheme.set(true);
    expect(root.className).toBe('light');
  });

  it('stores a new choice and applies it at once', () => {
    const { result } = renderHook(() => useTheme(), { wrapper });
    act(() => result.current.setChoice('dark'));
    expect(localStorage.getItem('theme')).toBe('dark');
    expect(root.className).toBe('dark');
    act(() => result.current.setChoice('system'));
    expect(localStorage.getItem('theme')).toBe('system');
    expect(root.className).toBe('light');
  });

  it('treats an unknown stored value as following the system', () => {
    localStorage.setItem('theme', 'sepia');
    scheme.set(true);
    const { result } = renderHook(() => useTheme(), { wrapper });
    expect(result.current.choice).toBe('system');
    expect(root.className).toBe('dark');
  });

  it('still works in memory when storage refuses', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { result } = renderHook(() => useTheme(), { wrapper });
    act(() => result.current.setChoice('dark'));
    expect(result.current.resolved).toBe('dark');
    expect(root.className).toBe('dark');
  });
});

describe('hidden amounts', () => {
  afterEach(async () => {
    cleanup();
    localStorage.clear();
    await changeLanguage('en');
  });

  const wrapper = ({ children }: { children: ReactNode }) => <ValuesVisibilityProvider>{children}</ValuesVisibilityProvider>;

  it('start shown, and write that down at start', () => {
    const { result } = renderHook(() => useValuesHidden(), { wrapper });
    expect(result.current.hidden).toBe(false);
    expect(result.current.maskProps).toEqual({ masked: false, maskedLabel: 'Amount hidden' });
    expect(localStorage.getItem('values-hidden')).toBe('false');
  });

  it('start hidden when stored so, and store every flip', () => {
    localStorage.setItem('values-hidden', 'true');
    const { result } = renderHook(() => useValuesHidden(), { wrapper });
    expect(result.current.hidden).toBe(true);
    act(() => result.current.toggleHidden());
    expect(result.current.hidden).toBe(false);
    expect(localStorage.getItem('values-hidden')).toBe('false');
    act(() => result.current.toggleHidden());
    expect(localStorage.getItem('values-hidden')).toBe('true');
  });

  it.each(['TRUE', '1', 'yes', ''])('treat a stored %j as shown', (stored) => {
    localStorage.setItem('values-hidden', stored);
    const { result } = renderHook(() => useValuesHidden(), { wrapper });
    expect(result.current.hidden).toBe(false);
  });

  it('name the masked label in the interface language', async () => {
    const { result } = renderHook(() => useValuesHidden(), { wrapper });
    await act(() => changeLanguage('fr'));
    expect(result.current.maskProps.maskedLabel).toBe('Montant masqué');
  });

  it('cannot be read outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Reader() {
      useValuesHidden();
      return null;
    }
    expect(() => render(<Reader />)).toThrow('useValuesHidden must be used within ValuesVisibilityProvider');
  });

  it('mask in all the forms a screen needs', async () => {
    localStorage.setItem('values-hidden', 'true');
    function Figures() {
      const masks = useAmountMasks();
      return (
        <p>
          <span>{masks.inSentence('$12.00')}</span>|<span>{masks.axisTick('$1K')}</span>|<span>{masks.listMoney(123456)}</span>
        </p>
      );
    }
    function Toggle() {
      const { toggleHidden } = useValuesHidden();
      return <button onClick={toggleHidden}>flip</button>;
    }
    render(
      <ValuesVisibilityProvider>
        <Figures />
        <Toggle />
      </ValuesVisibilityProvider>,
    );
    expect(screen.getByText(/\|/).textContent).toBe(`Amount hidden|${AXIS_TICK_MASK}|$••••`);
    act(() => screen.getByText('flip').click());
    expect(screen.getByText(/\|/).textContent).toBe('$12.00|$1K|$1,234.56');
    await act(() => changeLanguage('fr'));
    expect(screen.getByText(/\|/).textContent?.replace(/\s/g, ' ')).toBe('$12.00|$1K|1 234,56 $');
  });

  it('mask a figure digit by digit, keeping its shape', () => {
    expect(maskDigits('-$1,234.56')).toBe('-$•,•••.••');
    expect(maskDigits('-1\u202f234,56\u00a0$')).toBe('-•\u202f•••,••\u00a0$');
  });
});
