import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { FormDialog } from '../../../forms/FormDialog';
import { DateField, MoneyField } from '../../../forms/fields';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';
import { useAccounts, useCreateProjectContribution } from '../../../shell/queries';
import type { Project } from '../../../types';
import { Field, Select, SelectContent, SelectTrigger, SelectValue } from '../../../ui';
import { AccountOptions, localToday } from './accounts';

const FIELDS = ['account_id', 'amount_cents', 'date'] as const;

/** Records money put toward one project, held in one account. Enter saves, Escape cancels. */
export function ContributionDialog({ project, onClose }: { project: Project; onClose: () => void }) {
  const { t } = useTranslation();
  const accounts = useAccounts();
  const create = useCreateProjectContribution();
  const [accountId, setAccountId] = useState('');
  const [amount, setAmount] = useState(0);
  const [date, setDate] = useState(localToday());
  const form = useWriteForm(FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, onClose);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: FieldErrors<(typeof FIELDS)[number]> = {};
    if (accountId === '') found.account_id = t('projects.sourceAccountRequired');
    if (amount <= 0) found.amount_cents = t('validation.amountPositive');
    if (date === '') found.date = t('validation.dateRequired');
    form.submit(found, () =>
      create.mutate({ project_id: project.id, account_id: Number(accountId), amount_cents: amount, date }, form.handlers),
    );
  };

  return (
    <FormDialog
      title={t('projects.addContribution')}
      description={t('projects.addContributionDescription')}
      saveLabel={t('projects.saveContribution')}
      busy={create.isPending}
      onSubmit={submit}
      onClose={onClose}
    >
      <Field label={t('projects.sourceAccount')} required error={form.errors.account_id}>
        {({ id, describedBy, invalid }) => (
          <Select value={accountId} onValueChange={setAccountId}>
            <SelectTrigger id={id} invalid={invalid} aria-describedby={describedBy}>
              <SelectValue placeholder={t('projects.sourceAccount')} />
            </SelectTrigger>
            <SelectContent>
              <AccountOptions accounts={accounts.data ?? []} t={t} />
            </SelectContent>
          </Select>
        )}
      </Field>
      <div className="ui-form__row">
        <MoneyField label={t('common.amount')} value={amount} onChange={setAmount} error={form.errors.amount_cents} />
        <DateField placeholder={t('common.pickADate')} value={date} onChange={setDate} error={form.errors.date} />
      </div>
      <p className="ui-field__hint">{t('projects.noMoneyMovedNote')}</p>
    </FormDialog>
  );
}
