// Vehicles, maintenance tasks, service logs and the vehicle catalogue.

import { queryOptions, useQuery } from '@tanstack/react-query';
import { notify } from '../../notices/notify';
import { formatKilometres } from '../../lib/format';
import { invoke } from '../client';
import type { VehicleWithTasks } from '../../types';
import { commandMutation, type MutationContext } from './factory';
import { refreshVehicle } from './invalidation';
import { queryKeys } from './keys';

const CATALOG_STALE_MS = 5 * 60 * 1000;
const CATALOG_POLL_MS = 3000;
const CATALOG_LISTS_STALE_MS = 30 * 60 * 1000;
const ODOMETER_NOTICE_MS = 4000;
const ODOMETER_MANUAL_NOTICE_MS = 3000;

/** The garage: every vehicle with its rated tasks, in the list's order; one failed read fails it. */
export const maintenanceQuery = () =>
  queryOptions({
    queryKey: queryKeys.maintenance(),
    queryFn: async (): Promise<VehicleWithTasks[]> => {
      const vehicles = await invoke('get_vehicles');
      return Promise.all(vehicles.map((v) => invoke('get_vehicle', { id: v.id })));
    },
  });
export const useMaintenance = () => useQuery(maintenanceQuery());

export const useMaintenanceVehicle = (vehicleId: number) =>
  useQuery({
    queryKey: queryKeys.maintenanceVehicle(vehicleId),
    queryFn: () => invoke('get_vehicle', { id: vehicleId }),
  });

export const useMaintenanceHistory = (vehicleId: number, enabled = true) =>
  useQuery({
    queryKey: queryKeys.maintenanceHistory(vehicleId),
    queryFn: () => invoke('get_service_history', { vehicle_id: vehicleId }),
    enabled: enabled && vehicleId > 0,
  });

export const useMaintenanceTaskBaselines = () =>
  useQuery({
    queryKey: queryKeys.maintenanceTaskBaselines(),
    queryFn: () => invoke('get_maintenance_task_baselines'),
    staleTime: Infinity,
  });

/** Asked again every 3 s until the catalogue is available, then no more. */
export const vehicleCatalogQuery = () =>
  queryOptions({
    queryKey: queryKeys.vehicleCatalog(),
    queryFn: () => invoke('get_vehicle_catalog_status'),
    staleTime: CATALOG_STALE_MS,
    refetchInterval: (query) => (query.state.data?.available ? false : CATALOG_POLL_MS),
  });
export const useVehicleCatalog = () => useQuery(vehicleCatalogQuery());

export const useVehicleMakes = (enabled: boolean) =>
  useQuery({
    queryKey: queryKeys.vehicleMakes(),
    queryFn: () => invoke('get_vehicle_makes'),
    staleTime: CATALOG_LISTS_STALE_MS,
    enabled,
  });

export function useVehicleModels(make: string, year: number | null | undefined, enabled = true) {
  const trimmed = make.trim();
  const keyYear = year ?? 0;
  const validYear = year != null && Number.isInteger(year) && year >= 1900 && year <= 2100;
  return useQuery({
    queryKey: queryKeys.vehicleModels(trimmed, keyYear),
    queryFn: () => invoke('get_vehicle_models', { make: trimmed, year: keyYear }),
    enabled: enabled && trimmed !== '' && validYear,
    staleTime: CATALOG_LISTS_STALE_MS,
  });
}

// --- Writes

function refreshVehicleLists({ qc }: MutationContext, vehicleId: number) {
  void qc.invalidateQueries({ queryKey: queryKeys.maintenance() });
  void qc.invalidateQueries({ queryKey: queryKeys.maintenanceVehicle(vehicleId) });
}

/** make, model and year left out go as null; the default schedule unless told otherwise. */
export const useCreateVehicle = commandMutation<
  'create_vehicle',
  {
    odometer_km: number;
    make?: string | null;
    model?: string | null;
    year?: number | null;
    use_default_template?: boolean | null;
  }
>('create_vehicle', {
  toArgs: (input) => ({
    odometer_km: input.odometer_km,
    make: input.make ?? null,
    model: input.model ?? null,
    year: input.year ?? null,
    use_default_template: input.use_default_template ?? true,
    custom_tasks: null,
  }),
  onSuccess: ({ qc, t }, vehicle) => {
    void qc.invalidateQueries({ queryKey: queryKeys.maintenance() });
    notify.success(t('maintenance.onboarding.successToast', { name: vehicle.nickname, nickname: vehicle.nickname }));
  },
});

