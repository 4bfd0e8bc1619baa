// The display rules of the financial-health card, apart from the component.

import { formatOneDecimal } from '../../../lib/format';

/** "3.5 months", "3,5 mois" or "More than 12 months" (as dictionary calls). */
export function monthsText(
  t: (key: string, values?: Record<string, unknown>) => string,
  coverage: number | null,
  language = 'en',
): string {
  const months = coverage ?? 0;
  if (months >= 12) return t('financialHealth.monthsCapped');
  return t('financialHealth.months', { months: formatOneDecimal(months, language) });
}

/** A rate in percent rounded to a whole number, halves upward (12.5 gives 13, -30.5 gives -30). */
export function roundedPercent(rate: number): number {
  return Math.floor(rate + 0.5);
}

/** The meter's fill in percent: the progress ratio × 100, at most 100. */
export function cushionFill(progressRatio: number): number {
  return Math.min(progressRatio * 100, 100);
}
