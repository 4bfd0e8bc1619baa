// What the car dashboard and the garage share about tasks: their names, the status's look,
// the "due" text and the order of urgency.

import type { TFunction } from 'i18next';
import { formatKilometres, formatMonthDayYear } from '../../../lib/format';
import { normaliseError } from '../../../shell/errors';
import type { MaintenanceServiceLogEntry, MaintenanceTaskWithStatus, TaskStatus } from '../../../types';
import type { BadgeVariant } from '../../../ui';

const SEVERITY: Record<TaskStatus, number> = { ok: 0, upcoming: 1, due: 2, overdue: 3 };
const UPCOMING_KM = 500;
const UPCOMING_DAYS = 14;
/** Closer than this many days, the due text counts days; further away it names the date. */
const COUNT_DAYS_WITHIN = 30;

/** A task's name: its custom name, else the dictionary's name of its key, else the key itself. */
export function taskName(t: TFunction, task: { task_type_key: string; custom_task_name?: string }): string {
  const custom = task.custom_task_name?.trim();
  if (custom) return custom;
  const key = `maintenance.tasks.${task.task_type_key}`;
  const name = t(key);
  return name === key ? task.task_type_key : name;
}

/** A history entry's label: its custom name, else the task key's name, else "—". */
export function entryLabel(t: TFunction, entry: MaintenanceServiceLogEntry): string {
  const custom = entry.custom_service_name?.trim();
  if (custom) return custom;
  if (entry.task_type_key) {
    const key = `maintenance.tasks.${entry.task_type_key}`;
    const name = t(key);
    if (name !== key) return name;
  }
  return '—';
}

export const statusLabel = (t: TFunction, status: TaskStatus) => t(`maintenance.status.${status}`);

/**
 * A task with no service logged whose schedule raises nothing yet: its "OK" would only echo the
 * interval counted from when the car was added, so the schedule says it has no record instead.
 */
export const withoutRecord = (task: MaintenanceTaskWithStatus) =>
  task.last_service_date === null && task.last_service_odometer_km === null && task.status === 'ok';

export function statusBadge(status: TaskStatus): BadgeVariant {
  if (status === 'ok') return 'good';
  if (status === 'upcoming') return 'caution';
  return 'over';
}

export function statusTone(status: TaskStatus): 'good' | 'caution' | 'over' {
  return statusBadge(status) as 'good' | 'caution' | 'over';
}

function distanceStatus(km: number): number {
  if (km < 0) return 3;
  if (km === 0) return 2;
  return km <= UPCOMING_KM ? 1 : 0;
}

function timeStatus(days: number): number {
  if (days < 0) return 3;
  if (days === 0) return 2;
  return days <= UPCOMING_DAYS ? 1 : 0;
}

/** The dimension that drives a task: distance unless time alone is active or strictly worse. */
export function drivingDimension(task: MaintenanceTaskWithStatus): 'km' | 'days' | null {
  const km = task.km_remaining;
  const days = task.days_remaining;
  if (days != null && (km == null || timeStatus(days) > distanceStatus(km))) return 'days';
  return km != null ? 'km' : null;
}

/** The figure of the driving dimension (km or days left); the largest number when none. */
export function urgencyFigure(task: MaintenanceTaskWithStatus): number {
  const d = drivingDimension(task);
  if (d === 'km') return task.km_remaining!;
  if (d === 'days') return task.days_remaining!;
  return Number.MAX_SAFE_INTEGER;
}

/** Worse status first, then the smaller remaining figure. */
export function byUrgency(a: MaintenanceTaskWithStatus, b: MaintenanceTaskWithStatus): number {
  return SEVERITY[b.status] - SEVERITY[a.status] || urgencyFigure(a) - urgencyFigure(b);
}

/** When the task is due, in words: "500 km to go", "Due in 12 days", "Due Jan 5, 2026", ... */
export function dueText(t: TFunction, task: MaintenanceTaskWithStatus, language: string): string {
  const d = drivingDimension(task);
  if (d === 'km') {
    const km = task.km_remaining!;
    if (km < 0) return t('maintenance.nextDue.kmOverdue', { km: formatKilometres(-km, language) });
    if (km === 0) return t('maintenance.nextDue.dueNow');
    return t('maintenance.nextDue.kmRemaining', { km: formatKilometres(km, language) });
  }
  if (d === 'days') {
    const days = task.days_remaining!;
    if (days < 0) return t('maintenance.nextDue.daysOverdue', { count: -days });
    if (days === 0) return t('maintenance.nextDue.dueToday');
    if (days <= COUNT_DAYS_WITHIN || !task.next_due_date) return t('maintenance.nextDue.daysRemaining', { count: days });
    return t('maintenance.nextDue.dueOnDate', { date: formatMonthDayYear(task.next_due_date, language) });
  }
  return '';
}

/** Today on the local calendar, "YYYY-MM-DD". */
export function todayText(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** The backend's validation refusal of a field the form shows, else null. */
export function fieldRefusal(raw: unknown, fields: readonly string[]): { field: string; message: string } | null {
  const error = normaliseError(raw);
  const field = typeof raw === 'object' && raw !== null ? (raw as { field?: unknown }).field : undefined;
  if (error.type === 'validation' && typeof field === 'string' && fields.includes(field) && error.message) {
    return { field, message: error.message };
  }
  return null;
}
