// The display rules of the financial-health screen: months of coverage, the target, reasoning
// parameters and month labels. Nothing here decides anything the backend has not.

import type { TFunction } from 'i18next';
import { formatMoney, formatNumber, formatShortMonthYear } from '../../../lib/format';
import type { FinancialHealthDetail, ReasoningParams, WaterfallStep } from '../../../types';

export const STEP_ORDER: readonly WaterfallStep[] = [
  'build_emergency_fund',
  'pay_high_interest_debt',
  'contribute_registered_accounts',
  'invest_surplus',
];
export const COVERAGE_CAP_MONTHS = 12;
export const MONTHS_EXPECTED = 3;
export const TARGET_MIN = 1;
export const TARGET_MAX = 24;
export const DEFAULT_TARGET = 6;
export const MIN_BAR_PERCENT = 6;
export const CHART_COLOURS = 8;

const oneDecimal = (value: number, language: string) =>
  formatNumber(value, language, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** "4.5 months", or "More than 12 months" from 12 on; no coverage reads as 0. */
export function monthsText(t: TFunction, coverage: number | null, language: string): string {
  const c = coverage ?? 0;
  if (c >= COVERAGE_CAP_MONTHS) return t('financialHealth.monthsCapped');
  return t('financialHealth.months', { months: oneDecimal(c, language) });
}

export const targetMonths = (detail: FinancialHealthDetail | undefined) =>
  detail?.emergency_fund?.target_months ?? DEFAULT_TARGET;

/** The reasoning text's parameters: "—" without coverage, "12+" from 12, money for amounts, a signed surplus. */
export function reasoningValues(p: ReasoningParams, language: string, money: (text: string) => string) {
  const months =
    p.coverage_months === null ? '—' : p.coverage_months >= COVERAGE_CAP_MONTHS ? '12+' : oneDecimal(p.coverage_months, language);
  return {
    months,
    target: p.target_months,
    debt: money(formatMoney(p.credit_card_debt_cents, language)),
    liquid: money(formatMoney(p.liquid_savings_cents, language)),
    expenses: money(formatMoney(p.avg_monthly_expenses_cents, language)),
    surplus: money(formatMoney(p.avg_monthly_surplus_cents, language, { sign: p.avg_monthly_surplus_cents === 0 ? 'auto' : 'always' })),
  };
}

/** "Mar ’26", "juill. ’26" in the interface's language. */
export function shortMonth(month: string, language: string): string {
  return formatShortMonthYear(month, language);
}

/**
 * A target typed in the editor: a whole number from 1 to 24 ("7.0" reads as 7), else null.
 * Only decimal digits are read: "0x10" and "1e1" are no targets.
 */
export function parseTarget(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+(\.0*)?$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return Number.isInteger(n) && n >= TARGET_MIN && n <= TARGET_MAX ? n : null;
}

/** A bar's height in percent of the half-chart: at least 6. */
export function barPercent(surplus: number, scale: number): number {
  return Math.max((Math.abs(surplus) / Math.max(scale, 1)) * 100, MIN_BAR_PERCENT);
}
