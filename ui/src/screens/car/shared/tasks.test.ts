import { describe, expect, it } from 'vitest';
import { createI18n } from '../../../i18n';
import type { MaintenanceTaskWithStatus, TaskStatus } from '../../../types';
import { byUrgency, dueText, taskName } from './tasks';

const en = createI18n('en').t;
const fr = createI18n('fr').t;

function task(status: TaskStatus, km: number | null, days: number | null, next_due_date: string | null = null) {
  return {
    id: 1,
    vehicle_id: 1,
    task_type_key: 'coolant',
    interval_km: km === null ? 0 : 1000,
    interval_months: days === null ? 0 : 12,
    last_service_date: null,
    last_service_odometer_km: null,
    created_at: '',
    updated_at: '',
    status,
    km_remaining: km,
    days_remaining: days,
    next_due_date,
    next_due_odometer_km: null,
    default_interval_km: 0,
    default_interval_months: 0,
  } satisfies MaintenanceTaskWithStatus;
}

describe('the due text', () => {
  it.each([
    // Distance drives unless time alone is active or strictly worse.
    [task('upcoming', 300, 10), '300\u00a0km to go'],
    [task('overdue', 300, -3), '3 days overdue'],
    [task('overdue', -1200, -3), '1,200\u00a0km overdue'],
    [task('due', 0, 40), 'Due now'],
    [task('due', null, 0), 'Due today'],
    [task('upcoming', null, 1), 'Due in 1 day'],
    [task('ok', null, 30), 'Due in 30 days'],
    [task('ok', null, 31, '2026-03-05'), 'Due Mar 5, 2026'],
    [task('overdue', null, -1), '1 day overdue'],
    [task('ok', null, null), ''],
  ])('%#: %s', (t, text) => {
    expect(dueText(en, t, 'en')).toBe(text);
  });

  it('speaks French with French kilometre grouping', () => {
    expect(dueText(fr, task('overdue', -1200, null), 'fr').replace(/[\u00a0\u202f]/g, ' ')).toBe('En retard de 1 200 km');
    expect(dueText(fr, task('upcoming', null, 1), 'fr')).toBe('Dû dans 1 jour');
  });
});

describe('the order of urgency', () => {
  it('puts the worse status first, then the smaller figure, kilometres and days alike', () => {
    const list = [task('upcoming', 400, null), task('ok', 9000, null), task('overdue', null, -2), task('upcoming', null, 12)];
    expect(list.sort(byUrgency).map((t) => [t.status, t.km_remaining ?? t.days_remaining])).toEqual([
      ['overdue', -2],
      ['upcoming', 12],
      ['upcoming', 400],
      ['ok', 9000],
    ]);
  });
});

describe('names and readings', () => {
  it('names a task by its custom name, its key in the dictionary, or the key itself', () => {
    expect(taskName(en, { task_type_key: 'custom_1', custom_task_name: ' Wipers ' })).toBe('Wipers');
    expect(taskName(fr, { task_type_key: 'tire_rotation' })).not.toBe('tire_rotation');
    expect(taskName(en, { task_type_key: 'mystery_key' })).toBe('mystery_key');
  });
});
