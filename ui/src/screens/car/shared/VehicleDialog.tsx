import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import {
  useCreateVehicle,
  useUpdateVehicle,
  useVehicleCatalog,
  useVehicleMakes,
  useVehicleModels,
} from '../../../shell/queries';
import type { Vehicle } from '../../../types';
import {
  Alert,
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
import { Combobox } from './Combobox';
import { kilometresTyped } from './distance';
import { fieldRefusal } from './tasks';
import { stopAtFaults } from '../../../forms/refusal';

const FIELDS = ['make', 'model', 'year', 'odometer_km'] as const;
type FieldName = (typeof FIELDS)[number];
type Template = 'default' | 'custom';

export interface VehicleDialogProps {
  /** The vehicle to edit; none to add one. */
  vehicle: Vehicle | null;
  onClose: () => void;
  onSaved?: (vehicle: Vehicle) => void;
}

const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());

/**
 * Adds a car (year, make, model, odometer and the schedule to start with) or corrects one's make,
 * model and year. Make and model are offered from the vehicle catalogue while it is available;
 * any text may still be typed. Enter saves, Escape cancels.
 */
export function VehicleDialog({ vehicle, onClose, onSaved }: VehicleDialogProps) {
  const { t, i18n } = useTranslation();
  const create = useCreateVehicle();
  const update = useUpdateVehicle();
  const [year, setYear] = useState(vehicle?.year != null ? String(vehicle.year) : '');
  const [make, setMake] = useState(vehicle?.make ?? '');
  const [model, setModel] = useState(vehicle?.model ?? '');
  const [odometer, setOdometer] = useState('');
  const [template, setTemplate] = useState<Template>('default');
  const [manual, setManual] = useState(false);
  const [errors, setErrors] = useState<Partial<Record<FieldName, string>>>({});
  const listOpen = useRef(false);
  const busy = create.isPending || update.isPending;

  const catalog = useVehicleCatalog();
  const available = catalog.data?.available === true;
  const lists = available && !manual;
  const makes = useVehicleMakes(lists);
  const makeNames = makes.data?.map((m) => m.name) ?? [];
  const yearNumber = /^\d{4}$/.test(year) && Number(year) >= 1900 && Number(year) <= 2100 ? Number(year) : null;
  const knownMake = makeNames.find((name) => name.trim() === make.trim()) ?? null;
  const models = useVehicleModels(knownMake ?? '', yearNumber, lists && knownMake !== null);
  const modelNames = models.data?.map((m) => m.name) ?? [];

  let modelPlaceholder = t('maintenance.catalog.searchModel');
  if (lists && yearNumber === null) modelPlaceholder = t('maintenance.catalog.selectYearFirst');
  else if (lists && make.trim() === '') modelPlaceholder = t('maintenance.catalog.selectMakeFirst');
  else if (lists && knownMake && models.isFetching) modelPlaceholder = t('maintenance.catalog.loadingModels');

  const typedKm = kilometresTyped(t, odometer, i18n.language);

  const check = () => {
    const found: Partial<Record<FieldName, string>> = {};
    if (year.trim() !== '' && yearNumber === null) found.year = t('maintenance.validation.yearRange');
    if (!vehicle) {
      if (odometer.trim() === '') found.odometer_km = t('maintenance.validation.odometerRequired');
      else if (typedKm.refusal) found.odometer_km = typedKm.refusal;
    }
    return found;
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const found = check();
    if (stopAtFaults(event.currentTarget, found, () => setErrors(found))) return;
    const fields = { make: blankToNull(make), model: blankToNull(model), year: yearNumber };
    const handlers = {
      onSuccess: (saved: Vehicle) => {
        onSaved?.(saved);
        onClose();
      },
      onError: (raw: unknown) => {
        const refusal = fieldRefusal(raw, FIELDS);
        if (refusal) setErrors({ [refusal.field]: refusal.message });
        else notify.error(t('toast.saveFailed'));
      },
    };
    if (vehicle) update.mutate({ id: vehicle.id, ...fields }, handlers);
    else
      create.mutate(
        { ...fields, odometer_km: typedKm.km ?? 0, use_default_template: template === 'default' },
        handlers,
      );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="car-dialog"
        onEscapeKeyDown={(event) => {
          // The first Escape closes an open list of names, the next one the form.
          if (listOpen.current) event.preventDefault();
        }}
      >
        <form className="car-form" onSubmit={submit} noValidate>
          <DialogHeader>
            <DialogTitle>{vehicle ? t('maintenance.editVehicle') : t('maintenance.addVehicle')}</DialogTitle>
            <DialogDescription>
              {vehicle ? t('maintenance.editVehicleDescription') : t('maintenance.addVehicleDescription')}
            </DialogDescription>
          </DialogHeader>
          {available && catalog.data?.stale && !manual && (
            <Alert variant="caution">{t('maintenance.catalog.staleHint')}</Alert>
          )}
          {catalog.data && !available && <Alert variant="info">{t('maintenance.catalog.unavailableHint')}</Alert>}
          <Field label={t('maintenance.fields.year')} error={errors.year}>
            {({ id, describedBy, invalid }) => (
              <Input
                id={id}
                inputMode="numeric"
                maxLength={4}
                autoFocus
                value={year}
                invalid={invalid}
                aria-describedby={describedBy}
                onChange={(e) => setYear(e.target.value.replace(/\D/g, ''))}
              />
            )}
          </Field>
          <Field label={t('maintenance.fields.make')} error={errors.make}>
            {({ id, describedBy, invalid }) => (
              <Combobox
                id={id}
                value={make}
                onChange={(next) => {
                  setMake(next);
                  if (next.trim() !== make.trim()) setModel('');
                }}
                options={lists && makes.data ? makeNames : null}
                placeholder={lists ? t('maintenance.catalog.searchMake') : undefined}
                emptyText={t('maintenance.catalog.noMakes')}
                invalid={invalid}
                aria-describedby={describedBy}
                onListOpenChange={(open) => (listOpen.current = open)}
              />
            )}
          </Field>
          <Field label={t('maintenance.fields.model')} error={errors.model}>
            {({ id, describedBy, invalid }) => (
              <Combobox
                id={id}
                value={model}
                onChange={setModel}
                options={lists && knownMake && yearNumber !== null && models.data ? modelNames : null}
                placeholder={lists ? modelPlaceholder : undefined}
                emptyText={t('maintenance.catalog.noModels')}
                invalid={invalid}
                aria-describedby={describedBy}
                onListOpenChange={(open) => (listOpen.current = open)}
              />
            )}
          </Field>
          {available && (
            <Button type="button" variant="link" size="sm" className="car-form__switch" onClick={() => setManual((m) => !m)}>
              {manual ? t('maintenance.catalog.useCatalog') : t('maintenance.catalog.enterManually')}
            </Button>
          )}
          {!vehicle && (
            <>
              <Field label={t('maintenance.fields.odometer')} required error={errors.odometer_km}>
                {({ id, describedBy, invalid }) => (
                  <Input
                    id={id}
                    inputMode="numeric"
                    value={odometer}
                    invalid={invalid}
                    aria-describedby={describedBy}
                    onChange={(e) => setOdometer(e.target.value)}
                  />
                )}
              </Field>
              <fieldset className="car-form__choices">
                <legend className="car-form__legend">{t('maintenance.template.label')}</legend>
                {(['default', 'custom'] as const).map((option) => (
                  <label key={option} className="car-form__choice">
                    <input
                      type="radio"
                      name="template"
                      value={option}
                      checked={template === option}
                      onChange={() => setTemplate(option)}
                    />
                    <span>
                      <span className="car-form__choice-title">
                        {option === 'default' ? t('maintenance.template.defaultOption') : t('maintenance.template.customOption')}
                      </span>
                      <span className="car-form__choice-text">
                        {option === 'default'
                          ? t('maintenance.template.defaultDescription')
                          : t('maintenance.template.customDescription')}
                      </span>
                    </span>
                  </label>
                ))}
              </fieldset>
            </>
          )}
          <DialogFooter>
            <Button variant="outline" onClick={onClose}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" disabled={busy}>
              {t('common.save')}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
