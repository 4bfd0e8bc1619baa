import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useLanguage } from '../../../i18n';
import { formatKilometres, formatMonthDayYear } from '../../../lib/format';
import { notify } from '../../../notices/notify';
import { useLogMaintenanceService } from '../../../shell/queries';
import type { MaintenanceTaskWithStatus, Vehicle } from '../../../types';
import { Badge, Button } from '../../../ui';
import { useKeptFocus } from '../../../ui/returnFocus';
import { dueText, fieldRefusal, statusBadge, statusLabel, taskName, todayText, withoutRecord } from '../shared/tasks';
import { ServiceForm } from './ServiceForm';

export interface TaskListProps {
  vehicle: Vehicle;
  tasks: MaintenanceTaskWithStatus[];
  /** Names the list for screen readers. */
  label: string;
  onEditInterval: (task: MaintenanceTaskWithStatus) => void;
}

/** The car's services with their status and when each is due; "Log service" opens a form under its row. */
export function TaskList({ vehicle, tasks, label, onEditInterval }: TaskListProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  const log = useLogMaintenanceService();
  const [logging, setLogging] = useState<number | null>(null);
  const [refused, setRefused] = useState<Partial<Record<'date' | 'odometer', string>>>({});
  const keepFocus = useKeptFocus();
  // The form closes under its row: the focus goes back to the row's "Log service", wherever the
  // refreshed list puts that row.
  const closeForm = (taskId: number) => {
    setLogging(null);
    keepFocus(() => document.querySelector<HTMLElement>(`[data-log-service="${taskId}"]`));
  };

  return (
    <ul className="car-tasks" aria-label={label}>
      {tasks.map((task) => {
        const name = taskName(t, task);
        const noRecord = withoutRecord(task);
        const status = noRecord ? t('maintenance.status.noRecord') : statusLabel(t, task.status);
        const due = noRecord ? '' : dueText(t, task, language);
        const last = task.last_service_date
          ? `${formatMonthDayYear(task.last_service_date, language)}${
              task.last_service_odometer_km != null ? ` · ${formatKilometres(task.last_service_odometer_km, language)}` : ''
            }`
          : t(noRecord ? 'maintenance.nextDue.logToTrack' : 'maintenance.nextDue.notYetServiced');
        return (
          <li key={task.id} className="car-task" aria-label={t('maintenance.a11y.taskRow', { task: name, status, due })}>
            <div className="car-task__row">
              <div className="car-task__main">
                <span className="car-task__name">{name}</span>
                <span className="car-task__sub">{last}</span>
              </div>
              <Badge variant={noRecord ? 'neutral' : statusBadge(task.status)}>{status}</Badge>
              <span className="car-task__due">{due}</span>
              <div className="car-task__actions">
                <Button
                  variant="outline"
                  size="sm"
                  aria-expanded={logging === task.id}
                  data-log-service={task.id}
                  aria-label={`${t('maintenance.actions.logService')}: ${name}`}
                  onClick={() => {
                    setRefused({});
                    setLogging(logging === task.id ? null : task.id);
                  }}
                >
                  {t('maintenance.actions.logService')}
                </Button>
                <Button
                  variant="ghost"
                  size="sm"
                  aria-label={`${t('maintenance.actions.editInterval')}: ${name}`}
                  onClick={() => onEditInterval(task)}
                >
                  {t('maintenance.actions.editInterval')}
                </Button>
              </div>
            </div>
            {logging === task.id && (
              <ServiceForm
                className="car-form car-task__form"
                initial={{ name: '', date: todayText(), odometer: String(vehicle.odometer_km), notes: '' }}
                withName={false}
                busy={log.isPending}
                refused={refused}
                onCancel={() => closeForm(task.id)}
                onSubmit={(values) =>
                  log.mutate(
                    {
                      input: {
                        task_id: task.id,
                        service_date: values.service_date,
                        odometer_km: values.odometer_km,
                        notes: values.notes,
                      },
                    },
                    {
                      onSuccess: () => closeForm(task.id),
                      onError: (raw) => {
                        const refusal = fieldRefusal(raw, ['service_date', 'odometer_km']);
                        if (refusal) setRefused({ [refusal.field === 'service_date' ? 'date' : 'odometer']: refusal.message });
                        else notify.error(t('toast.saveFailed'));
                      },
                    },
                  )
                }
              />
            )}
          </li>
        );
      })}
    </ul>
  );
}
