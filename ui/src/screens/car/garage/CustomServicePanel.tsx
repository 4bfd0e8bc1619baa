import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { notify } from '../../../notices/notify';
import { useLogCustomService } from '../../../shell/queries';
import type { Vehicle } from '../../../types';
import { SlideOverPanel } from '../../../ui';
import { fieldRefusal, todayText } from '../shared/tasks';
import { ServiceForm } from './ServiceForm';

/** Logs a service that is not on the schedule, in a panel along the right edge. */
export function CustomServicePanel({ vehicle, open, onClose }: { vehicle: Vehicle; open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const log = useLogCustomService();
  const [refused, setRefused] = useState<Partial<Record<'name' | 'date' | 'odometer', string>>>({});
  return (
    <SlideOverPanel
      open={open}
      onClose={onClose}
      title={t('maintenance.customService.title')}
      description={t('maintenance.customService.description')}
    >
      {open && (
        <ServiceForm
          initial={{ name: '', date: todayText(), odometer: String(vehicle.odometer_km), notes: '' }}
          withName
          busy={log.isPending}
          refused={refused}
          onCancel={onClose}
          onSubmit={(values) =>
            log.mutate(
              {
                input: {
                  vehicle_id: vehicle.id,
                  custom_service_name: values.name,
                  service_date: values.service_date,
                  odometer_km: values.odometer_km,
                  notes: values.notes,
                },
              },
              {
                onSuccess: () => {
                  setRefused({});
                  onClose();
                },
                onError: (raw) => {
                  const refusal = fieldRefusal(raw, ['custom_service_name', 'service_date', 'odometer_km']);
                  if (refusal) {
                    const key = refusal.field === 'custom_service_name' ? 'name' : refusal.field === 'service_date' ? 'date' : 'odometer';
                    setRefused({ [key]: refusal.message });
                  } else notify.error(t('toast.saveFailed'));
                },
              },
            )
          }
        />
      )}
    </SlideOverPanel>
  );
}
