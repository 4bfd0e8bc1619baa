// What the set-up's account and asset forms hold, kept as it is typed: a visit to another page
// (the rail, the address) unmounts the step, and coming back shows the form as it was left,
// a refused amount with its reason. Saving the form empties it; the dataset switch forgets it.

import { ACCOUNT_TYPES, CURRENCIES } from '../../../forms/accounts';
import { ASSET_TYPES } from '../../../forms/assets';
import { readPreference, writePreference } from '../../../lib/preferences';
import { ONBOARDING_DRAFT_KEY, removeStoredItem } from '../../../shell/queries';
import type { AccountCurrency, AccountType, AssetType } from '../../../types';

export interface AccountDraft {
  name: string;
  institution: string;
  type: AccountType;
  currency: AccountCurrency;
  /** The balance that last read. */
  balance: number;
  /** The balance's text while it is refused. */
  refused: string | null;
}

export interface AssetDraft {
  name: string;
  type: AssetType;
  value: number;
  refused: string | null;
}

interface Drafts {
  accounts: AccountDraft;
  assets: AssetDraft;
}

export const EMPTY_ACCOUNT: AccountDraft = {
  name: '',
  institution: '',
  type: 'chequing',
  currency: 'CAD',
  balance: 0,
  refused: null,
};

export const EMPTY_ASSET: AssetDraft = { name: '', type: 'real_estate', value: 0, refused: null };

function stored(): Partial<Record<keyof Drafts, unknown>> {
  try {
    const read: unknown = JSON.parse(readPreference(ONBOARDING_DRAFT_KEY) ?? '{}');
    return typeof read === 'object' && read !== null ? read : {};
  } catch {
    return {};
  }
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const cents = (v: unknown) => (Number.isSafeInteger(v) && (v as number) >= 0 ? (v as number) : 0);
const refusedText = (v: unknown) => (typeof v === 'string' && v.trim() !== '' ? v : null);
const oneOf = <T extends string>(list: readonly T[], v: unknown, otherwise: T): T =>
  list.includes(v as T) ? (v as T) : otherwise;

/** The form kept for a step, or the empty one; whatever does not read as a field is left out. */
export function keptDraft<K extends keyof Drafts>(step: K): Drafts[K] {
  const raw = stored()[step];
  const d = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
  if (step === 'accounts') {
    const account: AccountDraft = {
      name: text(d.name),
      institution: text(d.institution),
      type: oneOf(ACCOUNT_TYPES, d.type, EMPTY_ACCOUNT.type),
      currency: oneOf(CURRENCIES, d.currency, EMPTY_ACCOUNT.currency),
      balance: cents(d.balance),
      refused: refusedText(d.refused),
    };
    return account as Drafts[K];
  }
  const asset: AssetDraft = {
    name: text(d.name),
    type: oneOf(ASSET_TYPES, d.type, EMPTY_ASSET.type),
    value: cents(d.value),
    refused: refusedText(d.refused),
  };
  return asset as Drafts[K];
}

/** Keeps what a step's form holds; an empty form keeps nothing. */
export function keepDraft<K extends keyof Drafts>(step: K, draft: Drafts[K]): void {
  const empty = (step === 'accounts' ? EMPTY_ACCOUNT : EMPTY_ASSET) as object as Record<string, unknown>;
  const drafts = stored();
  if (Object.entries(draft).every(([key, v]) => v === empty[key])) delete drafts[step];
  else drafts[step] = draft;
  if (Object.keys(drafts).length === 0) removeStoredItem(ONBOARDING_DRAFT_KEY);
  else writePreference(ONBOARDING_DRAFT_KEY, JSON.stringify(drafts));
}
