import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import type { AccountCurrency, AccountType } from '../types';
import { ACCOUNT_TYPE_LABEL, ACCOUNT_TYPES, CURRENCIES, CURRENCY_LABEL } from './accounts';
import { PickerField, TextField } from './fields';
import type { FieldErrors } from './useWriteForm';

type BasicsField = 'name' | 'institution' | 'account_type' | 'currency';

/** The refusals of an account's name and institution before anything is sent. */
export function accountBasicsFaults(t: TFunction, name: string, institution: string): FieldErrors<BasicsField> {
  const found: FieldErrors<BasicsField> = {};
  if (name.trim() === '') found.name = t('accounts.nameRequired');
  if (institution.trim() === '') found.institution = t('accounts.institutionRequired');
  return found;
}

export interface AccountBasicsFieldsProps {
  name: string;
  institution: string;
  type: AccountType;
  currency: AccountCurrency;
  onName(value: string): void;
  onInstitution(value: string): void;
  onType(value: AccountType): void;
  onCurrency(value: AccountCurrency): void;
  errors: FieldErrors<BasicsField>;
  autoFocus?: boolean;
  /** Shows the note that the currency stays as created. */
  currencyNote?: boolean;
  currencyLocked?: boolean;
}

/** An account's name and institution, then its type and currency: two rows of a form. */
export function AccountBasicsFields(props: AccountBasicsFieldsProps) {
  const { t } = useTranslation();
  const { errors } = props;
  return (
    <>
      <div className="ui-form__row">
        <TextField
          label={t('common.name')}
          value={props.name}
          autoFocus={props.autoFocus}
          placeholder={t('accounts.namePlaceholder')}
          error={errors.name}
          onChange={props.onName}
        />
        <TextField
          label={t('accounts.institution')}
          value={props.institution}
          placeholder={t('accounts.institutionPlaceholder')}
          error={errors.institution}
          onChange={props.onInstitution}
        />
      </div>
      <div className="ui-form__row">
        <PickerField
          label={t('common.type')}
          required
          value={props.type}
          onChange={(v) => props.onType(v as AccountType)}
          error={errors.account_type}
          options={ACCOUNT_TYPES.map((value) => ({ value, label: t(ACCOUNT_TYPE_LABEL[value]) }))}
        />
        <PickerField
          label={t('common.currency')}
          required
          hint={props.currencyNote ? t('accounts.currencyNote') : undefined}
          disabled={props.currencyLocked}
          value={props.currency}
          onChange={(v) => props.onCurrency(v as AccountCurrency)}
          error={errors.currency}
          options={CURRENCIES.map((value) => ({ value, label: t(CURRENCY_LABEL[value]) }))}
        />
      </div>
    </>
  );
}
