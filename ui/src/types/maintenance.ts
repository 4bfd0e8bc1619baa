// Vehicles, maintenance tasks, service logs and the vehicle catalogue.

export interface Vehicle {
  id: number;
  nickname: string;
  make: string | null;
  model: string | null;
  year: number | null;
  odometer_km: number;
  created_at: string;
  updated_at: string;
}

export type TaskStatus = 'ok' | 'upcoming' | 'due' | 'overdue';

export interface MaintenanceTaskWithStatus {
  id: number;
  vehicle_id: number;
  task_type_key: string;
  interval_km: number;
  interval_months: number;
  last_service_date: string | null;
  last_service_odometer_km: number | null;
  created_at: string;
  updated_at: string;
  status: TaskStatus;
  km_remaining: number | null;
  days_remaining: number | null;
  next_due_date: string | null;
  next_due_odometer_km: number | null;
  /** Left out (not null) when the task has no custom name. */
  custom_task_name?: string;
  default_interval_km: number;
  default_interval_months: number;
}

export interface VehicleWithTasks {
  vehicle: Vehicle;
  tasks: MaintenanceTaskWithStatus[];
}

export interface MaintenanceServiceLog {
  id: number;
  vehicle_id: number;
  task_id: number | null;
  /** Left out when absent. */
  custom_service_name?: string;
  service_date: string;
  odometer_km: number;
  notes: string | null;
  created_at: string;
}

export interface MaintenanceTaskBaseline {
  task_type_key: string;
  interval_km: number;
  interval_months: number;
}

export interface CreateMaintenanceTaskInput {
  task_type_key: string;
  interval_km: number;
  interval_months: number;
}

export interface AddMaintenanceTaskInput {
  vehicle_id: number;
  task_type_key?: string | null;
  custom_task_name?: string | null;
  interval_km?: number | null;
  interval_months?: number | null;
}

export interface LogMaintenanceServiceInput {
  task_id: number;
  service_date: string;
  odometer_km: number;
  notes?: string | null;
}

export interface LogCustomServiceInput {
  vehicle_id: number;
  custom_service_name: string;
  service_date: string;
  odometer_km: number;
  notes?: string | null;
}

/** Odometer fields are present exactly when `odometer_updated` is true. */
interface OdometerOutcome {
  odometer_updated: boolean;
  previous_odometer_km?: number;
  new_odometer_km?: number;
}

export interface LogServiceResult extends OdometerOutcome {
  log: MaintenanceServiceLog;
  task: MaintenanceTaskWithStatus;
}

export interface LogCustomServiceResult extends OdometerOutcome {
  log: MaintenanceServiceLog;
}

export interface MaintenanceServiceLogEntry {
  id: number;
  vehicle_id: number;
  task_id: number | null;
  task_type_key?: string;
  custom_service_name?: string;
  service_date: string;
  odometer_km: number;
  notes: string | null;
  created_at: string;
}

export interface UpdateServiceLogInput {
  log_id: number;
  service_date: string;
  odometer_km: number;
  notes?: string | null;
  custom_service_name?: string | null;
}

export interface UpdateServiceLogResult extends OdometerOutcome {
  log: MaintenanceServiceLog;
  /** Left out for a custom service. */
  task?: MaintenanceTaskWithStatus;
}

export interface DeleteServiceLogResult {
  deleted_log_id: number;
  vehicle_id: number;
  task?: MaintenanceTaskWithStatus;
}

export interface MostUrgentTask {
  task_type_key: string;
  status: TaskStatus;
  days_remaining?: number;
  km_remaining?: number;
}

export interface VehicleAlertRow {
  vehicle_id: number;
  nickname: string;
  alert_count: number;
  most_urgent_task: MostUrgentTask;
}

export interface MaintenanceAlertSummary {
  total_alerts: number;
  total_vehicles: number;
  vehicles_with_alerts: number;
  worst_status: TaskStatus;
  vehicles: VehicleAlertRow[];
}

export interface VehicleMake {
  name: string;
}

export interface VehicleModel {
  name: string;
}

export interface VehicleCatalogStatus {
  available: boolean;
  cachedAt: string | null;
  stale: boolean;
}
