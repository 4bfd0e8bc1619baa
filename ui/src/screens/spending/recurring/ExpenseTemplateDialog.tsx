import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useCreateRecurringTemplate, useUpdateRecurringTemplate } from '../../../shell/queries';
import type { RecurringExpenseTemplate } from '../../../types';
import { ActiveSwitch } from '../shared/ActiveSwitch';
import { CategoryField } from '../shared/CategoryField';
import { FormDialog } from '../../../forms/FormDialog';
import { DayField, MerchantField, MoneyField, type PickerGroup } from '../../../forms/fields';
import { dayFault, expenseFaults, faultTexts } from '../shared/faults';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';

const FIELDS = ['merchant', 'amount_cents', 'budget_category_id', 'day_of_month'] as const;
type FieldName = (typeof FIELDS)[number];

export interface ExpenseTemplateDialogProps {
  /** The template to edit; none to add one. */
  template: RecurringExpenseTemplate | null;
  categories: PickerGroup[];
  onClose: () => void;
  onDelete?: (template: RecurringExpenseTemplate) => void;
}

/** Adds or edits a recurring expense. Enter saves, Escape cancels. */
export function ExpenseTemplateDialog({ template, categories, onClose, onDelete }: ExpenseTemplateDialogProps) {
  const { t } = useTranslation();
  const create = useCreateRecurringTemplate();
  const update = useUpdateRecurringTemplate();
  const [merchant, setMerchant] = useState(template?.merchant ?? '');
  const [amount, setAmount] = useState(template?.amount_cents ?? 0);
  const [categoryId, setCategoryId] = useState(template ? String(template.budget_category_id) : '');
  const [day, setDay] = useState(String(template?.day_of_month ?? 1));
  const [active, setActive] = useState(template?.is_active ?? true);
  const form = useWriteForm(
    FIELDS,
    { saved: t('recurring.templateSaved'), failed: t('recurring.templateSaveFailed') },
    onClose,
  );

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: FieldErrors<FieldName> = faultTexts(t, expenseFaults({ merchant, amount, categoryId }));
    const fault = dayFault(day);
    if (fault) found.day_of_month = t(fault);
    form.submit(found, () => {
      const fields = {
        merchant,
        amount_cents: amount,
        budget_category_id: Number(categoryId),
        day_of_month: Number(day.trim()),
      };
      if (template) update.mutate({ id: template.id, ...fields, is_active: active }, form.handlers);
      else create.mutate(fields, form.handlers);
    });
  };

  return (
    <FormDialog
      title={template ? t('recurring.editTemplate') : t('recurring.addTemplate')}
      description={template ? t('recurring.editTemplateDescription') : t('recurring.addTemplateDescription')}
      blocked={categories.length === 0 && !template ? t('recurring.expenseNeedsCategory') : undefined}
      saveLabel={t('recurring.saveTemplate')}
      busy={create.isPending || update.isPending}
      onSubmit={submit}
      onClose={onClose}
      onDelete={template && onDelete ? () => onDelete(template) : undefined}
      deleteLabel={t('recurring.deleteTemplate')}
    >
      <MerchantField value={merchant} error={form.errors.merchant} onChange={setMerchant} />
      <div className="ui-form__row">
        <MoneyField label={t('common.amount')} value={amount} error={form.errors.amount_cents} onChange={setAmount} />
        <DayField value={day} onChange={setDay} error={form.errors.day_of_month} />
      </div>
      <CategoryField
        choices={categories}
        value={categoryId}
        onChange={setCategoryId}
        error={form.errors.budget_category_id}
      />
      {template && <ActiveSwitch label={t('recurring.expenseActiveLabel')} checked={active} onChange={setActive} />}
    </FormDialog>
  );
}
