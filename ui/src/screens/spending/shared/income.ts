// What the income screen and the income side of the recurring screen share: the
// kinds of income with their labels, and how a refused write lands on a form field.

import type { TFunction } from 'i18next';
import { normaliseError } from '../../../shell/errors';
import type { IncomeType } from '../../../types';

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

/** A refused write: the form field it names (when the form shows that field) and its text. */
export interface WriteRefusal {
  field: string | null;
  message: string;
}

/**
 * Reads the backend's answer to a failed write. A validation error that names a
 * field the form shows goes beside that field; anything else is the form's own
 * failure text.
 */
export function writeRefusal(raw: unknown, fields: readonly string[], fallback: string): WriteRefusal {
  const error = normaliseError(raw);
  const field = typeof raw === 'object' && raw !== null ? (raw as { field?: unknown }).field : undefined;
  if (error.type === 'validation' && typeof field === 'string' && fields.includes(field) && error.message) {
    return { field, message: error.message };
  }
  return { field: null, message: fallback };
}
