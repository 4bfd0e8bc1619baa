import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { formatKilometres } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useUpdateVehicleOdometer } from '../../../shell/queries';
import type { Vehicle } from '../../../types';
import { Button, Input } from '../../../ui';
import { kilometresTyped } from '../shared/distance';

/** The car's odometer: a button at rest, a field while editing; Enter saves, Escape cancels. */
export function OdometerEditor({ vehicle }: { vehicle: Vehicle }) {
  const { t, i18n } = useTranslation();
  const save = useUpdateVehicleOdometer();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const label = t('maintenance.odometer.label');

  const start = () => {
    setText(String(vehicle.odometer_km));
    setError(null);
    setEditing(true);
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const { km, refusal } = kilometresTyped(t, text, i18n.language);
    if (km === undefined) {
      setError(text.trim() === '' ? t('maintenance.odometer.invalid') : refusal);
      return;
    }
    if (km === vehicle.odometer_km) {
      setEditing(false);
      return;
    }
    save.mutate(
      { vehicleId: vehicle.id, odometer: km },
      { onSuccess: () => setEditing(false), onError: () => notify.error(t('toast.saveFailed')) },
    );
  };

  if (!editing) {
    return (
      <div className="car-odometer">
        <span className="car-odometer__label">{label}</span>
        <Button variant="ghost" size="sm" className="car-odometer__value" aria-label={`${label}: ${formatKilometres(vehicle.odometer_km, i18n.language)}`} onClick={start}>
          {formatKilometres(vehicle.odometer_km, i18n.language)}
        </Button>
      </div>
    );
  }
  return (
    <form className="car-odometer" onSubmit={submit} noValidate>
      <label className="car-odometer__label" htmlFor={`odometer-${vehicle.id}`}>
        {label}
      </label>
      <Input
        id={`odometer-${vehicle.id}`}
        className="car-odometer__field"
        inputMode="numeric"
        autoFocus
        value={text}
        invalid={error !== null}
        aria-describedby={error ? `odometer-${vehicle.id}-error` : undefined}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.preventDefault();
            setEditing(false);
          }
        }}
      />
      <Button type="submit" size="sm" disabled={save.isPending}>
        {t('common.save')}
      </Button>
      <Button variant="ghost" size="sm" onClick={() => setEditing(false)}>
        {t('common.cancel')}
      </Button>
      {error && (
        <p id={`odometer-${vehicle.id}-error`} className="ui-field__error" role="alert">
          {error}
        </p>
      )}
    </form>
  );
}
