import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useCreateBudgetGroup } from '../../../shell/queries';
import { FormDialog } from '../../../forms/FormDialog';
import { TextField } from '../../../forms/fields';
import { useWriteForm } from '../../../forms/useWriteForm';

const FIELDS = ['name'] as const;

/** Adds a budget group. Enter saves, Escape cancels. */
export function GroupDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const create = useCreateBudgetGroup();
  const [name, setName] = useState('');
  const form = useWriteForm(FIELDS, { saved: t('budget.groupCreated'), failed: t('budget.groupCreateFailed') }, onClose);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    form.submit(name.trim() === '' ? { name: t('budget.groupNameRequired') } : {}, () =>
      create.mutate({ name }, form.handlers),
    );
  };

  return (
    <FormDialog
      title={t('budget.addBudgetGroup')}
      description={t('budget.addBudgetGroupDescription')}
      saveLabel={t('budget.saveGroup')}
      busy={create.isPending}
      onSubmit={submit}
      onClose={onClose}
    >
      <TextField
        label={t('budget.groupName')}
        value={name}
        autoFocus
        placeholder={t('budget.groupNamePlaceholder')}
        error={form.errors.name}
        onChange={setName}
      />
    </FormDialog>
  );
}
