import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { makeI18n, withI18n } from '../../../ui/test-i18n';
import { resolveRetirementSettings } from './engine';
import type { RetirementSettingsHooks } from './settingsHooks';
import { SettingsPanel } from './SettingsPanel';

vi.mock('../../../notices/notify', () => ({ notify: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

afterEach(cleanup);

const STORED = {
  ageOverrideYears: 40,
  governmentPensionAnnualCents: 1_500_000,
  employerPensionAnnualCents: null,
  employerPensionStartAge: null,
  pensionTaxRatePercent: 20,
};

function show(language: 'en' | 'fr') {
  const saved: number[] = [];
  const writer = () => ({
    mutate: vi.fn((value: number, handlers: { onSuccess: () => void }) => {
      saved.push(value);
      handlers.onSuccess();
    }),
  });
  const setting = () => ({ save: writer(), clear: writer() });
  const hooks = {
    pension: setting(),
    employerPension: setting(),
    employerPensionStartAge: setting(),
    taxRate: setting(),
    ageOverride: setting(),
  } as unknown as RetirementSettingsHooks;
  render(<SettingsPanel resolved={resolveRetirementSettings(STORED, null)} hooks={hooks} avgMonthlyExpenseCents={0} />, {
    wrapper: withI18n(makeI18n(language)),
  });
  const label = language === 'fr' ? 'Rentes gouvernementales (annuelles)' : 'Government pensions (yearly)';
  const field = screen.getByLabelText(label) as HTMLInputElement;
  field.focus();
  /** Key by key, so each readable part on the way is reported as a user's typing would be. */
  const type = (text: string) => {
    for (let end = 1; end <= text.length; end++) fireEvent.change(field, { target: { value: text.slice(0, end) } });
  };
  return { saved, field, type };
}

describe('a money setting saved as it is left', () => {
  it.each([
    { language: 'fr' as const, typed: '12,345', says: 'Ce montant peut se lire de deux façons', stored: '15000,00' },
    { language: 'en' as const, typed: '12.345', says: 'Two digits at most after the decimal point.', stored: '15000.00' },
  ])('$language: "$typed" saves nothing, keeps its reason, and Escape brings the stored value back', ({ language, typed, says, stored }) => {
    const { saved, field, type } = show(language);
    fireEvent.change(field, { target: { value: '' } });
    type(typed);

    // Enter keeps the refused text in the field; leaving it keeps the text and the reason.
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(document.activeElement).toBe(field);
    field.blur();
    expect(saved).toEqual([]);
    expect(field.value).toBe(typed);
    expect(screen.getByRole('alert').textContent).toContain(says);

    field.focus();
    fireEvent.keyDown(field, { key: 'Escape' });
    const fresh = document.activeElement as HTMLInputElement;
    expect(fresh.id).toBe(field.id);
    expect(fresh.value).toBe(stored);
    expect(screen.queryByRole('alert')).toBeNull();
    fresh.blur();
    expect(saved).toEqual([]);
  });

  it('saves a readable amount when left', () => {
    const { saved, field, type } = show('fr');
    fireEvent.change(field, { target: { value: '' } });
    type('12 345,60');
    fireEvent.blur(field);
    expect(saved).toEqual([1_234_560]);
  });
});
