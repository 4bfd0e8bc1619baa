import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useCreateAccount, useUpdateAccount, useUpdateAccountBalance } from '../../../shell/queries';
import type { Account, AccountCurrency, AccountType } from '../../../types';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Field,
  Input,
  MoneyInput,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from '../../../ui';
import { writeRefusal } from '../../../forms/refusal';
import { ACCOUNT_TYPE_LABEL, ACCOUNT_TYPES, balanceToStore, CURRENCIES, shownBalance } from './model';

const FIELDS = ['name', 'institution', 'account_type', 'currency', 'balance_cents'] as const;
type FieldName = (typeof FIELDS)[number];
type Errors = Partial<Record<FieldName, string>>;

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
  const [errors, setErrors] = useState<Errors>({});
  const [busy, setBusy] = useState(false);
  const card = type === 'credit_card';

  const refuse = (raw: unknown) => {
    const refusal = writeRefusal(raw, FIELDS, t('toast.saveFailed'));
    if (refusal.field) setErrors({ [refusal.field]: refusal.message });
    else notify.error(refusal.message);
  };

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
    if (busy) return;
    const found: Errors = {};
    if (name.trim() === '') found.name = t('accounts.nameRequired');
    if (institution.trim() === '') found.institution = t('accounts.institutionRequired');
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setBusy(true);
    save().then(
      () => {
        setBusy(false);
        notify.success(t('toast.saveSuccess'));
        onClose();
      },
      (raw: unknown) => {
        setBusy(false);
        refuse(raw);
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="accounts-dialog">
        <form className="ui-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{account ? t('accounts.editAccount') : t('accounts.addAccount')}</DialogTitle>
            <DialogDescription>
              {account ? t('accounts.editAccountDescription') : t('accounts.addAccountDescription')}
            </DialogDescription>
          </DialogHeader>
          <div className="ui-form__row">
            <Field label={t('common.name')} required error={errors.name}>
              {({ id, describedBy, invalid }) => (
                <Input
                  id={id}
                  value={name}
                  autoFocus
                  placeholder={t('accounts.namePlaceholder')}
                  invalid={invalid}
                  aria-describedby={describedBy}
                  onChange={(e) => setName(e.target.value)}
                />
              )}
            </Field>
            <Field label={t('accounts.institution')} required error={errors.institution}>
              {({ id, describedBy, invalid }) => (
                <Input
                  id={id}
                  value={institution}
                  placeholder={t('accounts.institutionPlaceholder')}
                  invalid={invalid}
                  aria-describedby={describedBy}
                  onChange={(e) => setInstitution(e.target.value)}
                />
              )}
            </Field>
          </div>
          <div className="ui-form__row">
            <Field label={t('common.type')} required error={errors.account_type}>
              {({ id, describedBy, invalid }) => (
                <Select value={type} onValueChange={(v) => setType(v as AccountType)}>
                  <SelectTrigger id={id} invalid={invalid} aria-labelledby={`${id}-label ${id}`} aria-describedby={describedBy}>
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    {ACCOUNT_TYPES.map((value) => (
                      <SelectItem key={value} value={value}>
                        {t(ACCOUNT_TYPE_LABEL[value])}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              )}
            </Field>
            <Field
              label={t('common.currency')}
              required
              hint={account ? t('accounts.currencyNote') : undefined}
              error={errors.currency}
            >
              {({ id, describedBy, invalid }) => (
                <Select value={currency} onValueChange={(v) => setCurrency(v as AccountCurrency)} disabled={account !== null}>
                  <SelectTrigger id={id} invalid={invalid} aria-labelledby={`${id}-label ${id}`} aria-describedby={describedBy}>
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    {CURRENCIES.map((value) => (
                      <SelectItem key={value} value={value}>
                        {t(value === 'CAD' ? 'accounts.currencyCAD' : 'accounts.currencyUSD')}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              )}
            </Field>
          </div>
          <Field
            label={card ? t('accounts.amountOwed') : t('accounts.colBalance')}
            hint={card ? t('accounts.creditCardBalanceNote') : t('accounts.manualBalanceNote')}
            error={errors.balance_cents}
          >
            {({ id, describedBy, invalid }) => (
              <MoneyInput
                id={id}
                value={balance}
                invalid={invalid}
                aria-describedby={describedBy}
                onChange={setBalanceCents}
              />
            )}
          </Field>
          <DialogFooter>
            {account && onDelete && (
              <Button variant="ghost" className="ui-form__footer-start" onClick={() => onDelete(account)}>
                {t('accounts.deleteAccount')}
              </Button>
            )}
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={busy}>
              {t('accounts.saveAccount')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
