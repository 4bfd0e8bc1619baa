// The kinds of income with their labels, shared by the income screen and the
// income side of the recurring screen.

import type { TFunction } from 'i18next';
import type { IncomeType } from '../types';

export const INCOME_TYPES: readonly IncomeType[] = ['employment', 'freelance', 'investment', 'other'];

const TYPE_KEYS: Record<IncomeType, string> = {
  employment: 'income.typeEmployment',
  freelance: 'income.typeFreelance',
  investment: 'income.typeInvestment',
  other: 'income.typeOther',
};

/** The label of a kind; a kind this interface does not know reads as it came. */
export function incomeTypeLabel(t: TFunction, type: string): string {
  const key = (TYPE_KEYS as Record<string, string | undefined>)[type];
  return key ? t(key) : type;
}
