import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useAddMaintenanceTask, useMaintenanceTaskBaselines } from '../../../shell/queries';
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
  PillTabs,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
} from '../../../ui';
import { kilometresTyped, wholeMonths } from '../shared/distance';
import { fieldRefusal, taskName } from '../shared/tasks';
import { stopAtFaults } from '../../../forms/refusal';

type Kind = 'catalog' | 'custom';
type FieldName = 'task_type_key' | 'custom_task_name' | 'interval_km' | 'interval_months';

/** Adds a standard service the car does not have yet, or one of the user's own with its intervals. */
export function AddServiceDialog({
  vehicleId,
  tasks,
  onClose,
}: {
  vehicleId: number;
  tasks: MaintenanceTaskWithStatus[];
  onClose: () => void;
}) {
  const { t, i18n } = useTranslation();
  const baselines = useMaintenanceTaskBaselines();
  const add = useAddMaintenanceTask();
  const [kind, setKind] = useState<Kind>('catalog');
  const [key, setKey] = useState('');
  const [name, setName] = useState('');
  const [km, setKm] = useState('');
  const [months, setMonths] = useState('');
  const [errors, setErrors] = useState<Partial<Record<FieldName, string>>>({});

  const have = new Set(tasks.map((task) => task.task_type_key));
  const offered = (baselines.data ?? [])
    .filter((b) => !have.has(b.task_type_key))
    .map((b) => ({ ...b, name: taskName(t, b) }))
    .sort((a, b) => a.name.localeCompare(b.name));
  const chosen = offered.find((b) => b.task_type_key === key);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const found: Partial<Record<FieldName, string>> = {};
    // An empty interval counts as 0 (that dimension ignored).
    const typedKm = km.trim() === '' ? { km: 0 } : kilometresTyped(t, km, i18n.language);
    const monthsValue = months.trim() === '' ? 0 : wholeMonths(months);
    if (kind === 'catalog' && !chosen) found.task_type_key = t('maintenance.validation.serviceTypeRequired');
    if (kind === 'custom') {
      if (name.trim() === '') found.custom_task_name = t('maintenance.validation.serviceNameRequired');
      if (typedKm.refusal) found.interval_km = typedKm.refusal;
      else if (typedKm.km === 0 && monthsValue === 0) found.interval_km = t('maintenance.interval.bothZeroError');
      if (monthsValue === null) found.interval_months = t('maintenance.interval.monthsInvalid');
    }
    if (stopAtFaults(event.currentTarget, found, () => setErrors(found))) return;
    const input =
      kind === 'catalog'
        ? { vehicle_id: vehicleId, task_type_key: key }
        : {
            vehicle_id: vehicleId,
            custom_task_name: name.trim(),
            interval_km: typedKm.km ?? 0,
            interval_months: monthsValue ?? 0,
          };
    add.mutate(
      { input },
      {
        onSuccess: onClose,
        onError: (raw) => {
          const refusal = fieldRefusal(raw, ['task_type_key', 'custom_task_name', 'interval_km', 'interval_months']);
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
            <DialogTitle>{t('maintenance.schedule.addServiceTitle')}</DialogTitle>
            <DialogDescription>{t('maintenance.schedule.addServiceDescription')}</DialogDescription>
          </DialogHeader>
          <PillTabs
            options={['catalog', 'custom'] as const}
            labels={{ catalog: t('maintenance.schedule.catalogOption'), custom: t('maintenance.schedule.customOption') }}
            value={kind}
            onChange={(next) => {
              setKind(next);
              setErrors({});
            }}
            label={t('maintenance.schedule.serviceType')}
          />
          {kind === 'catalog' ? (
            offered.length === 0 && baselines.data ? (
              <p className="car-quiet">{t('maintenance.schedule.allServicesAdded')}</p>
            ) : (
              <Field
                label={t('maintenance.schedule.serviceType')}
                required
                hint={
                  chosen
                    ? `${t('maintenance.interval.kmLabel')}: ${chosen.interval_km} · ${t('maintenance.interval.monthsLabel')}: ${chosen.interval_months}`
                    : undefined
                }
                error={errors.task_type_key}
              >
                {({ id, describedBy, invalid }) => (
                  <Select value={key} onValueChange={setKey}>
                    <SelectTrigger id={id} invalid={invalid} aria-describedby={describedBy}>
                      <SelectValue placeholder={t('maintenance.schedule.selectService')} />
                    </SelectTrigger>
                    <SelectContent>
                      {offered.map((b) => (
                        <SelectItem key={b.task_type_key} value={b.task_type_key}>
                          {b.name}
                        </SelectItem>
                      ))}
                    </SelectContent>
                  </Select>
                )}
              </Field>
            )
          ) : (
            <>
              <Field label={t('maintenance.schedule.customName')} required error={errors.custom_task_name}>
                {({ id, describedBy, invalid }) => (
                  <Input id={id} autoFocus value={name} invalid={invalid} aria-describedby={describedBy} onChange={(e) => setName(e.target.value)} />
                )}
              </Field>
              <div className="car-form__row">
                <Field label={t('maintenance.interval.kmLabel')} error={errors.interval_km}>
                  {({ id, describedBy, invalid }) => (
                    <Input id={id} inputMode="numeric" value={km} invalid={invalid} aria-describedby={describedBy} onChange={(e) => setKm(e.target.value)} />
                  )}
                </Field>
                <Field label={t('maintenance.interval.monthsLabel')} error={errors.interval_months}>
                  {({ id, describedBy, invalid }) => (
                    <Input id={id} inputMode="numeric" value={months} invalid={invalid} aria-describedby={describedBy} onChange={(e) => setMonths(e.target.value)} />
                  )}
                </Field>
              </div>
              <p className="car-quiet">{t('maintenance.schedule.customIntervalHint')}</p>
            </>
          )}
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={add.isPending}>
              {t('maintenance.schedule.addService')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
