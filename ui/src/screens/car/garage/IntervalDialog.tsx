import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { formatKilometres } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useUpdateMaintenanceTask } from '../../../shell/queries';
import type { MaintenanceTaskWithStatus } from '../../../types';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Field,
  Input,
} from '../../../ui';
import { kilometresTyped, wholeMonths } from '../shared/distance';
import { fieldRefusal, taskName } from '../shared/tasks';
import { stopAtFaults } from '../../../forms/refusal';

type FieldName = 'interval_km' | 'interval_months';

/** Sets how often a service is due, in kilometres and months; either may be 0 to ignore it. */
export function IntervalDialog({ task, onClose }: { task: MaintenanceTaskWithStatus; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const update = useUpdateMaintenanceTask();
  const [km, setKm] = useState(String(task.interval_km));
  const [months, setMonths] = useState(String(task.interval_months));
  const [errors, setErrors] = useState<Partial<Record<FieldName, string>>>({});
  const name = taskName(t, task);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // An empty field counts as 0 (that dimension ignored).
    const typedKm = km.trim() === '' ? { km: 0 } : kilometresTyped(t, km, i18n.language);
    const monthsValue = months.trim() === '' ? 0 : wholeMonths(months);
    const found: Partial<Record<FieldName, string>> = {};
    if (typedKm.refusal) found.interval_km = typedKm.refusal;
    else if (typedKm.km === 0 && monthsValue === 0) found.interval_km = t('maintenance.interval.bothZeroError');
    if (monthsValue === null) found.interval_months = t('maintenance.interval.monthsInvalid');
    const kmValue = typedKm.km;
    if (stopAtFaults(event.currentTarget, found, () => setErrors(found)) || kmValue === undefined || monthsValue === null) return;
    update.mutate(
      { task_id: task.id, interval_km: kmValue, interval_months: monthsValue },
      {
        onSuccess: onClose,
        onError: (raw) => {
          const refusal = fieldRefusal(raw, ['interval_km', 'interval_months']);
          if (refusal) setErrors({ [refusal.field]: refusal.message });
          else notify.error(t('toast.saveFailed'));
        },
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="car-dialog">
        <form className="car-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{t('maintenance.dialog.editIntervalTitle')}</DialogTitle>
            <DialogDescription>{t('maintenance.dialog.editIntervalDescription', { task: name })}</DialogDescription>
          </DialogHeader>
          <div className="car-form__row">
            <Field
              label={t('maintenance.interval.kmLabel')}
              hint={formatKilometres(task.default_interval_km, i18n.language)}
              error={errors.interval_km}
            >
              {({ id, describedBy, invalid }) => (
                <Input id={id} inputMode="numeric" autoFocus value={km} invalid={invalid} aria-describedby={describedBy} onChange={(e) => setKm(e.target.value)} />
              )}
            </Field>
            <Field
              label={t('maintenance.interval.monthsLabel')}
              hint={String(task.default_interval_months)}
              error={errors.interval_months}
            >
              {({ id, describedBy, invalid }) => (
                <Input id={id} inputMode="numeric" value={months} invalid={invalid} aria-describedby={describedBy} onChange={(e) => setMonths(e.target.value)} />
              )}
            </Field>
          </div>
          <p className="car-quiet">{t('maintenance.interval.baselineHint')}</p>
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={update.isPending}>
              {t('common.save')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
