import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useCreateProject, useUpdateProject } from '../../../shell/queries';
import type { Project } from '../../../types';
import {
  Button,
  DatePicker,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Field,
  Input,
  MoneyInput,
} from '../../../ui';
import { writeRefusal } from '../../../forms/refusal';

const FIELDS = ['name', 'target_cents', 'target_date', 'priority'] as const;
type FieldName = (typeof FIELDS)[number];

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
  const [errors, setErrors] = useState<Partial<Record<FieldName, string>>>({});
  const busy = create.isPending || update.isPending;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const found: Partial<Record<FieldName, string>> = {};
    if (name.trim() === '') found.name = t('projects.nameRequired');
    if (target <= 0) found.target_cents = t('validation.amountPositive');
    setErrors(found);
    if (Object.keys(found).length > 0) return;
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
    const handlers = {
      onSuccess: () => {
        notify.success(t('toast.saveSuccess'));
        onClose();
      },
      onError: (raw: unknown) => {
        const refusal = writeRefusal(raw, FIELDS, t('toast.saveFailed'));
        if (refusal.field) setErrors({ [refusal.field]: refusal.message });
        else notify.error(refusal.message);
      },
    };
    if (project) update.mutate({ id: project.id, ...fields }, handlers);
    else create.mutate(fields, handlers);
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent>
        <form className="ui-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{project ? t('projects.editProject') : t('projects.addProject')}</DialogTitle>
            <DialogDescription>
              {project ? t('projects.editProjectDescription') : t('projects.addProjectDescription')}
            </DialogDescription>
          </DialogHeader>
          <Field label={t('common.name')} required error={errors.name}>
            {({ id, describedBy, invalid }) => (
              <Input
                id={id}
                value={name}
                autoFocus
                placeholder={t('projects.namePlaceholder')}
                invalid={invalid}
                aria-describedby={describedBy}
                onChange={(e) => setName(e.target.value)}
              />
            )}
          </Field>
          <div className="ui-form__row">
            <Field label={t('projects.targetAmount')} required error={errors.target_cents}>
              {({ id, describedBy, invalid }) => (
                <MoneyInput id={id} value={target} invalid={invalid} aria-describedby={describedBy} onChange={setTarget} />
              )}
            </Field>
            <Field label={t('projects.targetDate')} error={errors.target_date}>
              {({ id, describedBy, invalid }) => (
                <DatePicker
                  id={id}
                  value={date}
                  placeholder={t('common.pickADate')}
                  invalid={invalid}
                  aria-labelledby={`${id}-label ${id}`}
                  aria-describedby={describedBy}
                  onChange={setDate}
                />
              )}
            </Field>
          </div>
          {project && (
            <Field label={t('projects.priority')} hint={t('projects.reorderHint')} error={errors.priority}>
              {({ id, describedBy, invalid }) => (
                <Input
                  id={id}
                  inputMode="numeric"
                  value={priority}
                  invalid={invalid}
                  aria-describedby={describedBy}
                  onChange={(e) => setPriority(e.target.value.replace(/[^0-9]/g, ''))}
                />
              )}
            </Field>
          )}
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={busy}>
              {t('projects.saveProject')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
