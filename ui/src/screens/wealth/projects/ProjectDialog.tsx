import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { FormDialog } from '../../../forms/FormDialog';
import { DateField, MoneyField, TextField } from '../../../forms/fields';
import { useWriteForm, type FieldErrors } from '../../../forms/useWriteForm';
import { useCreateProject, useUpdateProject } from '../../../shell/queries';
import type { Project } from '../../../types';

const FIELDS = ['name', 'target_cents', 'target_date', 'priority'] as const;

export interface ProjectDialogProps {
  /** The project to edit; none to add one. */
  project: Project | null;
  onClose: () => void;
}

/** Adds or edits a savings project. Enter saves, Escape cancels. */
export function ProjectDialog({ project, onClose }: ProjectDialogProps) {
  const { t } = useTranslation();
  const create = useCreateProject();
  const update = useUpdateProject();
  const [name, setName] = useState(project?.name ?? '');
  const [target, setTarget] = useState(project?.target_cents ?? 0);
  const [date, setDate] = useState(project?.target_date ?? '');
  const [priority, setPriority] = useState(project ? String(project.priority) : '');
  const form = useWriteForm(FIELDS, { saved: t('toast.saveSuccess'), failed: t('toast.saveFailed') }, onClose);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: FieldErrors<(typeof FIELDS)[number]> = {};
    if (name.trim() === '') found.name = t('projects.nameRequired');
    if (target <= 0) found.target_cents = t('validation.amountPositive');
    form.submit(found, () => {
      const parsedPriority = priority.trim() === '' ? null : Number.parseInt(priority, 10);
      const fields = {
        name,
        target_cents: target,
        target_date: date === '' ? null : date,
        priority: parsedPriority === null || Number.isNaN(parsedPriority) ? (project?.priority ?? null) : parsedPriority,
        // The icon and colour of a project are sent back as they came; a new one has neither.
        icon: project?.icon ?? null,
        color: project?.color ?? null,
      };
      if (project) update.mutate({ id: project.id, ...fields }, form.handlers);
      else create.mutate(fields, form.handlers);
    });
  };

  return (
    <FormDialog
      title={project ? t('projects.editProject') : t('projects.addProject')}
      description={project ? t('projects.editProjectDescription') : t('projects.addProjectDescription')}
      saveLabel={t('projects.saveProject')}
      busy={create.isPending || update.isPending}
      onSubmit={submit}
      onClose={onClose}
    >
      <TextField
        label={t('common.name')}
        value={name}
        autoFocus
        placeholder={t('projects.namePlaceholder')}
        error={form.errors.name}
        onChange={setName}
      />
      <div className="ui-form__row">
        <MoneyField label={t('projects.targetAmount')} value={target} onChange={setTarget} error={form.errors.target_cents} />
        <DateField
          label={t('projects.targetDate')}
          required={false}
          placeholder={t('common.pickADate')}
          value={date}
          onChange={setDate}
          error={form.errors.target_date}
        />
      </div>
      {project && (
        <TextField
          label={t('projects.priority')}
          required={false}
          hint={t('projects.reorderHint')}
          inputMode="numeric"
          value={priority}
          onChange={(text) => setPriority(text.replace(/[^0-9]/g, ''))}
          error={form.errors.priority}
        />
      )}
    </FormDialog>
  );
}
