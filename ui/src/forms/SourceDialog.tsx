import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useCreateIncomeSource, useUpdateIncomeSource } from '../shell/queries';
import type { IncomeSourceWithLastEntry, IncomeType } from '../types';
import { FormDialog } from './FormDialog';
import { PickerField, TextField } from './fields';
import { INCOME_TYPES, incomeTypeLabel } from './income';
import { useWriteForm } from './useWriteForm';

const FIELDS = ['name', 'income_type'] as const;

export interface SourceDialogProps {
  /** The source to edit; none to add one. */
  source: IncomeSourceWithLastEntry | null;
  onClose: () => void;
  /** Offered while editing: asks to delete the source. */
  onDelete?: (source: IncomeSourceWithLastEntry) => void;
}

/** Adds or edits an income source: a name and a kind. Enter saves, Escape cancels. */
export function SourceDialog({ source, onClose, onDelete }: SourceDialogProps) {
  const { t } = useTranslation();
  const create = useCreateIncomeSource();
  const update = useUpdateIncomeSource();
  const [name, setName] = useState(source?.name ?? '');
  const [type, setType] = useState<IncomeType>(source?.income_type ?? 'employment');
  const form = useWriteForm(FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, onClose);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    form.submit(name.trim() === '' ? { name: t('income.sourceNameRequired') } : {}, () => {
      if (source) update.mutate({ id: source.id, name, income_type: type }, form.handlers);
      else create.mutate({ name, income_type: type }, form.handlers);
    });
  };

  return (
    <FormDialog
      title={source ? t('income.editSource') : t('income.addIncomeSource')}
      description={source ? t('income.editSourceDescription') : t('income.addIncomeSourceDescription')}
      saveLabel={t('income.saveSource')}
      busy={create.isPending || update.isPending}
      onSubmit={submit}
      onClose={onClose}
      onDelete={source && onDelete ? () => onDelete(source) : undefined}
      deleteLabel={t('income.deleteSource')}
    >
      <TextField
        label={t('common.name')}
        value={name}
        autoFocus
        placeholder={t('income.sourceNamePlaceholder')}
        error={form.errors.name}
        onChange={setName}
      />
      <PickerField
        label={t('common.type')}
        required
        value={type}
        onChange={(v) => setType(v as IncomeType)}
        error={form.errors.income_type}
        options={INCOME_TYPES.map((kind) => ({ value: kind, label: incomeTypeLabel(t, kind) }))}
      />
    </FormDialog>
  );
}
