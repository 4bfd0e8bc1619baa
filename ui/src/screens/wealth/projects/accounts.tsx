// The account picker of the contribution form and the split panel: every account, grouped by
// type in the wealth screens' order, each labelled with its name and institution.

import type { TFunction } from 'i18next';
import type { Account } from '../../../types';
import { SelectGroup, SelectItem, SelectLabel } from '../../../ui';
import { ACCOUNT_TYPE_LABEL, ACCOUNT_TYPES } from '../../../forms/accounts';

export function accountLabel(account: Pick<Account, 'name' | 'institution'>): string {
  return account.institution ? `${account.name} – ${account.institution}` : account.name;
}

/** The picker's options; an account of a type this interface does not know comes last. */
export function AccountOptions({ accounts, t }: { accounts: Account[]; t: TFunction }) {
  const known = new Set<string>(ACCOUNT_TYPES);
  const groups = ACCOUNT_TYPES.map((type) => ({
    type,
    label: t(ACCOUNT_TYPE_LABEL[type]),
    list: accounts.filter((a) => a.account_type === type),
  }));
  const other = accounts.filter((a) => !known.has(a.account_type));
  return (
    <>
      {groups
        .filter((g) => g.list.length > 0)
        .map((g) => (
          <SelectGroup key={g.type}>
            <SelectLabel>{g.label}</SelectLabel>
            {g.list.map((a) => (
              <SelectItem key={a.id} value={String(a.id)}>
                {accountLabel(a)}
              </SelectItem>
            ))}
          </SelectGroup>
        ))}
      {other.map((a) => (
        <SelectItem key={a.id} value={String(a.id)}>
          {accountLabel(a)}
        </SelectItem>
      ))}
    </>
  );
}

/** Today's local date, "YYYY-MM-DD". */
export function localToday(): string {
  const now = new Date();
  return `${String(now.getFullYear()).padStart(4, '0')}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(
    now.getDate(),
  ).padStart(2, '0')}`;
}
