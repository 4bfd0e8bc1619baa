import { describe, expect, it } from 'vitest';
import { makeI18n } from '../../../ui/test-i18n';
import { cushionFill, monthsText, roundedPercent } from './health';

describe('financial-health card rules', () => {
  const t = makeI18n('en').t;

  it('writes the coverage with one decimal and caps it from 12 months', () => {
    expect(monthsText(t, 12)).toBe('More than 12 months');
    expect(monthsText(t, 30.2)).toBe('More than 12 months');
    expect(monthsText(t, 11.96)).toBe('12.0 months');
    expect(monthsText(t, 3.04)).toBe('3.0 months');
    expect(monthsText(t, null)).toBe('0.0 months');
    expect(monthsText(t, -0.01)).toBe('0.0 months');
    expect(monthsText(makeI18n('fr').t, 6.2, 'fr')).toBe('6,2 mois');
    expect(monthsText(makeI18n('fr').t, 11.96, 'fr')).toBe('12,0 mois');
  });

  it('rounds the savings rate halves upward and fills the meter at most to the full', () => {
    expect(roundedPercent(12.5)).toBe(13);
    expect(roundedPercent(12.49)).toBe(12);
    expect(roundedPercent(-30)).toBe(-30);
    expect(roundedPercent(-30.5)).toBe(-30);
    expect(cushionFill(1.5)).toBe(100);
    expect(cushionFill(0.5)).toBe(50);
    expect(cushionFill(-0.2)).toBe(-20);
  });
});
