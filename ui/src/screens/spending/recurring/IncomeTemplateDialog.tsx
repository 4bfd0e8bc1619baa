import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useCreateRecurringIncomeTemplate, useUpdateRecurringIncomeTemplate } from '../../../shell/queries';
import type { IncomeSourceWithLastEntry, RecurringIncomeTemplate } from '../../../types';
import { FormDialog } from '../../../forms/FormDialog';
import { ActiveSwitch } from '../shared/ActiveSwitch';
import { AccountField, DayField, MoneyField, accountIdOf, accountValueOf } from '../../../forms/fields';
import { dayFault, faultTexts, incomeFaults } from '../shared/faults';
import { SourceField, initialSource } from '../shared/SourceField';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';

const FIELDS = ['source_id', 'amount_cents', 'day_of_month', 'account_id'] as const;
type FieldName = (typeof FIELDS)[number];

export interface IncomeTemplateDialogProps {
  /** The template to edit; none to add one. */
  template: RecurringIncomeTemplate | null;
  sources: IncomeSourceWithLastEntry[];
  onClose: () => void;
  onDelete?: (template: RecurringIncomeTemplate) => void;
}

/** Adds or edits a recurring income. Enter saves, Escape cancels. */
export function IncomeTemplateDialog({ template, sources, onClose, onDelete }: IncomeTemplateDialogProps) {
  const { t } = useTranslation();
  const create = useCreateRecurringIncomeTemplate();
  const update = useUpdateRecurringIncomeTemplate();
  const [sourceId, setSourceId] = useState(initialSource(template, sources));
  const [amount, setAmount] = useState(template?.amount_cents ?? 0);
  const [day, setDay] = useState(String(template?.day_of_month ?? 1));
  const [accountId, setAccountId] = useState(accountValueOf(template?.account_id));
  const [active, setActive] = useState(template?.is_active ?? true);
  const form = useWriteForm(
    FIELDS,
    { saved: t('recurring.incomeSaved'), failed: t('recurring.incomeSaveFailed') },
    onClose,
  );

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: FieldErrors<FieldName> = faultTexts(t, incomeFaults({ sourceId, amount }));
    const fault = dayFault(day);
    if (fault) found.day_of_month = t(fault);
    form.submit(found, () => {
      const fields = {
        source_id: Number(sourceId),
        amount_cents: amount,
        day_of_month: Number(day.trim()),
        account_id: accountIdOf(accountId),
      };
      if (template) update.mutate({ id: template.id, ...fields, is_active: active }, form.handlers);
      else create.mutate(fields, form.handlers);
    });
  };

  return (
    <FormDialog
      title={template ? t('recurring.editIncome') : t('recurring.addIncome')}
      description={template ? t('recurring.editIncomeDescription') : t('recurring.addIncomeDescription')}
      blocked={sources.length === 0 ? t('recurring.incomeNeedsSource') : undefined}
      saveLabel={t('recurring.saveTemplate')}
      busy={create.isPending || update.isPending}
      onSubmit={submit}
      onClose={onClose}
      onDelete={template && onDelete ? () => onDelete(template) : undefined}
      deleteLabel={t('recurring.deleteTemplate')}
    >
      <SourceField sources={sources} value={sourceId} onChange={setSourceId} error={form.errors.source_id} />
      <div className="ui-form__row">
        <MoneyField
          label={t('common.amount')}
          value={amount}
          autoFocus={template !== null || sources.length === 1}
          error={form.errors.amount_cents}
          onChange={setAmount}
        />
        <DayField value={day} onChange={setDay} error={form.errors.day_of_month} />
      </div>
      <AccountField
        value={accountId}
        onChange={setAccountId}
        hint={t('recurring.incomeAccountHelp')}
        error={form.errors.account_id}
      />
      {template && <ActiveSwitch label={t('recurring.incomeActiveLabel')} checked={active} onChange={setActive} />}
    </FormDialog>
  );
}
