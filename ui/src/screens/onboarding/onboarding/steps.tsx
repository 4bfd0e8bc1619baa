// The optional steps of the set-up: each lists what is there and adds more in place.

import { useEffect, useImperativeHandle, useRef, useState, type FormEvent, type Ref } from 'react';
import { Link } from '@tanstack/react-router';
import { useTranslation } from 'react-i18next';
import {
  useAccounts,
  useAiAvailability,
  useAssets,
  useCreateAccount,
  useCreateAsset,
  useIncomeSources,
  useUpdateAccountBalance,
} from '../../../shell/queries';
import { useValuesHidden } from '../../../theme/valuesHidden';
import type { AccountCurrency, AccountType, AssetType } from '../../../types';
import { Button, MoneyText, refusedInput, stopAtRefusal } from '../../../ui';
import { readMoneyText } from '../../../ui/money';
import { MoneyField, PickerField, TextField } from '../../../forms/fields';
import { accountTypeLabel } from '../../../forms/accounts';
import { AccountBasicsFields, accountBasicsFaults } from '../../../forms/AccountBasicsFields';
import { ASSET_TYPE_LABEL, ASSET_TYPES, assetTypeLabel } from '../../../forms/assets';
import { incomeTypeLabel } from '../../../forms/income';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';
import { SourceDialog } from '../../../forms/SourceDialog';
import { EMPTY_ACCOUNT, EMPTY_ASSET, keepDraft, keptDraft } from './draft';

function StepHead({ title, description }: { title: string; description: string }) {
  return (
    <div className="onboarding__head">
      <h2 id="onboarding-step-title" className="onboarding__title">
        {title}
      </h2>
      <p className="onboarding__sub">{description}</p>
    </div>
  );
}

/**
 * What a step with a form does when it is left any other way than "Skip for
 * now": an empty form lets it go; a filled one is saved first, or its faults
 * show beside their fields and the step stays. Settles to whether it may be left.
 */
export interface StepHandle {
  leave: () => Promise<boolean>;
}

/**
 * Added from its own button, the form is ready for the next one: the focus on
 * its first field, so the amount field left behind shows its emptied value.
 */
function readyForNext(form: HTMLFormElement | null) {
  form?.querySelector<HTMLInputElement>('input')?.focus();
}

/** Whether the user typed anything into the form: a field with text, or a refused amount. */
function typedInto(form: HTMLFormElement | null, texts: string[], cents: number): boolean {
  return texts.some((text) => text.trim() !== '') || cents !== 0 || (form !== null && refusedInput(form) !== null);
}

/** The amount's text when it is refused (kept with the draft, so it comes back with its reason), else null. */
function refusedText(text: string, language: string): string | null {
  return readMoneyText(text, language).fault === undefined ? null : text;
}

/** What a step holds so far, or the step's empty text. */
function Listing({ rows, empty }: { rows: { key: number; name: string; detail: string; cents?: number }[]; empty: string }) {
  const { maskProps } = useValuesHidden();
  if (rows.length === 0) return <p className="onboarding__sub onboarding__empty">{empty}</p>;
  return (
    <ul className="onboarding__list">
      {rows.map((row) => (
        <li key={row.key}>
          <span className="onboarding__name">{row.name}</span>
          <span className="onboarding__sub">{row.detail}</span>
          {row.cents !== undefined && <MoneyText className="onboarding__money" cents={row.cents} {...maskProps} />}
        </li>
      ))}
    </ul>
  );
}

const ACCOUNT_FIELDS = ['name', 'institution', 'account_type', 'currency', 'balance_cents'] as const;

export function AccountsStep({ ref }: { ref?: Ref<StepHandle> }) {
  const { t, i18n } = useTranslation();
  const formRef = useRef<HTMLFormElement>(null);
  const accounts = useAccounts();
  const create = useCreateAccount();
  const setBalance = useUpdateAccountBalance();
  const [kept] = useState(() => keptDraft('accounts'));
  const [name, setName] = useState(kept.name);
  const [institution, setInstitution] = useState(kept.institution);
  const [type, setType] = useState<AccountType>(kept.type);
  const [currency, setCurrency] = useState<AccountCurrency>(kept.currency);
  const [balance, setBalanceCents] = useState(kept.balance);
  const [refused, setRefused] = useState(kept.refused);
  const reset = () => {
    setName('');
    setInstitution('');
    setBalanceCents(0);
    // Saved by Next, the step goes before its next render: the draft is emptied here.
    keepDraft('accounts', { ...EMPTY_ACCOUNT, type, currency });
  };
  useEffect(
    () => keepDraft('accounts', { name, institution, type, currency, balance, refused }),
    [name, institution, type, currency, balance, refused],
  );
  const form = useWriteForm(ACCOUNT_FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, reset);
  const typeLabel = (value: string) => {
    const key = accountTypeLabel(value);
    return key ? t(key) : value;
  };

  const save = () => {
    if (stopAtRefusal(formRef.current)) return Promise.resolve(false);
    return form.submitSteps(accountBasicsFaults(t, name, institution), async () => {
      const account = await create.mutateAsync({ name, institution, account_type: type, currency });
      // The balance is set once the account exists; an account without one starts at zero.
      return balance > 0 ? setBalance.mutateAsync({ id: account.id, balance_cents: balance }) : account;
    });
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save().then((saved) => saved && readyForNext(formRef.current));
  };
  useImperativeHandle(ref, () => ({
    leave: () => (typedInto(formRef.current, [name, institution], balance) ? save() : Promise.resolve(true)),
  }));

  return (
    <>
      <StepHead title={t('onboarding.accountsTitle')} description={t('onboarding.accountsDescription')} />
      <Listing
        empty={t('onboarding.accountsEmpty')}
        rows={(accounts.data ?? []).map((a) => ({
          key: a.id,
          name: a.name,
          detail: `${a.institution} · ${typeLabel(a.account_type)}`,
          cents: a.balance_cents,
        }))}
      />
      <form ref={formRef} className="ui-form onboarding__form" onSubmit={submit} noValidate>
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
          currencyNote
        />
        <MoneyField
          label={t('accounts.colBalance')}
          required={false}
          hint={t('accounts.manualBalanceNote')}
          value={balance}
          error={form.errors.balance_cents}
          initialText={kept.refused ?? undefined}
          onText={(text) => setRefused(refusedText(text, i18n.language))}
          onChange={setBalanceCents}
        />
        <div>
          <Button type="submit" variant="outline" disabled={form.busy}>
            {t('accounts.addAccount')}
          </Button>
        </div>
      </form>
    </>
  );
}

