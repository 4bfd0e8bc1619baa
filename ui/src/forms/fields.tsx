// The fields the forms share, each a labelled control with its hint and its error.

import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAccounts } from '../shell/queries';
import {
  DatePicker,
  Field,
  Input,
  MoneyInput,
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectLabel,
  SelectTrigger,
  SelectValue,
} from '../ui';

/** The value of the account picker when no account is linked. */
export const NO_ACCOUNT = 'none';

/** The picker's value as the backend's `account_id`. */
export const accountIdOf = (value: string): number | null => (value === NO_ACCOUNT ? null : Number(value));
/** An `account_id` as the picker's value. */
export const accountValueOf = (id: number | null | undefined): string => (id == null ? NO_ACCOUNT : String(id));

export interface PickerOption {
  value: string;
  label: string;
}

export interface PickerGroup {
  label: string;
  options: PickerOption[];
}

interface FieldBase {
  label: ReactNode;
  error?: string;
  hint?: ReactNode;
  required?: boolean;
}

export interface PickerFieldProps extends FieldBase {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  /** Flat options, or options under group headings. */
  options: PickerOption[] | PickerGroup[];
}

const isGrouped = (options: PickerOption[] | PickerGroup[]): options is PickerGroup[] =>
  options.length > 0 && 'options' in options[0]!;

/** A choice among options; type-ahead and the arrow keys pick from the keyboard. */
export function PickerField({ label, error, hint, required, value, onChange, placeholder, disabled, options }: PickerFieldProps) {
  const item = (o: PickerOption) => (
    <SelectItem key={o.value} value={o.value}>
      {o.label}
    </SelectItem>
  );
  return (
    <Field label={label} required={required} hint={hint} error={error}>
      {({ id, describedBy, invalid }) => (
        <Select value={value} onValueChange={onChange} disabled={disabled}>
          <SelectTrigger id={id} invalid={invalid} aria-describedby={describedBy}>
            <SelectValue placeholder={placeholder} />
          </SelectTrigger>
          <SelectContent>
            {isGrouped(options)
              ? options.map((group) => (
                  <SelectGroup key={group.label}>
                    <SelectLabel>{group.label}</SelectLabel>
                    {group.options.map(item)}
                  </SelectGroup>
                ))
              : (options as PickerOption[]).map(item)}
          </SelectContent>
        </Select>
      )}
    </Field>
  );
}

/** The optional account a write moves; "None" links none. */
export function AccountField({ value, onChange, error, hint }: Omit<PickerFieldProps, 'label' | 'options'>) {
  const { t } = useTranslation();
  const accounts = useAccounts();
  return (
    <PickerField
      label={t('expenses.accountOptional')}
      hint={hint}
      error={error}
      value={value}
      onChange={onChange}
      options={[
        { value: NO_ACCOUNT, label: t('common.none') },
        ...(accounts.data ?? []).map((a) => ({ value: String(a.id), label: a.name })),
      ]}
    />
  );
}

export interface MoneyFieldProps extends FieldBase {
  value: number;
  onChange: (cents: number) => void;
  autoFocus?: boolean;
  /** Text shown at first in place of the value: a kept draft's refused text, with its reason. */
  initialText?: string;
  /** Told every text typed, read or refused. */
  onText?: (text: string) => void;
}

export function MoneyField({ label, error, hint, required = true, value, onChange, autoFocus, initialText, onText }: MoneyFieldProps) {
  return (
    <Field label={label} required={required} hint={hint} error={error}>
      {({ id, describedBy, invalid }) => (
        <MoneyInput
          id={id}
          value={value}
          autoFocus={autoFocus}
          invalid={invalid}
          aria-describedby={describedBy}
          initialText={initialText}
          onInput={onText && ((event) => onText(event.currentTarget.value))}
          onChange={onChange}
        />
      )}
    </Field>
  );
}

export interface TextFieldProps extends FieldBase {
  value: string;
  onChange: (text: string) => void;
  autoFocus?: boolean;
  placeholder?: string;
  inputMode?: 'numeric' | 'text';
}

export function TextField({ label, error, hint, required = true, value, onChange, autoFocus, placeholder, inputMode }: TextFieldProps) {
  return (
    <Field label={label} required={required} hint={hint} error={error}>
      {({ id, describedBy, invalid }) => (
        <Input
          id={id}
          value={value}
          autoFocus={autoFocus}
          placeholder={placeholder}
          inputMode={inputMode}
          invalid={invalid}
          aria-describedby={describedBy}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Field>
  );
}

/** Where an expense or a recurring expense was paid; the form opens on it. */
export function MerchantField({ value, onChange, error }: Pick<TextFieldProps, 'value' | 'onChange' | 'error'>) {
  const { t } = useTranslation();
  return (
    <TextField
      label={t('expenses.merchant')}
      value={value}
      autoFocus
      placeholder={t('expenses.merchantPlaceholder')}
      error={error}
      onChange={onChange}
    />
  );
}

/** The day of the month a recurring item falls on. */
export function DayField({ value, onChange, error }: Pick<TextFieldProps, 'value' | 'onChange' | 'error'>) {
  const { t } = useTranslation();
  return (
    <TextField
      label={t('recurring.dayOfMonth')}
      hint={t('recurring.dayHint')}
      inputMode="numeric"
      value={value}
      onChange={onChange}
      error={error}
    />
  );
}

export interface DateFieldProps extends Pick<TextFieldProps, 'value' | 'onChange' | 'error' | 'placeholder'> {
  /** "Date" unless given. */
  label?: ReactNode;
  required?: boolean;
}

export function DateField({ label, required = true, value, onChange, error, placeholder }: DateFieldProps) {
  const { t } = useTranslation();
  return (
    <Field label={label ?? t('common.date')} required={required} error={error}>
      {({ id, describedBy, invalid }) => (
        <DatePicker
          id={id}
          value={value}
          placeholder={placeholder ?? t('common.pickADate')}
          invalid={invalid}
          aria-labelledby={`${id}-label ${id}`}
          aria-describedby={describedBy}
          onChange={onChange}
        />
      )}
    </Field>
  );
}
