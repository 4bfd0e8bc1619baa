// The accounts screen's figures: the groups by type, the totals by currency,
// the balance a form shows and sends, and the wording of a refused delete.

import { normaliseError } from '../../../shell/errors';
import type { Account, AccountCurrency, AccountType } from '../../../types';
import { ACCOUNT_TYPES, CURRENCIES } from '../../../forms/accounts';

export { ACCOUNT_TYPE_LABEL, ACCOUNT_TYPES, CURRENCIES } from '../../../forms/accounts';

export const isDebt = (account: Pick<Account, 'account_type'>) => account.account_type === 'credit_card';

export interface AccountGroup {
  type: AccountType;
  accounts: Account[];
}

/** The accounts by type, in the screen's order, each group in the order given (by name); empty groups left out. */
export function groupAccounts(accounts: readonly Account[]): AccountGroup[] {
  return ACCOUNT_TYPES.map((type) => ({ type, accounts: accounts.filter((a) => a.account_type === type) })).filter(
    (g) => g.accounts.length > 0,
  );
}

export interface CurrencyPosition {
  currency: AccountCurrency;
  /** What the accounts other than cards hold, with their signs. */
  assetsCents: number;
  /** What the cards owe, whatever sign their balances carry. */
  debtsCents: number;
  totalCents: number;
}

/** One position per currency that has an account, CAD first; amounts of the two currencies are never added. */
export function positionsByCurrency(accounts: readonly Account[]): CurrencyPosition[] {
  return CURRENCIES.filter((currency) => accounts.some((a) => a.currency === currency)).map((currency) => {
    let assetsCents = 0;
    let debtsCents = 0;
    for (const a of accounts) {
      if (a.currency !== currency) continue;
      if (isDebt(a)) debtsCents += Math.abs(a.balance_cents);
      else assetsCents += a.balance_cents;
    }
    return { currency, assetsCents, debtsCents, totalCents: assetsCents - debtsCents };
  });
}

/** The amount a row and the form show: what a card owes, or the balance itself. */
export const shownBalance = (account: Pick<Account, 'account_type' | 'balance_cents'>) =>
  isDebt(account) ? Math.abs(account.balance_cents) : account.balance_cents;

/**
 * The balance to store for the amount typed in the form. A card's debt keeps the
 * sign its balance already carries (imports and payments move it that way);
 * other accounts store the amount as typed.
 */
export function balanceToStore(type: AccountType, typedCents: number, stored: number | null): number {
  if (type === 'credit_card' && stored !== null && stored < 0 && typedCents !== 0) return -typedCents;
  return typedCents;
}

const FUNDED_REFUSAL = /^This account still holds money set aside for: (.+)\. Delete those contributions first\.$/s;

/**
 * The text of a refused delete in the interface's language: the refusal naming
 * the projects that still draw on the account is worded again with its names;
 * any other refusal is shown as the backend gave it, and a failure without one
 * as `fallback`.
 */
export function deleteRefusalText(raw: unknown, t: (key: string, options?: Record<string, unknown>) => string, fallback: string): string {
  const error = normaliseError(raw);
  const message = error.message ?? '';
  const funded = FUNDED_REFUSAL.exec(message);
  if (error.type === 'validation' && funded) return t('accounts.deleteRefusedProjects', { projects: funded[1] });
  if (error.type === 'validation' && message) return message;
  return fallback;
}
