// The account types in the order every form and list shows them (credit cards, the debts, last),
// and their label keys.

import type { AccountCurrency, AccountType } from '../types';

export const ACCOUNT_TYPES = [
  'chequing',
  'savings',
  'tfsa',
  'rrsp',
  'fhsa',
  'non_registered',
  'crypto',
  'credit_card',
] as const satisfies readonly AccountType[];

export const ACCOUNT_TYPE_LABEL: Record<AccountType, string> = {
  chequing: 'accounts.typeChequing',
  savings: 'accounts.typeSavings',
  tfsa: 'accounts.typeTFSA',
  rrsp: 'accounts.typeRRSP',
  fhsa: 'accounts.typeFHSA',
  non_registered: 'accounts.typeNonRegistered',
  crypto: 'accounts.typeCrypto',
  credit_card: 'accounts.typeCreditCard',
};

/** The label key of a stored type, or null for a type this interface does not know. */
export const accountTypeLabel = (type: string): string | null =>
  Object.hasOwn(ACCOUNT_TYPE_LABEL, type) ? ACCOUNT_TYPE_LABEL[type as AccountType] : null;

/** The currencies an account can hold, in the order forms offer them. */
export const CURRENCIES = ['CAD', 'USD'] as const satisfies readonly AccountCurrency[];

export const CURRENCY_LABEL: Record<AccountCurrency, string> = {
  CAD: 'accounts.currencyCAD',
  USD: 'accounts.currencyUSD',
};