const ASSET_FIELDS = ['name', 'asset_type', 'value_cents'] as const;
type AssetField = (typeof ASSET_FIELDS)[number];

export function AssetsStep({ ref }: { ref?: Ref<StepHandle> }) {
  const { t, i18n } = useTranslation();
  const formRef = useRef<HTMLFormElement>(null);
  const assets = useAssets();
  const create = useCreateAsset();
  const [kept] = useState(() => keptDraft('assets'));
  const [name, setName] = useState(kept.name);
  const [type, setType] = useState<AssetType>(kept.type);
  const [value, setValue] = useState(kept.value);
  const [refused, setRefused] = useState(kept.refused);
  const reset = () => {
    setName('');
    setValue(0);
    keepDraft('assets', { ...EMPTY_ASSET, type });
  };
  useEffect(() => keepDraft('assets', { name, type, value, refused }), [name, type, value, refused]);
  const form = useWriteForm(ASSET_FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, reset);
  const typeLabel = (v: string) => t(assetTypeLabel(v));

  const save = () => {
    if (stopAtRefusal(formRef.current)) return Promise.resolve(false);
    const found: FieldErrors<AssetField> = {};
    if (name.trim() === '') found.name = t('assets.nameRequired');
    if (value <= 0) found.value_cents = t('assets.valueRequired');
    return form.submitSteps(found, () => create.mutateAsync({ name, asset_type: type, value_cents: value }));
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void save().then((saved) => saved && readyForNext(formRef.current));
  };
  useImperativeHandle(ref, () => ({
    leave: () => (typedInto(formRef.current, [name], value) ? save() : Promise.resolve(true)),
  }));

  return (
    <>
      <StepHead title={t('onboarding.assetsTitle')} description={t('onboarding.assetsDescription')} />
      <Listing
        empty={t('onboarding.assetsEmpty')}
        rows={(assets.data ?? []).map((a) => ({
          key: a.id,
          name: a.name,
          detail: typeLabel(a.asset_type),
          cents: a.value_cents,
        }))}
      />
      <form ref={formRef} className="ui-form onboarding__form" onSubmit={submit} noValidate>
        <div className="ui-form__row">
          <TextField
            label={t('common.name')}
            value={name}
            placeholder={t('assets.namePlaceholder')}
            error={form.errors.name}
            onChange={setName}
          />
          <PickerField
            label={t('common.type')}
            required
            value={type}
            onChange={(v) => setType(v as AssetType)}
            error={form.errors.asset_type}
            options={ASSET_TYPES.map((value) => ({ value, label: t(ASSET_TYPE_LABEL[value]) }))}
          />
        </div>
        <MoneyField
          label={t('assets.estimatedValue')}
          hint={t('assets.valueNote')}
          value={value}
          error={form.errors.value_cents}
          initialText={kept.refused ?? undefined}
          onText={(text) => setRefused(refusedText(text, i18n.language))}
          onChange={setValue}
        />
        <div>
          <Button type="submit" variant="outline" disabled={form.busy}>
            {t('assets.addAsset')}
          </Button>
        </div>
      </form>
    </>
  );
}

export function IncomeStep() {
  const { t } = useTranslation();
  const sources = useIncomeSources();
  const [adding, setAdding] = useState(false);
  return (
    <>
      <StepHead title={t('onboarding.incomeTitle')} description={t('onboarding.incomeDescription')} />
      <Listing
        empty={t('onboarding.incomeEmpty')}
        rows={(sources.data ?? []).map((s) => ({ key: s.id, name: s.name, detail: incomeTypeLabel(t, s.income_type) }))}
      />
      <div>
        <Button variant="outline" onClick={() => setAdding(true)}>
          {t('income.addSource')}
        </Button>
      </div>
      {adding && <SourceDialog source={null} onClose={() => setAdding(false)} />}
    </>
  );
}

export function ImportStep() {
  const { t } = useTranslation();
  const availability = useAiAvailability();
  return (
    <>
      <StepHead title={t('onboarding.importTitle')} description={t('onboarding.importDescription')} />
      {availability === 'available' && <p>{t('onboarding.importReady')}</p>}
      {availability === 'unavailable' && <p>{t('onboarding.importNeedsProvider')}</p>}
      <div className="onboarding__import-actions">
        {availability === 'unavailable' && (
          <Button variant="outline" asChild>
            <Link to="/settings/ai-provider" search={{ section: 'reading' }}>
              {t('import.setUpReading')}
            </Link>
          </Button>
        )}
        <Button variant="outline" asChild>
          <Link to="/import">{t('onboarding.goToImportPage')}</Link>
        </Button>
      </div>
    </>
  );
}
