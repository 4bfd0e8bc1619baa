import { useNavigate } from '@tanstack/react-router';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '../../../frame/PageHeader';
import { writePreference } from '../../../lib/preferences';
import { notify } from '../../../notices/notify';
import { SCHEDULE_REVIEWED_KEY, useDeleteVehicle, useMaintenance } from '../../../shell/queries';
import type { MaintenanceTaskWithStatus, VehicleWithTasks } from '../../../types';
import {
  Alert,
  Button,
  Card,
  CardContent,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  EmptyState,
  Label,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  SelectValue,
  Skeleton,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
} from '../../../ui';
import { VehicleDialog } from '../shared/VehicleDialog';
import { byUrgency } from '../shared/tasks';
import '../shared/car.css';
import { AddServiceDialog } from './AddServiceDialog';
import { CustomServicePanel } from './CustomServicePanel';
import { HistoryPanel } from './HistoryPanel';
import { IntervalDialog } from './IntervalDialog';
import { OdometerEditor } from './OdometerEditor';
import { TaskList } from './TaskList';

type Tab = 'attention' | 'all' | 'history';
type Open =
  | { kind: 'add' }
  | { kind: 'edit' }
  | { kind: 'delete' }
  | { kind: 'custom' }
  | { kind: 'addService' }
  | { kind: 'interval'; task: MaintenanceTaskWithStatus };

