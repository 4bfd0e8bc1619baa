import { useId, useMemo, useState, type FormEvent, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { notify } from '../../../notices/notify';
import { normaliseError } from '../../../shell/errors';
import { useCountries, useSaveUserProfile, useSubdivisions } from '../../../shell/queries/auth';
import type { IncomeBracket, UserProfile } from '../../../types';
import { Alert, Button, Input, Label, Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '../../../ui';

/** The seven values a save sends, as the inputs hold them. */
export interface ProfileValues {
  first_name: string;
  last_name: string;
  birth_date: string;
  income_bracket: string;
  income_bracket_currency: string;
  country_code: string;
  subdivision_code: string;
}
type Key = keyof ProfileValues;
const KEYS: readonly Key[] = [
  'first_name',
  'last_name',
  'birth_date',
  'income_bracket',
  'income_bracket_currency',
  'country_code',
  'subdivision_code',
];

export const INCOME_BRACKETS: readonly { value: IncomeBracket; key: string }[] = [
  { value: 'under_50k', key: 'profile.bracketUnder50k' },
  { value: '50k_99k', key: 'profile.bracket50k99k' },
  { value: '100k_149k', key: 'profile.bracket100k149k' },
  { value: '150k_249k', key: 'profile.bracket150k249k' },
  { value: '250k_plus', key: 'profile.bracket250kPlus' },
];

export const CURRENCIES = [
  'CAD', 'USD', 'EUR', 'GBP', 'AUD', 'CHF', 'JPY', 'CNY', 'INR', 'MXN',
  'BRL', 'SEK', 'NOK', 'DKK', 'NZD', 'SGD', 'HKD', 'ZAR', 'KRW', 'PLN',
] as const;

/** The choice lists' "not set" entry (a select item cannot carry an empty value). */
const UNSET = '__unset';

export function valuesOf(profile: UserProfile | null): ProfileValues {
  return {
    first_name: profile?.first_name ?? '',
    last_name: profile?.last_name ?? '',
    birth_date: profile?.birth_date ?? '',
    income_bracket: profile?.income_bracket ?? '',
    income_bracket_currency: profile?.income_bracket_currency ?? '',
    country_code: profile?.country_code ?? '',
    subdivision_code: profile?.subdivision_code ?? '',
  };
}

/** What a save sends: every key, each value trimmed, an empty one as null. */
export function saveArgs(values: ProfileValues): Record<Key, string | null> {
  const out = {} as Record<Key, string | null>;
  for (const key of KEYS) {
    const v = values[key].trim();
    out[key] = v === '' ? null : v;
  }
  return out;
}

/** The name in the interface's language (the English one when there is no French one). */
const localName = (entry: { name_en: string; name_fr: string | null }, language: string) =>
  language.startsWith('fr') ? (entry.name_fr ?? entry.name_en) : entry.name_en;

/** The profile's fields. Enter saves; Escape puts back what is stored. */
export function ProfileForm({ email, profile }: { email: string; profile: UserProfile | null }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const stored = useMemo(() => valuesOf(profile), [profile]);
  const [values, setValues] = useState<ProfileValues>(stored);
  const [fieldErrors, setFieldErrors] = useState<Partial<Record<Key, string>>>({});
  const [formError, setFormError] = useState<string | null>(null);
  const save = useSaveUserProfile();
  const countries = useCountries();
  const subdivisions = useSubdivisions(values.country_code);

  const collator = useMemo(() => new Intl.Collator(language), [language]);
  const countryOptions = useMemo(
    () =>
      (countries.data ?? [])
        .map((c) => ({ code: c.code, name: localName(c, language) }))
        .sort((a, b) => collator.compare(a.name, b.name)),
    [countries.data, language, collator],
  );
  const regionOptions = useMemo(
    () =>
      (subdivisions.data ?? [])
        .map((s) => ({ code: s.code, name: localName(s, language) }))
        .sort((a, b) => collator.compare(a.name, b.name)),
    [subdivisions.data, language, collator],
  );
  const hasRegions = values.country_code !== '' && regionOptions.length > 0;

  const set = (key: Key, value: string) => {
    setValues((v) => ({
      ...v,
      [key]: value,
      // A new country has its own regions.
      ...(key === 'country_code' && value !== v.country_code ? { subdivision_code: '' } : {}),
    }));
    setFieldErrors((e) => ({ ...e, [key]: undefined }));
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    if (save.isPending) return;
    setFieldErrors({});
    setFormError(null);
    save.mutate(saveArgs(values), {
      onSuccess: () => notify.success(t('shell.changeSaved')),
      onError: (raw) => {
        const error = normaliseError(raw);
        const field = typeof raw === 'object' && raw !== null ? (raw as { field?: unknown }).field : undefined;
        if (error.type === 'validation' && typeof field === 'string' && (KEYS as readonly string[]).includes(field)) {
          setFieldErrors({ [field as Key]: error.message });
        } else {
          setFormError(t('profile.saveFailed'));
        }
      },
    });
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    // Escape in an open choice list only closes the list.
    if ((event.target as HTMLElement).closest('[role="listbox"]')) return;
    setValues(stored);
    setFieldErrors({});
    setFormError(null);
  };

  return (
    <form className="profile__form" onSubmit={submit} onKeyDown={onKeyDown} noValidate>
      <div className="profile__row">
        <Row label={t('profile.email')}>
          {(ids) => <Input {...ids} value={email} readOnly className="profile__readonly" />}
        </Row>
      </div>
      <div className="profile__row">
        <Row label={t('profile.firstName')} error={fieldErrors.first_name}>
          {(ids) => (
            <Input {...ids} autoComplete="given-name" value={values.first_name} onChange={(e) => set('first_name', e.target.value)} />
          )}
        </Row>
        <Row label={t('profile.lastName')} error={fieldErrors.last_name}>
          {(ids) => (
            <Input {...ids} autoComplete="family-name" value={values.last_name} onChange={(e) => set('last_name', e.target.value)} />
          )}
        </Row>
      </div>
      <div className="profile__row">
        <Row label={t('profile.birthDate')} error={fieldErrors.birth_date}>
          {(ids) => (
            <Input
              {...ids}
              type="date"
              min="1900-01-01"
              value={values.birth_date}
              onChange={(e) => set('birth_date', e.target.value)}
            />
          )}
        </Row>
      </div>
      <div className="profile__row">
        <Row label={t('profile.country')} error={fieldErrors.country_code}>
          {(ids) => (
            <Choice
              ids={ids}
              value={values.country_code}
              onChange={(v) => set('country_code', v)}
              placeholder={t('profile.countryPlaceholder')}
              unsetLabel={t('profile.countryUnset')}
              options={countryOptions.map((c) => ({ value: c.code, label: c.name }))}
            />
          )}
        </Row>
        {hasRegions && (
          <Row label={t('profile.subdivision')} error={fieldErrors.subdivision_code}>
            {(ids) => (
              <Choice
                ids={ids}
                value={values.subdivision_code}
                onChange={(v) => set('subdivision_code', v)}
                placeholder={t('profile.subdivisionPlaceholder')}
                unsetLabel={t('profile.subdivisionUnset')}
                options={regionOptions.map((s) => ({ value: s.code, label: s.name }))}
              />
            )}
          </Row>
        )}
      </div>
      {!hasRegions && fieldErrors.subdivision_code && (
        <p className="profile__error" role="alert">
          {fieldErrors.subdivision_code}
        </p>
      )}
      <div className="profile__row">
        <Row label={t('profile.incomeBracket')} error={fieldErrors.income_bracket}>
          {(ids) => (
            <Choice
              ids={ids}
              value={values.income_bracket}
              onChange={(v) => set('income_bracket', v)}
              placeholder={t('profile.incomeBracketPlaceholder')}
              unsetLabel={t('profile.incomeBracketUnset')}
              options={INCOME_BRACKETS.map((b) => ({ value: b.value, label: t(b.key) }))}
            />
          )}
        </Row>
        <Row label={t('profile.incomeBracketCurrency')} error={fieldErrors.income_bracket_currency}>
          {(ids) => (
            <Choice
              ids={ids}
              value={values.income_bracket_currency}
              onChange={(v) => set('income_bracket_currency', v)}
              placeholder={t('profile.incomeBracketCurrencyPlaceholder')}
              unsetLabel={t('profile.incomeBracketCurrencyUnset')}
              options={CURRENCIES.map((c) => ({ value: c, label: c }))}
            />
          )}
        </Row>
      </div>
      {formError && <Alert variant="over">{formError}</Alert>}
      <div className="profile__actions">
        <Button type="submit" disabled={save.isPending}>
          {save.isPending ? t('profile.saving') : t('common.save')}
        </Button>
      </div>
    </form>
  );
}

interface RowIds {
  id: string;
  'aria-describedby': string | undefined;
  'aria-invalid': true | undefined;
}

/** A label, its control and the backend's refusal under it. */
function Row({ label, error, children }: { label: string; error?: string; children: (ids: RowIds) => ReactNode }) {
  const id = useId();
  const errorId = `${id}-error`;
  return (
    <div className="profile__field">
      <Label htmlFor={id}>{label}</Label>
      {children({ id, 'aria-describedby': error ? errorId : undefined, 'aria-invalid': error ? true : undefined })}
      {error && (
        <p id={errorId} className="profile__error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

/** A choice list with a "not set" entry first. */
function Choice({
  ids,
  value,
  onChange,
  placeholder,
  unsetLabel,
  options,
}: {
  ids: RowIds;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  unsetLabel: string;
  options: { value: string; label: string }[];
}) {
  return (
    <Select value={value === '' ? UNSET : value} onValueChange={(v) => onChange(v === UNSET ? '' : v)}>
      <SelectTrigger
        id={ids.id}
        aria-describedby={ids['aria-describedby']}
        invalid={ids['aria-invalid']}
        className="profile__select"
      >
        <SelectValue placeholder={placeholder} />
      </SelectTrigger>
      <SelectContent>
        <SelectItem value={UNSET}>{unsetLabel}</SelectItem>
        {options.map((o) => (
          <SelectItem key={o.value} value={o.value}>
            {o.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
