import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useCreateBudgetCategory } from '../../../shell/queries';
import type { BudgetGroup } from '../../../types';
import { FormDialog } from '../../../forms/FormDialog';
import { MoneyField, TextField } from '../../../forms/fields';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';

const FIELDS = ['name', 'target_cents'] as const;
type FieldName = (typeof FIELDS)[number];

/** Adds a category with its monthly target to a group. Enter saves, Escape cancels. */
export function CategoryDialog({ group, onClose }: { group: BudgetGroup; onClose: () => void }) {
  const { t } = useTranslation();
  const create = useCreateBudgetCategory();
  const [name, setName] = useState('');
  const [target, setTarget] = useState(0);
  const form = useWriteForm(
    FIELDS,
    { saved: t('budget.categoryAdded'), failed: t('budget.categoryAddFailed') },
    onClose,
  );

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: FieldErrors<FieldName> = {};
    if (name.trim() === '') found.name = t('budget.nameRequired');
    if (target <= 0) found.target_cents = t('budget.targetRequired');
    form.submit(found, () => create.mutate({ group_id: group.id, name, target_cents: target }, form.handlers));
  };

  return (
    <FormDialog
      title={t('budget.addCategory')}
      description={t('budget.addCategoryDescription', { group: group.name })}
      saveLabel={t('budget.saveCategory')}
      busy={create.isPending}
      onSubmit={submit}
      onClose={onClose}
    >
      <TextField
        label={t('budget.categoryName')}
        value={name}
        autoFocus
        placeholder={t('budget.categoryNamePlaceholder')}
        error={form.errors.name}
        onChange={setName}
      />
      <MoneyField label={t('budget.monthlyTarget')} value={target} error={form.errors.target_cents} onChange={setTarget} />
    </FormDialog>
  );
}
