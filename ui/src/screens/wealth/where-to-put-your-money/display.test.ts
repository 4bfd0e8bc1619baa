import { describe, expect, it } from 'vitest';
import { createI18n } from '../../../i18n';
import { barPercent, monthsText, parseTarget, reasoningValues, shortMonth } from './display';

describe('financial-health display rules', () => {
  const i18n = createI18n('en');
  const t = i18n.t.bind(i18n);

  it('caps the months of coverage at 12', () => {
    expect(monthsText(t, 12, 'en')).toBe('More than 12 months');
    expect(monthsText(t, 11.96, 'en')).toBe('12.0 months');
    expect(monthsText(t, null, 'en')).toBe('0.0 months');
  });

  it('fills the reasoning parameters', () => {
    const params = {
      coverage_months: null,
      target_months: 6,
      credit_card_debt_cents: 150_000,
      avg_monthly_surplus_cents: 25_000,
      liquid_savings_cents: 0,
      avg_monthly_expenses_cents: 100_000,
    };
    const id = (s: string) => s;
    expect(reasoningValues(params, 'en', id)).toMatchObject({ months: '—', debt: '$1,500.00', surplus: '+$250.00' });
    expect(reasoningValues({ ...params, coverage_months: 12.5, avg_monthly_surplus_cents: 0 }, 'en', id)).toMatchObject({
      months: '12+',
      surplus: '$0.00',
    });
  });

  it.each([
    ['12', 12],
    [' 7.0 ', 7],
    ['0', null],
    ['25', null],
    ['2.5', null],
    ['', null],
    ['abc', null],
    ['0x10', null],
    ['1e1', null],
    ['0b11', null],
    ['+7', null],
    ['010', 10],
  ])('reads the target %j as %s', (text, value) => {
    expect(parseTarget(text)).toBe(value);
  });

  it('draws bars of at least 6 percent and labels months', () => {
    expect(barPercent(0, 0)).toBe(6);
    expect(barPercent(-50, 100)).toBe(50);
    expect(shortMonth('2026-03', 'en')).toBe('Mar \u201926');
  });
});
