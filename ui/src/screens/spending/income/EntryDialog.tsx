import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useCreateIncomeEntry, useUpdateIncomeEntry } from '../../../shell/queries';
import type { IncomeEntry, IncomeSourceWithLastEntry } from '../../../types';
import { FormDialog } from '../../../forms/FormDialog';
import { AccountField, DateField, MoneyField, accountIdOf, accountValueOf } from '../../../forms/fields';
import { faultTexts, incomeFaults } from '../shared/faults';
import { SourceField, initialSource } from '../shared/SourceField';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';

const FIELDS = ['source_id', 'amount_cents', 'date', 'account_id'] as const;
type FieldName = (typeof FIELDS)[number];

export interface EntryDialogProps {
  /** The entry to edit; none to record a new one. */
  entry: IncomeEntry | null;
  sources: IncomeSourceWithLastEntry[];
  /** The date a new entry starts with ("YYYY-MM-DD"). */
  defaultDate: string;
  onClose: () => void;
  onDelete?: (entry: IncomeEntry) => void;
}

/** Records or edits one income entry. Enter saves, Escape cancels. */
export function EntryDialog({ entry, sources, defaultDate, onClose, onDelete }: EntryDialogProps) {
  const { t } = useTranslation();
  const create = useCreateIncomeEntry();
  const update = useUpdateIncomeEntry();
  const [sourceId, setSourceId] = useState(initialSource(entry, sources));
  const [amount, setAmount] = useState(entry?.amount_cents ?? 0);
  const [date, setDate] = useState(entry?.date ?? defaultDate);
  const [accountId, setAccountId] = useState(accountValueOf(entry?.account_id));
  const form = useWriteForm(FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, onClose);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: FieldErrors<FieldName> = faultTexts(t, incomeFaults({ sourceId, amount }));
    if (date === '') found.date = t('validation.dateRequired');
    form.submit(found, () => {
      const fields = { source_id: Number(sourceId), amount_cents: amount, date, account_id: accountIdOf(accountId) };
      if (entry) update.mutate({ id: entry.id, ...fields }, form.handlers);
      else create.mutate(fields, form.handlers);
    });
  };

  return (
    <FormDialog
      title={entry ? t('income.editEntry') : t('income.addIncomeEntry')}
      description={entry ? t('income.editEntryDescription') : t('income.addIncomeEntryDescription')}
      saveLabel={t('income.saveEntry')}
      busy={create.isPending || update.isPending}
      onSubmit={submit}
      onClose={onClose}
      onDelete={entry && onDelete ? () => onDelete(entry) : undefined}
      deleteLabel={t('income.deleteEntry')}
    >
      <SourceField sources={sources} value={sourceId} onChange={setSourceId} error={form.errors.source_id} />
      <div className="ui-form__row">
        <MoneyField
          label={t('common.amount')}
          value={amount}
          autoFocus={entry !== null || sources.length === 1}
          error={form.errors.amount_cents}
          onChange={setAmount}
        />
        <DateField value={date} onChange={setDate} error={form.errors.date} />
      </div>
      <AccountField
        value={accountId}
        onChange={setAccountId}
        hint={t('income.accountLinkHelp')}
        error={form.errors.account_id}
      />
    </FormDialog>
  );
}
