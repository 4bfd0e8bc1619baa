import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { AccountBasicsFields, accountBasicsFaults } from '../../../forms/AccountBasicsFields';
import { FormDialog } from '../../../forms/FormDialog';
import { MoneyField } from '../../../forms/fields';
import { useWriteForm } from '../../../forms/useWriteForm';
import { useCreateAccount, useUpdateAccount, useUpdateAccountBalance } from '../../../shell/queries';
import type { Account, AccountCurrency, AccountType } from '../../../types';
import { balanceToStore, shownBalance } from './model';

const FIELDS = ['name', 'institution', 'account_type', 'currency', 'balance_cents'] as const;

export interface AccountDialogProps {
  /** The account to edit; none to add one. */
  account: Account | null;
  onClose: () => void;
  /** Offered while editing. */
  onDelete?: (account: Account) => void;
}

/**
 * Adds or edits an account with its balance, set outright. A card's balance is
 * what the card owes. Enter saves, Escape cancels.
 */
export function AccountDialog({ account, onClose, onDelete }: AccountDialogProps) {
  const { t } = useTranslation();
  const create = useCreateAccount();
  const update = useUpdateAccount();
  const setBalance = useUpdateAccountBalance();
  // Once created, a retry after a refused balance edits the new account instead of adding another.
  const [saved, setSaved] = useState<Account | null>(account);
  const [name, setName] = useState(account?.name ?? '');
  const [institution, setInstitution] = useState(account?.institution ?? '');
  const [type, setType] = useState<AccountType>(account?.account_type ?? 'chequing');
  const [currency, setCurrency] = useState<AccountCurrency>(account?.currency ?? 'CAD');
  // The amount shown at first; an amount left as it was is not sent again, so an overdrawn
  // account (which the field cannot type) keeps its balance whatever else changes.
  const [initialBalance] = useState(account ? shownBalance(account) : 0);
  const [balance, setBalanceCents] = useState(initialBalance);
  const form = useWriteForm(FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, onClose);
  const card = type === 'credit_card';

  const save = async () => {
    let current = saved;
    const fields = { name, institution, account_type: type, currency };
    if (current === null) {
      current = await create.mutateAsync(fields);
      setSaved(current);
    } else if (
      name !== current.name ||
      institution !== current.institution ||
      type !== current.account_type ||
      currency !== current.currency
    ) {
      current = await update.mutateAsync({ id: current.id, ...fields });
      setSaved(current);
    }
    if (balance === initialBalance) return;
    const stored = balanceToStore(type, balance, current.balance_cents);
    if (stored !== current.balance_cents) {
      current = await setBalance.mutateAsync({ id: current.id, balance_cents: stored });
      setSaved(current);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    form.submitSteps(accountBasicsFaults(t, name, institution), save);
  };

  return (
    <FormDialog
      className="accounts-dialog"
      title={account ? t('accounts.editAccount') : t('accounts.addAccount')}
      description={account ? t('accounts.editAccountDescription') : t('accounts.addAccountDescription')}
      saveLabel={t('accounts.saveAccount')}
      busy={form.busy}
      onSubmit={submit}
      onClose={onClose}
      onDelete={account && onDelete ? () => onDelete(account) : undefined}
      deleteLabel={t('accounts.deleteAccount')}
    >
      <AccountBasicsFields
        name={name}
        institution={institution}
        type={type}
        currency={currency}
        onName={setName}
        onInstitution={setInstitution}
        onType={setType}
        onCurrency={setCurrency}
        errors={form.errors}
        autoFocus
        currencyNote={account !== null}
        currencyLocked={account !== null}
      />
      <MoneyField
        label={card ? t('accounts.amountOwed') : t('accounts.colBalance')}
        required={false}
        hint={card ? t('accounts.creditCardBalanceNote') : t('accounts.manualBalanceNote')}
        value={balance}
        onChange={setBalanceCents}
        error={form.errors.balance_cents}
      />
    </FormDialog>
  );
}
