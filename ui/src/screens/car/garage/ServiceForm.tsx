import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, DatePicker, Field, Input } from '../../../ui';
import { stopAtFaults } from '../../../forms/refusal';
import { kilometresTyped } from '../shared/distance';

export interface ServiceValues {
  name: string;
  date: string;
  odometer: string;
  notes: string;
}

export interface ServiceSubmit {
  name: string;
  service_date: string;
  odometer_km: number;
  notes: string | null;
}

export interface ServiceFormProps {
  initial: ServiceValues;
  /** Shows the editable name field (a service without a task). */
  withName: boolean;
  /** Shown read-only in place of the name field. */
  fixedName?: string;
  busy: boolean;
  /** Refusals from the backend, by field. */
  refused?: Partial<Record<'name' | 'date' | 'odometer', string>>;
  onSubmit: (values: ServiceSubmit) => void;
  onCancel: () => void;
  className?: string;
}

/**
 * The fields of a logged service: the name (services without a task), the date, the odometer
 * at the service and the notes; checked in that order before anything is sent, and nothing is
 * sent while a field shows text it refused (the first such field takes the focus). Enter saves
 * (from the single-line fields), Escape cancels.
 */
export function ServiceForm({ initial, withName, fixedName, busy, refused, onSubmit, onCancel, className }: ServiceFormProps) {
  const { t, i18n } = useTranslation();
  const [values, setValues] = useState(initial);
  const [errors, setErrors] = useState<Partial<Record<'name' | 'date' | 'odometer', string>>>({});
  const shown = { ...errors, ...refused };
  const set = (key: keyof ServiceValues) => (value: string) => setValues((v) => ({ ...v, [key]: value }));

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const found: Partial<Record<'name' | 'date' | 'odometer', string>> = {};
    if (withName && values.name.trim() === '') found.name = t('maintenance.validation.serviceNameRequired');
    if (values.date.trim() === '') found.date = t('maintenance.validation.dateRequired');
    const { km, refusal } = kilometresTyped(t, values.odometer, i18n.language);
    if (values.odometer.trim() === '') found.odometer = t('maintenance.validation.odometerRequired');
    else if (refusal) found.odometer = refusal;
    // A date the field refused is not the one the form holds: nothing is sent until it reads.
    if (stopAtFaults(event.currentTarget, found, () => setErrors(found)) || km === undefined) return;
    const notes = values.notes.trim();
    onSubmit({ name: values.name.trim(), service_date: values.date, odometer_km: km, notes: notes === '' ? null : notes });
  };

  return (
    <form
      className={className ?? 'car-form'}
      onSubmit={submit}
      noValidate
      onKeyDown={(e) => {
        if (e.key === 'Escape' && !e.defaultPrevented) {
          e.preventDefault();
          onCancel();
        }
      }}
    >
      {withName && (
        <Field label={t('maintenance.customService.name')} required error={shown.name}>
          {({ id, describedBy, invalid }) => (
            <Input
              id={id}
              autoFocus
              value={values.name}
              placeholder={t('maintenance.customService.namePlaceholder')}
              invalid={invalid}
              aria-describedby={describedBy}
              onChange={(e) => set('name')(e.target.value)}
            />
          )}
        </Field>
      )}
      {fixedName && (
        <div className="ui-field">
          <span className="car-field__label">{t('maintenance.history.columns.task')}</span>
          <span className="car-field__fixed">{fixedName}</span>
        </div>
      )}
      <div className="car-form__row">
        <Field label={t('maintenance.logService.date')} required error={shown.date}>
          {({ id, describedBy, invalid }) => (
            <DatePicker
              id={id}
              value={values.date}
              placeholder={t('common.pickADate')}
              invalid={invalid}
              aria-labelledby={`${id}-label ${id}`}
              aria-describedby={describedBy}
              endMonth={new Date()}
              onChange={set('date')}
            />
          )}
        </Field>
        <Field label={t('maintenance.logService.odometer')} required error={shown.odometer}>
          {({ id, describedBy, invalid }) => (
            <div className="car-unit">
              <Input
                id={id}
                inputMode="numeric"
                autoFocus={!withName}
                value={values.odometer}
                invalid={invalid}
                aria-describedby={describedBy}
                onChange={(e) => set('odometer')(e.target.value)}
              />
              <span className="car-unit__suffix" aria-hidden="true">
                km
              </span>
            </div>
          )}
        </Field>
      </div>
      <Field label={t('maintenance.logService.notes')}>
        {({ id, describedBy }) => (
          <textarea
            id={id}
            className="ui-input car-form__notes"
            rows={2}
            value={values.notes}
            aria-describedby={describedBy}
            onChange={(e) => set('notes')(e.target.value)}
          />
        )}
      </Field>
      <div className="car-form__actions">
        <Button variant="outline" onClick={onCancel}>
          {t('maintenance.logService.cancel')}
        </Button>
        <Button type="submit" disabled={busy}>
          {t('maintenance.logService.save')}
        </Button>
      </div>
    </form>
  );
}