/** The garage. `vehicle`: the vehicle the address names, when it names one. */
export function GarageScreen({ vehicle: wanted }: { vehicle?: number }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const maintenance = useMaintenance();
  const list = maintenance.data ?? [];
  const selected: VehicleWithTasks | undefined = list.find((v) => v.vehicle.id === wanted) ?? list[0];
  const [open, setOpen] = useState<Open | null>(null);
  const close = () => setOpen(null);
  const choose = (id: number) => void navigate({ to: '/car/garage', search: { vehicle: id } });

  return (
    <div className="screen screen--padded car">
      <PageHeader
        title={t('nav.maintenanceGarage')}
        subtitle={t('maintenance.subtitle')}
        actions={list.length > 0 && <Button onClick={() => setOpen({ kind: 'add' })}>{t('maintenance.addVehicle')}</Button>}
      />
      {maintenance.isError && <Alert variant="over">{t('toast.genericError')}</Alert>}
      {maintenance.isPending ? (
        <Skeleton rows={6} />
      ) : !selected ? (
        <EmptyState
          title={t('maintenance.emptyTitle')}
          description={t('maintenance.emptyHelper')}
          action={<Button onClick={() => setOpen({ kind: 'add' })}>{t('maintenance.addVehicle')}</Button>}
        />
      ) : (
        <>
          {list.length > 1 && (
            <div className="car-picker">
              <Label htmlFor="garage-vehicle">{t('maintenance.garage.selectVehicle')}</Label>
              <Select value={String(selected.vehicle.id)} onValueChange={(v) => choose(Number(v))}>
                <SelectTrigger id="garage-vehicle" className="car-picker__trigger">
                  <SelectValue />
                </SelectTrigger>
                <SelectContent>
                  {list.map(({ vehicle }) => (
                    <SelectItem key={vehicle.id} value={String(vehicle.id)}>
                      {vehicle.nickname}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>
          )}
          <VehicleDetail key={selected.vehicle.id} entry={selected} onOpen={setOpen} />
        </>
      )}

      {open?.kind === 'add' && <VehicleDialog vehicle={null} onClose={close} onSaved={(v) => choose(v.id)} />}
      {selected && open?.kind === 'edit' && <VehicleDialog vehicle={selected.vehicle} onClose={close} />}
      {selected && open?.kind === 'interval' && <IntervalDialog task={open.task} onClose={close} />}
      {selected && open?.kind === 'addService' && (
        <AddServiceDialog vehicleId={selected.vehicle.id} tasks={selected.tasks} onClose={close} />
      )}
      {selected && (
        <CustomServicePanel vehicle={selected.vehicle} open={open?.kind === 'custom'} onClose={close} />
      )}
      {selected && open?.kind === 'delete' && (
        <DeleteVehicleDialog
          name={selected.vehicle.nickname}
          id={selected.vehicle.id}
          onClose={close}
          onDeleted={() => void navigate({ to: '/car/garage', search: {} })}
        />
      )}
    </div>
  );
}

function VehicleDetail({ entry, onOpen }: { entry: VehicleWithTasks; onOpen: (open: Open) => void }) {
  const { t } = useTranslation();
  const { vehicle, tasks } = entry;
  const attention = tasks.filter((task) => task.status !== 'ok').sort(byUrgency);
  const [tab, setTab] = useState<Tab>(attention.length > 0 ? 'attention' : 'all');
  const details = [vehicle.year, vehicle.make?.trim(), vehicle.model?.trim()].filter((p) => p != null && p !== '').join(' · ');

  useEffect(() => {
    if (tab === 'all') writePreference(SCHEDULE_REVIEWED_KEY, 'true');
  }, [tab]);

  return (
    <Card className="car-vehicle">
      <CardContent>
        <div className="car-vehicle__head">
          <div>
            <h2 className="car-vehicle__name">{vehicle.nickname}</h2>
            {details && <p className="car-quiet">{details}</p>}
          </div>
          <OdometerEditor vehicle={vehicle} />
          <div className="car-vehicle__actions">
            <Button variant="outline" onClick={() => onOpen({ kind: 'custom' })}>
              + {t('maintenance.customService.add')}
            </Button>
            <DropdownMenu>
              <DropdownMenuTrigger asChild>
                <Button variant="ghost" aria-label={t('maintenance.detail.vehicleActions', { name: vehicle.nickname })}>
                  ⋯
                </Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent align="end">
                <DropdownMenuItem onSelect={() => onOpen({ kind: 'addService' })}>
                  {t('maintenance.schedule.addService')}
                </DropdownMenuItem>
                <DropdownMenuItem onSelect={() => onOpen({ kind: 'edit' })}>{t('maintenance.editVehicle')}</DropdownMenuItem>
                <DropdownMenuItem onSelect={() => onOpen({ kind: 'delete' })}>
                  {t('maintenance.deleteVehicle')}
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
          </div>
        </div>

        <Tabs value={tab} onValueChange={(v) => setTab(v as Tab)}>
          <TabsList variant="line">
            <TabsTrigger value="attention">
              {t('maintenance.detail.tabs.needsAttention')} ({attention.length})
            </TabsTrigger>
            <TabsTrigger value="all">{t('maintenance.detail.tabs.allTasks')}</TabsTrigger>
            <TabsTrigger value="history">{t('maintenance.detail.tabs.history')}</TabsTrigger>
          </TabsList>
          <TabsContent value="attention">
            {attention.length === 0 ? (
              <EmptyState title={t('maintenance.garage.allOnTrack')} description={t('maintenance.garage.allOnTrackHelper')} />
            ) : (
              <TaskList
                vehicle={vehicle}
                tasks={attention}
                label={t('maintenance.detail.tabs.needsAttention')}
                onEditInterval={(task) => onOpen({ kind: 'interval', task })}
              />
            )}
          </TabsContent>
          <TabsContent value="all">
            {tasks.length === 0 ? (
              <EmptyState
                title={t('maintenance.schedule.empty')}
                description={t('maintenance.schedule.emptyHint')}
                action={<Button onClick={() => onOpen({ kind: 'addService' })}>{t('maintenance.schedule.addService')}</Button>}
              />
            ) : (
              <>
                <div className="car-schedule-head">
                  <p className="car-quiet">{t('maintenance.schedule.summary', { count: tasks.length })}</p>
                  <Button variant="outline" size="sm" onClick={() => onOpen({ kind: 'addService' })}>
                    {t('maintenance.schedule.addService')}
                  </Button>
                </div>
                <TaskList
                  vehicle={vehicle}
                  tasks={tasks}
                  label={t('maintenance.detail.tabs.allTasks')}
                  onEditInterval={(task) => onOpen({ kind: 'interval', task })}
                />
              </>
            )}
          </TabsContent>
          <TabsContent value="history">
            <HistoryPanel vehicleId={vehicle.id} onLogAdditional={() => onOpen({ kind: 'custom' })} />
          </TabsContent>
        </Tabs>
      </CardContent>
    </Card>
  );
}

function DeleteVehicleDialog({
  id,
  name,
  onClose,
  onDeleted,
}: {
  id: number;
  name: string;
  onClose: () => void;
  onDeleted: () => void;
}) {
  const { t } = useTranslation();
  const remove = useDeleteVehicle();
  return (
    <Dialog open onOpenChange={(next) => !next && onClose()}>
      <DialogContent role="alertdialog" showCloseButton={false}>
        <DialogHeader>
          <DialogTitle>{t('maintenance.deleteVehicle')}</DialogTitle>
          <DialogDescription>{t('maintenance.deleteVehicleConfirm', { name })}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button
            variant="destructive"
            disabled={remove.isPending}
            onClick={() =>
              remove.mutate(
                { id },
                {
                  onSuccess: () => {
                    onClose();
                    onDeleted();
                  },
                  onError: () => notify.error(t('toast.deleteFailed')),
                },
              )
            }
          >
            {t('common.delete')}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