export const useUpdateVehicle = commandMutation<
  'update_vehicle',
  { id: number; make?: string | null; model?: string | null; year?: number | null }
>('update_vehicle', {
  toArgs: (input) => ({ id: input.id, make: input.make ?? null, model: input.model ?? null, year: input.year ?? null }),
  onSuccess: (ctx, vehicle) => {
    refreshVehicleLists(ctx, vehicle.id);
    notify.success(ctx.t('maintenance.toast.vehicleUpdated'));
  },
});

export const useDeleteVehicle = commandMutation('delete_vehicle', {
  onSuccess: ({ qc, t }) => {
    void qc.invalidateQueries({ queryKey: queryKeys.maintenance() });
    notify.success(t('maintenance.toast.vehicleDeleted'));
  },
});

export const useAddMaintenanceTask = commandMutation('add_maintenance_task', {
  onSuccess: (ctx, task) => {
    refreshVehicleLists(ctx, task.vehicle_id);
    notify.success(ctx.t('maintenance.toast.taskAdded'));
  },
});

export const useUpdateMaintenanceTask = commandMutation('update_maintenance_task', {
  onSuccess: (ctx, task) => {
    refreshVehicleLists(ctx, task.vehicle_id);
    notify.success(ctx.t('maintenance.toast.intervalUpdated'));
  },
});

/** The answer goes straight into the cached garage and vehicle, then both are read again. */
export const useUpdateVehicleOdometer = commandMutation<
  'update_vehicle_odometer',
  { vehicleId: number; odometer: number }
>('update_vehicle_odometer', {
  toArgs: ({ vehicleId, odometer }) => ({ vehicle_id: vehicleId, odometer_km: odometer }),
  onSuccess: ({ qc, t }, updated, { vehicleId }) => {
    qc.setQueryData<VehicleWithTasks[]>(queryKeys.maintenance(), (list) =>
      list?.map((entry) => (entry.vehicle.id === vehicleId ? updated : entry)),
    );
    qc.setQueryData(queryKeys.maintenanceVehicle(vehicleId), updated);
    void qc.invalidateQueries({ queryKey: queryKeys.maintenance() });
    void qc.invalidateQueries({ queryKey: queryKeys.maintenanceVehicle(vehicleId) });
    notify.success(t('maintenance.toast.odometerManual'), { duration: ODOMETER_MANUAL_NOTICE_MS });
  },
});

function noticeOdometerRaised(
  { t }: MutationContext,
  result: { odometer_updated: boolean; new_odometer_km?: number },
) {
  if (result.odometer_updated && typeof result.new_odometer_km === 'number') {
    notify.info(t('maintenance.toast.odometerUpdated', { km: formatKilometres(result.new_odometer_km, document.documentElement.lang || 'en') }), {
      duration: ODOMETER_NOTICE_MS,
    });
  }
}

export const useLogMaintenanceService = commandMutation('log_maintenance_service', {
  onSuccess: (ctx, result) => {
    notify.success(ctx.t('maintenance.toast.serviceLogged'));
    noticeOdometerRaised(ctx, result);
    void refreshVehicle(ctx.qc, result.log.vehicle_id);
  },
});

export const useLogCustomService = commandMutation('log_custom_service', {
  onSuccess: (ctx, result) => {
    notify.success(ctx.t('maintenance.toast.customServiceLogged'));
    noticeOdometerRaised(ctx, result);
    void refreshVehicle(ctx.qc, result.log.vehicle_id);
  },
});

export const useUpdateServiceLog = commandMutation('update_service_log', {
  onSuccess: (ctx, result) => {
    notify.success(ctx.t('maintenance.toast.serviceUpdated'));
    noticeOdometerRaised(ctx, result);
    void refreshVehicle(ctx.qc, result.log.vehicle_id);
  },
});

export const useDeleteServiceLog = commandMutation('delete_service_log', {
  onSuccess: (ctx, result) => {
    notify.success(ctx.t('maintenance.toast.serviceDeleted'));
    void refreshVehicle(ctx.qc, result.vehicle_id);
  },
});

