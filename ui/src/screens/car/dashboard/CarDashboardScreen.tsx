import { useNavigate } from '@tanstack/react-router';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { useLanguage } from '../../../i18n';
import { formatKilometres } from '../../../lib/format';
import { readPreference, writePreference } from '../../../lib/preferences';
import { CAR_ONBOARDING_DISMISSED_KEY, SCHEDULE_REVIEWED_KEY, useMaintenance } from '../../../shell/queries';
import type { MaintenanceTaskWithStatus, Vehicle } from '../../../types';
import {
  Alert,
  AttentionRow,
  Badge,
  Button,
  Card,
  CardContent,
  EmptyState,
  Skeleton,
  Stat,
  StepMeter,
} from '../../../ui';
import { VehicleDialog } from '../shared/VehicleDialog';
import { byUrgency, dueText, statusBadge, statusLabel, statusTone, taskName } from '../shared/tasks';
import '../shared/car.css';

const URGENT_SHOWN = 5;

interface Alerting {
  vehicle: Vehicle;
  task: MaintenanceTaskWithStatus;
}

/** The car dashboard: what needs attention across the cars, and each car's state at a glance. */
export function CarDashboardScreen() {
  const { t } = useTranslation();
  const language = useLanguage();
  const navigate = useNavigate();
  const maintenance = useMaintenance();
  const [adding, setAdding] = useState(false);
  const [dismissed, setDismissed] = useState(() => readPreference(CAR_ONBOARDING_DISMISSED_KEY) === 'true');

  const list = maintenance.data ?? [];
  const openGarage = (vehicle?: number) =>
    void navigate({ to: '/car/garage', search: vehicle === undefined ? {} : { vehicle } });

  const alerts: Alerting[] = list
    .flatMap(({ vehicle, tasks }) => tasks.filter((task) => task.status !== 'ok').map((task) => ({ vehicle, task })))
    .sort((a, b) => byUrgency(a.task, b.task));
  const taskCount = list.reduce((n, v) => n + v.tasks.length, 0);

  const steps = [
    { label: t('maintenance.onboarding.checkAddCar'), done: list.length > 0, act: () => setAdding(true) },
    {
      label: t('maintenance.onboarding.checkLogService'),
      done: list.some((v) => v.tasks.some((task) => task.last_service_date !== null)),
      act: () => openGarage(list[0]?.vehicle.id),
    },
    {
      label: t('maintenance.onboarding.checkReviewSchedule'),
      done: readPreference(SCHEDULE_REVIEWED_KEY) === 'true',
      act: () => openGarage(list[0]?.vehicle.id),
    },
  ];
  const done = steps.filter((s) => s.done).length;
  const showChecklist = !dismissed && done < steps.length && !maintenance.isPending;

  const dismiss = () => {
    writePreference(CAR_ONBOARDING_DISMISSED_KEY, 'true');
    setDismissed(true);
  };

  return (
    <div className="screen screen--padded car">
      <PageHeader
        title={t('nav.carDashboard')}
        subtitle={t('maintenance.subtitle')}
        actions={
          list.length > 0 && (
            <>
              <Button variant="outline" onClick={() => openGarage()}>
                {t('maintenance.dashboard.openGarage')}
              </Button>
              <Button onClick={() => setAdding(true)}>{t('maintenance.addVehicle')}</Button>
            </>
          )
        }
      />

      {maintenance.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}

      {maintenance.isPending ? (
        <Skeleton rows={4} />
      ) : list.length === 0 ? (
        <Card className="car-hero">
          <CardContent>
            <EmptyState
              title={t('maintenance.onboarding.heroTitle')}
              description={t('maintenance.onboarding.heroSubtitle')}
              action={<Button onClick={() => setAdding(true)}>{t('maintenance.onboarding.heroCta')}</Button>}
            />
          </CardContent>
        </Card>
      ) : (
        <>
          <div className="car-metrics">
            <Card size="sm">
              <CardContent>
                <Stat label={t('maintenance.dashboard.metricVehicles')} value={String(list.length)} />
              </CardContent>
            </Card>
            <Card size="sm">
              <CardContent>
                <Stat label={t('maintenance.dashboard.metricNeedsAttention')} value={String(alerts.length)} />
              </CardContent>
            </Card>
            <Card size="sm">
              <CardContent>
                <Stat label={t('maintenance.dashboard.metricOnTrack')} value={String(taskCount - alerts.length)} />
              </CardContent>
            </Card>
          </div>

          <section className="car-section" aria-labelledby="car-urgent-heading">
            <h2 id="car-urgent-heading" className="car-section__heading">
              {t('maintenance.dashboard.urgentHeading')}
            </h2>
            {alerts.length === 0 ? (
              <p className="car-quiet">{t('maintenance.dashboard.allUpToDate')}</p>
            ) : (
              <div className="car-urgent">
                {alerts.slice(0, URGENT_SHOWN).map(({ vehicle, task }) => {
                  const name = taskName(t, task);
                  const status = statusLabel(t, task.status);
                  return (
                    <AttentionRow
                      key={task.id}
                      status={statusTone(task.status)}
                      name={
                        <>
                          <span className="car-urgent__vehicle">{vehicle.nickname}</span> {name}
                        </>
                      }
                      figure={dueText(t, task, language)}
                      badge={<Badge variant={statusBadge(task.status)}>{status}</Badge>}
                      accessibleName={t('maintenance.a11y.urgentRow', { vehicle: vehicle.nickname, task: name, status })}
                      onActivate={() => openGarage(vehicle.id)}
                    />
                  );
                })}
                {alerts.length > URGENT_SHOWN && (
                  <Button variant="link" size="sm" onClick={() => openGarage()}>
                    {t('maintenance.dashboard.viewAllInGarage')}
                  </Button>
                )}
              </div>
            )}
          </section>

          <section className="car-section" aria-labelledby="car-vehicles-heading">
            <h2 id="car-vehicles-heading" className="car-section__heading">
              {list.length === 1 ? t('maintenance.dashboard.yourCar') : t('maintenance.dashboard.yourCars')}
            </h2>
            <div className="car-cards">
              {list.map(({ vehicle, tasks }) => {
                const attention = tasks.filter((task) => task.status !== 'ok').length;
                return (
                  <Card key={vehicle.id} size="sm" className="car-card">
                    <CardContent>
                      <h3 className="car-card__name">{vehicle.nickname}</h3>
                      <p className="car-card__figure">{formatKilometres(vehicle.odometer_km, language)}</p>
                      <p className={attention > 0 ? 'car-card__attention' : 'car-quiet'}>
                        {attention > 0
                          ? t('maintenance.dashboard.needsAttentionSummary', { count: attention })
                          : t('maintenance.garage.allOnTrack')}
                      </p>
                      <p className="car-quiet">{t('maintenance.dashboard.garageHint')}</p>
                      <Button
                        variant="outline"
                        size="sm"
                        aria-label={`${t('maintenance.dashboard.manageInGarage')}: ${vehicle.nickname}`}
                        onClick={() => openGarage(vehicle.id)}
                      >
                        {t('maintenance.dashboard.manageInGarage')}
                      </Button>
                    </CardContent>
                  </Card>
                );
              })}
            </div>
          </section>
        </>
      )}

      {showChecklist && (
        <Card size="sm" className="car-checklist">
          <CardContent>
            <div className="car-checklist__head">
              <h2 className="car-section__heading">{t('maintenance.onboarding.checklistTitle')}</h2>
              <Button variant="ghost" size="sm" onClick={dismiss}>
                {t('maintenance.onboarding.checklistDismiss')}
              </Button>
            </div>
            <StepMeter
              completed={done}
              total={steps.length}
              label={t('maintenance.onboarding.progressMeterLabel')}
              valueText={t('maintenance.onboarding.progressValueText', { done, total: steps.length })}
            />
            <p className="car-quiet">{t('maintenance.onboarding.progressLabel', { done, total: steps.length })}</p>
            <ul className="car-checklist__steps">
              {steps.map((step) => (
                <li key={step.label} className={step.done ? 'is-done' : undefined}>
                  {step.done ? (
                    <span className="car-checklist__done">✓ {step.label}</span>
                  ) : (
                    <Button variant="link" size="sm" onClick={step.act}>
                      {step.label}
                    </Button>
                  )}
                </li>
              ))}
            </ul>
          </CardContent>
        </Card>
      )}

      {adding && (
        <VehicleDialog vehicle={null} onClose={() => setAdding(false)} onSaved={(v) => openGarage(v.id)} />
      )}
    </div>
  );
}
